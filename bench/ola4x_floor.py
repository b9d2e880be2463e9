#!/usr/bin/python3
"""The precise 4x overlap-add (11025 -> 44100 Hz) against its rounding floor.

  bench/ola4x_floor.py [--tavo PATH] [--seconds S] [--tones 1000,2500,4750,5000] [--peers]
                       [--bits 24,32f,32]
Debian's python3 with numpy and scipy (as bench/quality.sh); sox for --peers. Not a test.

Each input is a stereo file at 11025 Hz of exactly rounded 24-bit tones of -1 dBFS (left a sine,
right a cosine) at whole hertz, so one second holds whole periods and the input repeats every
11025 frames. Its ideal 4x is then exactly computable: the band-limited (trigonometric)
interpolation of one period of the rounded samples, evaluated at the output instants k / 4 in
double precision. tavo's outputs are delay-compensated (output frame 4m is input frame m), so
output frame k is compared with that reference at input time k / 4 directly; the ends, where the
file's start and end cut the periodic signal, are left out (EDGE_S seconds each side).

Per tone and output (24-bit PCM, 32-bit float), the worse channel:
  SNR    reference power over the power of output - reference (dB): the converter's own error
         plus the output's rounding, nothing of the input's rounding.
  floor  the same with the reference itself rounded as the output is (to the nearest 24-bit
         step, or to float32): the best any converter can do at that depth.
  image  the worst image, k x 11025 Hz -+ the tone (k = 1, 2, 3 below 22.05 kHz), by least
         squares over the steady part, dB against the tone (dBc).
  spur   the largest spectral line of the error above 5.5125 kHz (the input's Nyquist frequency)
         against the tone (Blackman-Harris window, 2^18 points): images and the rounding's own
         lines, which for these periodic tones lie near -164 dBc at 24 bits; "floor's spur" is
         the same measure of the reference's own rounding.
The error includes the part of the input's rounding noise above 5 kHz that the converter's
low-pass takes out and the reference keeps (-154 dB against the tone): it shows in the 32-bit
PCM rows (about 157 dB) and costs float output about 1.7 dB against its floor.
With --peers sox's `rate -v` runs on the same inputs for comparison; --bits chooses the output
depths (32 = 32-bit PCM, far below both floors: what is left there is the engine's own error and
that noise).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

RATE_IN = 11025
RATE_OUT = 4 * RATE_IN
LEVEL = 10 ** (-1 / 20)
EDGE_S = 1.0
FULL24 = float(1 << 23)


def write_wav24(path, x):
    """x: int array (frames, channels) of 24-bit values."""
    frames, ch = x.shape
    u = (x.astype(np.int64).reshape(-1) & 0xFFFFFF).astype(np.uint32)
    data = np.stack([u & 0xFF, (u >> 8) & 0xFF, u >> 16], axis=1).astype(np.uint8).tobytes()
    block = 3 * ch
    fmt = (1).to_bytes(2, "little") + ch.to_bytes(2, "little") + RATE_IN.to_bytes(4, "little")
    fmt += (RATE_IN * block).to_bytes(4, "little") + block.to_bytes(2, "little") + (24).to_bytes(2, "little")
    with open(path, "wb") as f:
        f.write(b"RIFF" + (4 + 8 + 16 + 8 + len(data)).to_bytes(4, "little") + b"WAVE")
        f.write(b"fmt " + (16).to_bytes(4, "little") + fmt)
        f.write(b"data" + len(data).to_bytes(4, "little") + data)


def read_wav(path):
    """(rate, samples as float64 (frames, channels) in full-scale units, is_float)."""
    raw = open(path, "rb").read()
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], int.from_bytes(raw[pos + 4:pos + 8], "little")
        body = raw[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = body
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    tag = int.from_bytes(fmt[0:2], "little")
    ch = int.from_bytes(fmt[2:4], "little")
    rate = int.from_bytes(fmt[4:8], "little")
    bits = int.from_bytes(fmt[14:16], "little")
    if tag == 0xFFFE:
        tag = int.from_bytes(fmt[24:26], "little")
    if tag == 3:
        v = np.frombuffer(data, dtype="<f4").astype(np.float64)
        return rate, v.reshape(-1, ch), True
    if bits == 24:
        b = np.frombuffer(data, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        v = np.where(v >= 1 << 23, v - (1 << 24), v).astype(np.float64) / FULL24
        return rate, v.reshape(-1, ch), False
    if bits == 32:
        v = np.frombuffer(data, dtype="<i4").astype(np.float64) / float(1 << 31)
        return rate, v.reshape(-1, ch), False
    raise ValueError(f"{path}: {bits} bits")


def make_input(freq, seconds):
    n = np.arange(RATE_IN)
    ph = 2 * np.pi * freq * n / RATE_IN
    period = np.stack([np.round(LEVEL * FULL24 * np.sin(ph)), np.round(LEVEL * FULL24 * np.cos(ph))], axis=1)
    return period, np.tile(period, (seconds, 1))


def ideal_4x(period):
    """Trigonometric interpolation of one period (odd length: no Nyquist bin) at k / 4."""
    n = period.shape[0]
    spectrum = np.fft.rfft(period / FULL24, axis=0)
    m = 4 * n
    return np.fft.irfft(spectrum, n=m, axis=0) * 4  # length 4n, value at input time k / 4


def measure(out, ref_period, freq, is_float, pcm32=False):
    frames = out.shape[0]
    reps = -(-frames // ref_period.shape[0])
    ref = np.tile(ref_period, (reps, 1))[:frames]
    edge = int(EDGE_S * RATE_OUT)
    o, r = out[edge:frames - edge], ref[edge:frames - edge]
    if is_float:
        rounded = r.astype(np.float32).astype(np.float64)
    elif pcm32:
        rounded = np.round(r * 2.0 ** 31) / 2.0 ** 31
    else:
        rounded = np.round(r * FULL24) / FULL24
    res = {"snr": [], "floor": [], "image": [], "spur": [], "floor_spur": []}
    t = (np.arange(o.shape[0]) + edge) / RATE_OUT
    images = [k * RATE_IN + s * freq for k in (1, 2, 3) for s in (-1, 1) if k * RATE_IN + s * freq < RATE_OUT / 2]
    win = None
    for c in range(o.shape[1]):
        e = o[:, c] - r[:, c]
        sig = np.mean(r[:, c] ** 2)
        res["snr"].append(10 * np.log10(sig / max(np.mean(e ** 2), 1e-300)))
        res["floor"].append(10 * np.log10(sig / max(np.mean((rounded[:, c] - r[:, c]) ** 2), 1e-300)))
        # Images: the error's spectrum above the input's Nyquist frequency against the tone.
        seg = 1 << 18
        if win is None:
            from scipy.signal.windows import blackmanharris
            win = blackmanharris(seg)
        ts = np.abs(np.fft.rfft(r[:seg, c] * win))
        f = np.fft.rfftfreq(seg, 1 / RATE_OUT)
        band = f > RATE_IN / 2
        for key, err in (("spur", e), ("floor_spur", rounded[:, c] - r[:, c])):
            es = np.abs(np.fft.rfft(err[:seg] * win))
            res[key].append(20 * np.log10(max(es[band].max(), 1e-300) / ts.max()))
        amp = lambda v, hz: 2 * abs(np.mean(v * np.exp(-2j * np.pi * hz * t)))
        tone = amp(r[:, c], freq)
        res["image"].append(max(20 * np.log10(max(amp(e, hz), 1e-300) / tone) for hz in images))
    return min(res["snr"]), min(res["floor"]), max(res["image"]), max(res["spur"]), max(res["floor_spur"])


def run(cmd):
    p = subprocess.run(cmd, capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed:\n{p.stderr}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tavo", default=os.path.join(os.path.dirname(__file__), "..", "build", "src", "tavo-convert"))
    ap.add_argument("--seconds", type=int, default=8)
    ap.add_argument("--tones", default="1000,2500,4750,5000")
    ap.add_argument("--peers", action="store_true")
    ap.add_argument("--bits", default="24,32f")
    a = ap.parse_args()
    tones = [int(t) for t in a.tones.split(",")]
    work = tempfile.mkdtemp()
    print("| tone | out | SNR dB | floor dB | to floor | image dBc | spur dBc | floor's spur dBc |")
    print("|---|---|---|---|---|---|---|---|")
    try:
        for freq in tones:
            period, x = make_input(freq, a.seconds)
            src = os.path.join(work, f"in{freq}.wav")
            write_wav24(src, x.astype(np.int64))
            ref = ideal_4x(period)
            outs = []
            for bits in a.bits.split(","):
                dst = os.path.join(work, f"t{freq}_{bits}.wav")
                run([a.tavo, "--precise", "--engine", "ola", "--rate", str(RATE_OUT), "--bits", bits, "-y", "-q",
                     "-o", dst, src])
                outs.append((f"tavo {bits}", dst))
            if a.peers:
                for bits, enc in (("24", ["-b", "24"]), ("32f", ["-e", "floating-point", "-b", "32"])):
                    if bits not in a.bits.split(","):
                        continue
                    dst = os.path.join(work, f"s{freq}_{bits}.wav")
                    run(["sox", "-D", src] + enc + [dst, "rate", "-v", str(RATE_OUT)])
                    outs.append((f"sox -v {bits}", dst))
            for name, dst in outs:
                rate, y, is_float = read_wav(dst)
                assert rate == RATE_OUT, rate
                snr, floor, image, spur, fspur = measure(y, ref, freq, is_float, name.endswith(" 32"))
                print(f"| {freq} | {name} | {snr:.1f} | {floor:.1f} | {floor - snr:.1f} | {image:.1f} | {spur:.1f}"
                      f" | {fspur:.1f} |")
                os.remove(dst)
            os.remove(src)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
