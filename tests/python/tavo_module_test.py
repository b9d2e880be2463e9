"""The Python module against the command line's float output, streams against one call, the
arrays' shapes and dtypes, its errors, and the interpreter's lock released while it computes.
Run by ctest with PYTHONPATH at the built module and TAVO_CONVERT naming tavo-convert."""
import os
import struct
import subprocess
import tempfile
import threading
import time
import unittest

import numpy as np

import tavo

IN_RATE = 44100


def music(frames, channels):
    """Two tones and a little noise per channel, well inside full scale."""
    t = np.arange(frames) / IN_RATE
    rng = np.random.default_rng(7)
    cols = [0.4 * np.sin(2 * np.pi * (440 + 110 * c) * t) + 0.2 * np.sin(2 * np.pi * 15000 * t + c)
            + 0.05 * rng.standard_normal(frames) for c in range(channels)]
    return np.stack(cols, axis=1)


def write_float_wav(path, x, rate):
    """WAVE_FORMAT_IEEE_FLOAT, 32 or 64 bits, frames x channels."""
    data = np.ascontiguousarray(x).astype(x.dtype.newbyteorder("<")).tobytes()
    channels, bits = x.shape[1], x.dtype.itemsize * 8
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def read_float_wav(path, dtype):
    with open(path, "rb") as f:
        b = f.read()
    pos, channels, rate = 12, None, None
    while pos + 8 <= len(b):
        cid, size = struct.unpack("<4sI", b[pos:pos + 8])
        if cid == b"fmt ":
            _, channels, rate = struct.unpack("<HHI", b[pos + 8:pos + 16])
        if cid == b"data":
            return rate, np.frombuffer(b[pos + 8:pos + 8 + size], dtype=np.dtype(dtype).newbyteorder("<")).reshape(-1, channels)
        pos += 8 + size + (size & 1)
    raise AssertionError(f"{path} has no data chunk")


def command_line(x, out_rate, bits, args):
    """tavo-convert's float output for the samples x (frames x channels)."""
    with tempfile.TemporaryDirectory() as d:
        write_float_wav(os.path.join(d, "in.wav"), x, IN_RATE)
        cmd = [os.environ["TAVO_CONVERT"], "-q", "-y", "--bits", bits, "--threads", "2", "--rate", str(out_rate),
               *args, os.path.join(d, "in.wav"), "-o", os.path.join(d, "out.wav")]
        subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL)
        rate, y = read_float_wav(os.path.join(d, "out.wav"), np.float32 if bits == "32f" else np.float64)
        assert rate == out_rate
        return y


# (out_rate, keywords of tavo.resample, the command line's flags for the same)
CASES = [
    (88200, {}, ["--precise"]),
    (88200, {"quality": "classic"}, ["--set", "CheckBox24=0"]),
    (176400, {"engine": "ola"}, ["--precise", "--engine", "ola"]),
    (48000, {}, ["--precise"]),
    (48000, {"quality": "classic", "min_phase": True}, ["--set", "CheckBox24=0", "--set", "CheckBox13=1"]),
    (32000, {"engine": "sinc", "threads": 1}, ["--precise", "--engine", "sinc"]),
]


class AgainstTheCommandLine(unittest.TestCase):
    def test_samples_are_the_command_lines(self):
        for out_rate, kw, flags in CASES:
            for channels in (1, 2):
                for dtype, bits in ((np.float32, "32f"), (np.float64, "64f")):
                    with self.subTest(out_rate=out_rate, kw=kw, channels=channels, dtype=dtype.__name__):
                        x = music(20011, channels).astype(dtype)
                        cli = command_line(x, out_rate, bits, flags)
                        y = tavo.resample(x[:, 0] if channels == 1 else x, IN_RATE, out_rate, **kw)
                        self.assertEqual(y.dtype, dtype)
                        self.assertEqual(y.shape, (cli.shape[0],) if channels == 1 else cli.shape)
                        np.testing.assert_array_equal(y.reshape(cli.shape), cli)


class Streams(unittest.TestCase):
    def test_chunks_of_any_size_give_the_one_calls_samples(self):
        rng = np.random.default_rng(3)
        for out_rate, kw, _ in CASES:
            for channels, dtype in ((1, np.float64), (2, np.float32), (3, np.float32)):
                with self.subTest(out_rate=out_rate, kw=kw, channels=channels, dtype=dtype.__name__):
                    x = music(30011, channels).astype(dtype)
                    if channels == 1:
                        x = x[:, 0]
                    whole = tavo.resample(x, IN_RATE, out_rate, **kw)
                    r = tavo.Resampler(IN_RATE, out_rate, channels, dtype=dtype, **kw)
                    parts, at = [], 0
                    while at < len(x):
                        n = int(rng.choice([0, 1, 7, 500, 4096, 9001]))
                        parts.append(r.process(x[at:at + n]))
                        at += n
                    parts.append(r.finish())
                    self.assertTrue(all(p.dtype == dtype and p.ndim == x.ndim for p in parts))
                    np.testing.assert_array_equal(np.concatenate(parts), whole)
                    self.assertEqual(r.finish().shape[0], 0)

    def test_latency_is_held_until_finish(self):
        r = tavo.Resampler(IN_RATE, 48000, 2)
        self.assertGreater(r.latency, 0)
        self.assertEqual((r.in_rate, r.out_rate, r.channels, r.dtype), (IN_RATE, 48000, 2, np.float32))
        out = r.process(np.zeros((IN_RATE, 2), np.float32))
        self.assertLess(out.shape[0], 48000)
        self.assertEqual(out.shape[0] + r.finish().shape[0], 48000)


