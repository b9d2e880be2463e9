#!/usr/bin/env python3
"""tavo.resample against libsoxr (called through its C API with ctypes, one stream fed in
chunks) on the same numpy array: 10 minutes of stereo float32 noise-like music, medians of RUNS alternating runs, one
thread and the default threads. Needs the built module (PYTHONPATH=build/src/python) and
libsoxr0 (Debian's libsoxr; no python3-soxr package exists there).

  PYTHONPATH=build/src/python /usr/bin/python3 bench/python_vs_soxr.py [RUNS]
"""

import ctypes
import ctypes.util
import statistics
import sys
import time

import numpy as np
import tavo


class QualitySpec(ctypes.Structure):
    _fields_ = [("precision", ctypes.c_double), ("phase_response", ctypes.c_double),
                ("passband_end", ctypes.c_double), ("stopband_begin", ctypes.c_double),
                ("e", ctypes.c_void_p), ("flags", ctypes.c_ulong)]


class RuntimeSpec(ctypes.Structure):
    _fields_ = [("log2_min_dft_size", ctypes.c_uint), ("log2_large_dft_size", ctypes.c_uint),
                ("coef_size_kbytes", ctypes.c_uint), ("num_threads", ctypes.c_uint),
                ("e", ctypes.c_void_p), ("flags", ctypes.c_ulong)]


def load_soxr():
    soxr = ctypes.CDLL(ctypes.util.find_library("soxr") or "libsoxr.so.0")
    soxr.soxr_quality_spec.restype = QualitySpec
    soxr.soxr_quality_spec.argtypes = [ctypes.c_ulong, ctypes.c_ulong]
    soxr.soxr_runtime_spec.restype = RuntimeSpec
    soxr.soxr_runtime_spec.argtypes = [ctypes.c_uint]
    soxr.soxr_create.restype = ctypes.c_void_p
    soxr.soxr_create.argtypes = [ctypes.c_double, ctypes.c_double, ctypes.c_uint, ctypes.POINTER(ctypes.c_char_p),
                                 ctypes.c_void_p, ctypes.POINTER(QualitySpec), ctypes.POINTER(RuntimeSpec)]
    soxr.soxr_process.restype = ctypes.c_char_p
    soxr.soxr_process.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t),
                                  ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]
    soxr.soxr_delete.argtypes = [ctypes.c_void_p]
    return soxr


def soxr_resample(soxr, x, fs_in, fs_out, recipe, threads):
    """The whole array through one libsoxr stream, fed 32768 frames a call (as bench/soxr_convert.c
    does: a single call over the whole array is several times slower in libsoxr)."""
    n_out = int(round(x.shape[0] * fs_out / fs_in)) + 16
    out = np.empty((n_out, x.shape[1]), np.float32)
    err = ctypes.c_char_p()
    q = soxr.soxr_quality_spec(recipe, 0)
    rt = soxr.soxr_runtime_spec(threads)
    s = soxr.soxr_create(fs_in, fs_out, x.shape[1], ctypes.byref(err), None, ctypes.byref(q), ctypes.byref(rt))
    if err.value:
        raise RuntimeError(err.value.decode())
    done, at, frame = ctypes.c_size_t(0), 0, x.shape[1] * 4
    step = 32768
    for i in range(0, x.shape[0] + step, step):
        chunk = x[i:i + step]
        got = chunk.shape[0]
        e = soxr.soxr_process(s, chunk.ctypes.data if got else None, got, None,
                              out.ctypes.data + at * frame, n_out - at, ctypes.byref(done))
        if e:
            raise RuntimeError(e.decode())
        at += done.value
        if got == 0:
            break
    soxr.soxr_delete(s)
    return out[:at]


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    soxr = load_soxr()
    rng = np.random.default_rng(1)
    t = np.arange(600 * 44100) / 44100.0
    x = (0.3 * np.sin(2 * np.pi * 440 * t)[:, None] + 0.05 * rng.standard_normal((t.size, 2))).astype(np.float32)
    x = np.ascontiguousarray(x)
    hq, vhq = 4, 6  # SOXR_HQ (20-bit), SOXR_VHQ (28-bit)
    cases = [("44100 -> 48000", 44100, 48000), ("44100 -> 88200", 44100, 88200), ("48000 -> 44100", 48000, 44100)]
    print(f"10 min stereo float32 in numpy; medians of {runs} alternating runs (wall s)\n")
    print("| conversion | threads | tavo.resample (precise) | libsoxr HQ | libsoxr VHQ |")
    print("|---|---:|---:|---:|---:|")
    for name, fs_in, fs_out in cases:
        for threads in (1, 0):
            times = {"tavo": [], "hq": [], "vhq": []}
            for _ in range(runs):
                for key in times:
                    start = time.perf_counter()
                    if key == "tavo":
                        tavo.resample(x, fs_in, fs_out, threads=threads)
                    else:
                        soxr_resample(soxr, x, fs_in, fs_out, hq if key == "hq" else vhq, threads)
                    times[key].append(time.perf_counter() - start)
            med = {k: statistics.median(v) for k, v in times.items()}
            print(f"| {name} | {threads or 'all'} | {med['tavo']:.3f} | {med['hq']:.3f} | {med['vhq']:.3f} |",
                  flush=True)


if __name__ == "__main__":
    main()
