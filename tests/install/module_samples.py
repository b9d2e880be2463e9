"""The installed Python module (found through PYTHONPATH) resamples a 16-bit WAV file's samples
to those of tavo-convert's float WAV file of it.
usage: module_samples.py MODULE_DIR IN.wav CLI.wav RATE (CLI.wav: --bits 32f --precise)"""
import os
import struct
import sys

import numpy as np

import tavo


def wav(path):
    with open(path, "rb") as f:
        b = f.read()
    pos, fmt = 12, None
    while pos + 8 <= len(b):
        cid, size = struct.unpack("<4sI", b[pos:pos + 8])
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", b[pos + 8:pos + 24])
        if cid == b"data":
            return fmt, b[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    sys.exit(f"{path} has no data chunk")


module_dir, in_path, cli_path, rate = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
where = os.path.realpath(tavo.__file__)
if not where.startswith(os.path.realpath(module_dir) + os.sep):
    sys.exit(f"tavo comes from {where}, not from {module_dir}")
(_, channels, in_rate, _, _, bits), data = wav(in_path)
assert bits == 16, "a 16-bit input"
x = (np.frombuffer(data, "<i2").reshape(-1, channels) / 32768.0).astype(np.float32)
y = tavo.resample(x, in_rate, rate)
(tag, cli_channels, cli_rate, _, _, cli_bits), cli_data = wav(cli_path)
assert (tag, cli_channels, cli_rate, cli_bits) == (3, channels, rate, 32), "a 32-bit float output"
cli = np.frombuffer(cli_data, "<f4").reshape(-1, channels)
print(f"tavo {tavo.__version__} from {where}: {y.shape[0]} frames, tavo-convert {cli.shape[0]}")
assert y.dtype == np.float32 and y.shape == cli.shape and np.array_equal(y, cli), "not tavo-convert's samples"