class Arrays(unittest.TestCase):
    def test_shapes_and_dtypes(self):
        x = music(4410, 2)
        for arg, shape, dtype in [
            (x[:, 0].astype(np.float32), (9600,), np.float32),
            (x, (9600, 2), np.float64),
            (np.asfortranarray(x.astype(np.float32)), (9600, 2), np.float32),  # converted to C order
            (x[::2], (4800, 2), np.float64),  # a strided view
            (x[:, :1], (9600, 1), np.float64),
            (list(x[:, 0]), (9600,), np.float64),
            (np.zeros((0, 2), np.float32), (0, 2), np.float32),
            (np.zeros(1), (2,), np.float64),
        ]:
            with self.subTest(shape=shape, dtype=dtype.__name__):
                y = tavo.resample(arg, 22050, 48000)
                self.assertEqual((y.shape, y.dtype), (shape, dtype))
        np.testing.assert_array_equal(tavo.resample(np.asfortranarray(x), IN_RATE, 48000),
                                      tavo.resample(np.ascontiguousarray(x), IN_RATE, 48000))

    def test_version(self):
        self.assertEqual(tavo.__version__, subprocess.run([os.environ["TAVO_CONVERT"], "--version"], check=True,
                                                          capture_output=True, text=True).stdout.split()[-1])


class Errors(unittest.TestCase):
    def test_bad_arguments_raise_value_error_with_the_librarys_reason(self):
        x = np.zeros(100, np.float32)
        for kw, words in [
            ({"in_rate": 0}, "1 to 2147483647 Hz"),
            ({"out_rate": -5}, "1 to 2147483647 Hz"),
            ({"out_rate": 2**40}, "out of range"),
            ({"engine": "fft"}, "twice the input rate"),
            ({"engine": "warp"}, "engine"),
            ({"quality": "best"}, "quality"),
            ({"threads": -1}, "threads"),
            ({"x": np.zeros((10, 33), np.float32)}, "33 channels"),
            ({"x": np.zeros((2, 2, 2))}, r"1-D \(mono\) or 2-D"),
        ]:
            with self.subTest(kw=kw):
                args = {"x": x, "in_rate": IN_RATE, "out_rate": 48000, **kw}
                with self.assertRaisesRegex(ValueError, words):
                    tavo.resample(**args)
        with self.assertRaisesRegex(ValueError, "channels"):
            tavo.Resampler(IN_RATE, 48000, 0)
        with self.assertRaisesRegex(ValueError, "a chunk of 1 channels"):
            tavo.Resampler(IN_RATE, 48000, 2).process(x)

    def test_integer_samples_and_dtypes_are_refused(self):
        with self.assertRaisesRegex(TypeError, "int16"):
            tavo.resample(np.zeros(10, np.int16), IN_RATE, 48000)
        with self.assertRaisesRegex(TypeError, "complex"):
            tavo.resample(np.zeros(10, np.complex64), IN_RATE, 48000)
        with self.assertRaisesRegex(TypeError, "int32"):
            tavo.Resampler(IN_RATE, 48000, 1, dtype=np.int32)

    def test_input_after_finish_is_a_tavo_error(self):
        r = tavo.Resampler(IN_RATE, 48000, 1)
        r.finish()
        with self.assertRaises(tavo.Error) as caught:
            r.process(np.zeros(10, np.float32))
        self.assertIn("finished", str(caught.exception))
        self.assertEqual(caught.exception.code, -8)
        self.assertTrue(issubclass(tavo.Error, RuntimeError) and not issubclass(tavo.Error, ValueError))


class Lock(unittest.TestCase):
    def test_other_python_threads_run_while_it_computes(self):
        # A ticking thread needs the interpreter's lock for every tick: while a call holds it
        # the ticks stop for the whole call.
        x = np.tile(music(IN_RATE, 2).astype(np.float32), (150, 1))  # 150 s
        ticks, done = [], threading.Event()

        def tick():
            while not done.is_set():
                ticks.append(time.perf_counter())
                time.sleep(0.001)

        t = threading.Thread(target=tick)
        t.start()
        try:
            for call in (lambda: tavo.resample(x, IN_RATE, 48000, quality="classic", threads=1),
                         lambda: tavo.Resampler(IN_RATE, 48000, 2, quality="classic", threads=1).process(x)):
                start = time.perf_counter()
                call()
                end = time.perf_counter()
                during = [s for s in ticks if start <= s <= end]
                gaps = np.diff([start, *during, end])
                self.assertGreater(end - start, 0.1, "too short a call to tell")
                self.assertLess(gaps.max(), (end - start) / 4, f"no tick for {gaps.max():.3f} s of a {end - start:.3f} s call")
        finally:
            done.set()
            t.join()

    def test_one_resampler_from_two_threads_is_serialised(self):
        x = music(IN_RATE, 2).astype(np.float32)
        r = tavo.Resampler(IN_RATE, 48000, 2)
        outs = []
        threads = [threading.Thread(target=lambda: outs.append(r.process(x))) for _ in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        outs.append(r.finish())
        self.assertEqual(sum(o.shape[0] for o in outs), 96000)


if __name__ == "__main__":
    unittest.main()
