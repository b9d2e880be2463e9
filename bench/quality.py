#!/usr/bin/env python3
"""Conversion quality of tavo-convert beside sox, measured on test tones it makes itself.

Run through bench/quality.sh, which gives it a temporary folder and removes it afterwards:
  quality.py --work DIR [--tavo PATH] [--seconds S]     the table (markdown) on standard output
  quality.py --self-test                                checks of the measurement itself

Inputs (stereo; left a sine, right the cosine of the same tone, so a swapped or mixed channel
shows): every tone is a double-precision sine of amplitude -1 dBFS rounded to the nearest
16- or 24-bit integer, so the input itself carries only its own rounding. Tones 1, 19 and
20 kHz at 44100 and 48000 Hz; at 11025 Hz (the 4x engine) 1, 4 and 5 kHz, 5 kHz standing
where 20 kHz stands at 44100 Hz. Besides them an impulse (for the delay) and a music-like
file: harmonic notes plus a few hundred pink-weighted random-phase sinusoids (a band-limited
noise) up to 20 kHz (5 kHz at 11025 Hz), its exact value known at any instant.

Measures of one output (every figure over the steady middle: EDGE_S seconds left out at each
end), each the worse of the two channels:
  SNR       least-squares fit of the known tone (its exact frequency at the output rate, free
            amplitude and phase); fitted tone power over the power of what is left (dB).
            The reference is the ideal sine, so the input's own rounding counts too.
  spur      the largest component of that residual (Blackman-Harris window, 4x zero padding),
            in dB below the tone (dBc); its DC, taken out first, counts as a component too.
  image     the level of the first image, fs_in - f folded into the output band (for 48 ->
            44.1 kHz: the input's image 48 kHz - f, as it would alias), by least squares (dBc).
  gain      fitted amplitude of the highest tone over the input tone's amplitude (dB).
  length    output frames against round(n * out / in).
  delay     the output impulse against the ideal band-limited impulse at k * out / in: the
            offset that maximises their cross-correlation, in output frames (+ = late).
  music     the output against the exact music-like signal at the output rate, shifted by the
            delay measured from the 1 kHz tone's phase (no gain fitted): signal power over
            error power (dB).
  SNR as is the worst tone's SNR against the ideal tone itself, its amplitude and phase as the
            input's (no fit): a level or timing error counts, as a listener comparing the two
            would hear it.
  edges     a 1 kHz tone of 2^17 frames (a power of two, where block lengths meet the file's
            end), started and cut off at full level, converted as it is and with 8192 frames
            or more of silence at each end: the largest difference of the two outputs over the
            first and the last 2048 output frames of the file, in % of full scale, start / end.
            A converter whose file ends behave as the zero-extended signal gives 0 (its own
            filter decides the ringing either way, so the measure needs no ideal).
A second table times the minimum-phase designs on an impulse (44.1 -> 48 kHz): where the
output's peak lands against the ideal impulse's place (frames), and the pre-ringing, the time
from the first output sample 100 dB below the peak to the peak (ms).
"""

import argparse
import math
import os
import struct
import subprocess
import sys

import numpy as np
from scipy.optimize import minimize_scalar
from scipy.signal.windows import blackmanharris

LEVEL_DBFS = -1.0  # tone amplitude
MUSIC_PEAK_DBFS = -3.0  # peak of the music-like input (headroom for the converters' overshoot)
EDGE_S = 0.5  # seconds of output left out at each end of every measurement


# ---------------------------------------------------------------------------------------------
# WAV files (PCM 16 and 24 bits; WAVE_FORMAT_EXTENSIBLE read too, as sox writes 24 bits)

def write_wav(path, rate, bits, samples):
    """samples: integer values, shape (frames, channels)."""
    samples = np.asarray(samples)
    frames, channels = samples.shape
    v = samples.astype(np.int64).reshape(-1)
    lim = 1 << (bits - 1)
    if v.size and (v.min() < -lim or v.max() >= lim):
        raise ValueError(f"{path}: sample out of {bits}-bit range")
    if bits == 16:
        data = v.astype("<i2").tobytes()
    elif bits == 24:
        u = (v & 0xFFFFFF).astype(np.uint32)
        data = np.stack([u & 0xFF, (u >> 8) & 0xFF, u >> 16], axis=1).astype(np.uint8).tobytes()
    else:
        raise ValueError(f"unsupported bits {bits}")
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    """Returns (rate, bits, samples as float64 of shape (frames, channels) in output steps)."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[0:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF/WAVE file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = body
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, block, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == 0xFFFE:
        tag = struct.unpack("<H", fmt[24:26])[0]
    if tag != 1 or bits not in (16, 24):
        raise ValueError(f"{path}: format {tag} with {bits} bits is not 16/24-bit PCM")
    data = data[:len(data) - len(data) % block]
    if bits == 16:
        v = np.frombuffer(data, "<i2").astype(np.int64)
    else:
        b = np.frombuffer(data, np.uint8).reshape(-1, 3).astype(np.int64)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        v -= (v & 0x800000) << 1
    return rate, bits, v.reshape(-1, channels).astype(np.float64)


# ---------------------------------------------------------------------------------------------
# Signals

def full_scale(bits):
    return float(1 << (bits - 1))


def tone_amplitude(bits):
    return 10.0 ** (LEVEL_DBFS / 20.0) * full_scale(bits)


def tone_phase(f_hz, fs, m):
    """2 pi f m / fs for integer frame numbers m, exact for integer f and fs (reduced first)."""
    if float(f_hz).is_integer():
        return 2.0 * np.pi * ((int(f_hz) * m) % int(fs)) / fs
    return 2.0 * np.pi * (f_hz * m / fs)


def tone(f_hz, fs, frames, amp):
    """The ideal stereo tone in double precision: left amp sin, right amp cos."""
    ph = tone_phase(f_hz, fs, np.arange(frames, dtype=np.int64))
    return np.stack([amp * np.sin(ph), amp * np.cos(ph)], axis=1)


def impulse(frames, at, amp):
    x = np.zeros((frames, 2))
    x[at, :] = amp
    return x


class Music:
    """Harmonic notes plus pink-weighted random-phase sinusoids (a band-limited noise) below
    band_hz, known exactly at every instant; scaled to MUSIC_PEAK_DBFS at the input rate."""

    def __init__(self, band_hz, fs_in, frames_in, bits, seed=20261222):
        rng = np.random.default_rng(seed)
        s = band_hz / 20000.0
        noise_f = np.exp(rng.uniform(math.log(30.0 * s), math.log(band_hz), 200))  # log-uniform: pink
        noise_a = np.full(200, 1.0)
        notes_f, notes_a = [], []
        for root in (110.0, 164.8, 277.2):  # A2, E3, C#4: a chord
            for h in range(1, 40):
                if root * s * h < band_hz:
                    notes_f.append(root * s * h)
                    notes_a.append(6.0 / h)
        self.f = np.concatenate([noise_f, notes_f])
        a = np.concatenate([noise_a, notes_a])
        self.phase = rng.uniform(0.0, 2.0 * np.pi, (2, self.f.size))
        self.a = a
        peak = np.abs(self.eval(fs_in, frames_in)).max()
        self.a = a * (10.0 ** (MUSIC_PEAK_DBFS / 20.0) * full_scale(bits) / peak)

    def eval(self, fs, frames, delay=0.0, start=0):
        """Frames start .. start+frames-1 at rate fs, delayed by `delay` frames of fs."""
        out = np.zeros((frames, 2))
        w = 2.0 * np.pi * self.f / fs
        for c0 in range(0, frames, 8192):
            t = np.arange(start + c0, start + min(frames, c0 + 8192)) - delay
            arg = np.outer(t, w)
            for ch in range(2):
                out[c0:c0 + t.size, ch] = np.sin(arg + self.phase[ch]) @ self.a
        return out


# ---------------------------------------------------------------------------------------------
# Measures

def db(x):
    return 10.0 * math.log10(x) if x > 0 else -math.inf


def fold(f_hz, fs):
    """The frequency that a component at f_hz shows at sampling rate fs (0 .. fs/2)."""
    g = f_hz % fs
    return fs - g if g > fs / 2 else g


def steady(frames_got, frames_expected, fs_out):
    """The measured frames: EDGE_S seconds left out at each end of the shorter of the two."""
    edge = int(round(EDGE_S * fs_out))
    hi = min(frames_got, frames_expected) - edge
    if hi - edge < fs_out // 10:
        raise RuntimeError(f"{frames_got} frames out of {frames_expected}: too short to measure")
    return edge, hi


def fit_sine(y, f_hz, fs, lo, hi):
    """Least squares of y[lo:hi] on cos and sin of f at fs: (cos amp, sin amp, residual)."""
    ph = tone_phase(f_hz, fs, np.arange(lo, hi, dtype=np.int64))
    basis = np.stack([np.cos(ph), np.sin(ph)], axis=1)
    coef, *_ = np.linalg.lstsq(basis, y[lo:hi], rcond=None)
    return coef[0], coef[1], y[lo:hi] - basis @ coef


def worst_component(residual, fs, tone_power):
    """(level in dBc, frequency in Hz) of the largest component of the residual."""
    dc = residual.mean()
    r = residual - dc
    w = blackmanharris(r.size, sym=False)
    mag = np.abs(np.fft.rfft(r * w, 4 * r.size))
    mag[0] = 0.0  # the mean was taken out; what remains at 0 Hz is the window's leakage
    k = int(np.argmax(mag))
    amp = 2.0 * mag[k] / w.sum()
    level, freq = db(amp * amp / 2.0 / tone_power), k * fs / (4.0 * r.size)
    dc_level = db(dc * dc / tone_power)
    return (dc_level, 0.0) if dc_level > level else (level, freq)


def measure_tone(y, f_hz, fs_in, fs_out, amp_in, lo, hi):
    """Figures of one channel of a converted tone, y in output steps."""
    a, b, res = fit_sine(y, f_hz, fs_out, lo, hi)
    tone_power = (a * a + b * b) / 2.0
    snr = db(tone_power / np.mean(res * res))
    spur, spur_hz = worst_component(res, fs_out, tone_power)
    g = fold(fs_in - f_hz, fs_out)
    ia, ib, _ = fit_sine(res, g, fs_out, 0, res.size)
    image = db((ia * ia + ib * ib) / 2.0 / tone_power)
    gain = db(2.0 * tone_power / (amp_in * amp_in))
    return {"snr": snr, "spur": spur, "spur_hz": spur_hz, "image": image, "image_hz": g,
            "gain": gain, "cos": a, "sin": b}


def tone_delay(a_cos, b_sin, f_hz, fs_out, coarse):
    """Delay in output frames of a sine input (a cos + b sin fitted): the phase gives it
    modulo one period, the coarse estimate (from the impulse) picks the period."""
    # ideal: amp sin(w (m - d)) = amp cos(w d) sin(w m) - amp sin(w d) cos(w m)
    period = fs_out / f_hz
    d = math.atan2(-a_cos, b_sin) / (2.0 * np.pi) * period
    return d + period * round((coarse - d) / period)


def impulse_delay(y, at_in, fs_in, fs_out):
    """Offset (output frames) of the output impulse from the ideal one at at_in * out / in:
    the shift of an ideal band-limited impulse that maximises the cross-correlation."""
    ideal = at_in * fs_out / fs_in
    band = min(fs_in, fs_out) / fs_out  # the narrower Nyquist band, as a fraction of fs_out/2
    peak = int(np.argmax(np.abs(y)))
    lo, hi = max(0, peak - 2000), min(y.size, peak + 2000)
    m = np.arange(lo, hi)
    seg = y[lo:hi]
    sign = 1.0 if y[peak] >= 0 else -1.0

    def neg_corr(d):
        return -sign * float(seg @ np.sinc(band * (m - ideal - d)))

    best = minimize_scalar(neg_corr, bounds=(peak - ideal - 3.0, peak - ideal + 3.0),
                           method="bounded", options={"xatol": 1e-6})
    return best.x


EDGE_FRAMES_IN = 1 << 17  # the edge input's length
EDGE_OUT = 2048  # output frames measured at each end


def edge_padding(fs_in, fs_out):
    """Input frames of silence to put at each end, at least 8192, that make a whole number of
    output frames (so that the padded file's output instants fall on the file's own)."""
    unit = fs_in // math.gcd(fs_in, fs_out)
    pad = unit * -(-8192 // unit)
    return pad, pad * fs_out // fs_in


def edge_errors(y, y_padded, pad_out, n_out, bits):
    """Largest difference (% of full scale) over the first and last EDGE_OUT output frames between
    the file's output and the output of the file with silence around it, cut to the same frames:
    none for a converter whose file ends behave as if the silence were there."""
    errs = []
    for m in (np.arange(0, EDGE_OUT), np.arange(n_out - EDGE_OUT, n_out)):
        if m[-1] >= y.shape[0] or pad_out + m[-1] >= y_padded.shape[0]:
            errs.append(math.inf)
            continue
        errs.append(100.0 * np.abs(y[m] - y_padded[pad_out + m]).max() / full_scale(bits))
    return errs


def music_snr(y, music, fs_out, delay, lo, hi):
    ref = music.eval(fs_out, hi - lo, delay, lo)
    err = y[lo:hi] - ref
    return db(np.sum(ref * ref) / np.sum(err * err))


# ---------------------------------------------------------------------------------------------
# The run

CONVERSIONS = [
    # name, input rate, bits, output rate, tones (Hz), tavo-convert options
    ("2x 44.1→88.2k 16-bit (fft)", 44100, 16, 88200, (1000, 19000, 20000), ["--engine", "fft"]),
    ("2x 44.1→88.2k 24-bit (fft)", 44100, 24, 88200, (1000, 19000, 20000), ["--engine", "fft"]),
    ("4x 11.025→44.1k 16-bit (ola)†", 11025, 16, 44100, (1000, 4000, 5000), ["--engine", "ola"]),
    ("44.1→48k 16-bit (sinc)", 44100, 16, 48000, (1000, 19000, 20000), ["--engine", "sinc"]),
    ("48→44.1k 16-bit (sinc)", 48000, 16, 44100, (1000, 19000, 20000), ["--engine", "sinc"]),
]


def converters(tavo, options, rate):
    base = [tavo, "-q", "-y", "--rate", str(rate)] + options
    return [
        ("tavo (default: precise)", lambda i, o: base + [i, "-o", o]),
        ("tavo classic", lambda i, o: base + ["--set", "CheckBox24=0", i, "-o", o]),
        ("sox", lambda i, o: ["sox", "-D", i, "-r", str(rate), o]),
        ("sox rate -v", lambda i, o: ["sox", "-D", i, "-r", str(rate), o, "rate", "-v"]),
    ]


def make_inputs(work, fs, bits, tones, frames):
    """Writes the inputs of one rate and depth; returns their paths and the music signal."""
    tag = f"{fs}_{bits}"
    paths = {}
    for f in tones:
        paths[f] = os.path.join(work, f"tone{f}_{tag}.wav")
        write_wav(paths[f], fs, bits, np.rint(tone(f, fs, frames, tone_amplitude(bits))))
    paths["edge"] = os.path.join(work, f"edge_{tag}.wav")
    write_wav(paths["edge"], fs, bits, np.rint(tone(1000, fs, EDGE_FRAMES_IN, tone_amplitude(bits))))
    paths["impulse"] = os.path.join(work, f"impulse_{tag}.wav")
    write_wav(paths["impulse"], fs, bits, impulse(frames, frames // 2, full_scale(bits) / 2))
    music = Music(20000.0 * min(1.0, fs / 44100.0), fs, frames, bits)
    paths["music"] = os.path.join(work, f"music_{tag}.wav")
    write_wav(paths["music"], fs, bits, np.rint(music.eval(fs, frames)))
    return paths, music


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)}: exit {p.returncode}: {p.stderr.strip()[:300]}")


def measure_conversion(work, fs_in, bits, fs_out, tones, paths, music, frames, make_cmd, key):
    """All figures of one converter on one conversion."""
    expected = (2 * frames * fs_out + fs_in) // (2 * fs_in)
    outs = {}
    for name, path in paths.items():
        if name == "edge":
            continue
        out = os.path.join(work, f"out_{key}_{name}.wav")
        run(make_cmd(path, out))
        rate, obits, y = read_wav(out)
        os.remove(out)
        if rate != fs_out or obits != bits or y.shape[1] != 2:
            raise RuntimeError(f"{out}: {rate} Hz {obits} bits {y.shape[1]} channels")
        outs[name] = y / full_scale(bits)
    got = outs[tones[0]].shape[0]
    lo, hi = steady(min(y.shape[0] for y in outs.values()), expected, fs_out)
    amp = tone_amplitude(bits) / full_scale(bits)
    row = {"frames": got, "expected": expected, "snr": [], "spur": None, "image": None}
    per_tone = {}
    for f in tones:
        figs = [measure_tone(outs[f][:, ch], f, fs_in, fs_out, amp, lo, hi) for ch in (0, 1)]
        per_tone[f] = figs
        row["snr"].append(min(x["snr"] for x in figs))
        for x in figs:
            if row["spur"] is None or x["spur"] > row["spur"][0]:
                row["spur"] = (x["spur"], x["spur_hz"], f)
            if row["image"] is None or x["image"] > row["image"][0]:
                row["image"] = (x["image"], x["image_hz"], f)
    row["gain"] = max((x["gain"] for x in per_tone[tones[-1]]), key=abs)
    # Against the ideal tone itself: nothing fitted.
    row["snr_as_is"] = math.inf
    for f in tones:
        ideal = tone(f, fs_out, hi, amp)[lo:hi]
        for ch in (0, 1):
            err = outs[f][lo:hi, ch] - ideal[:, ch]
            row["snr_as_is"] = min(row["snr_as_is"], db(np.mean(ideal[:, ch] ** 2) / np.mean(err * err)))
    # The file's edges: its output against that of the file with silence around it.
    _, _, x_edge = read_wav(paths["edge"])
    pad, pad_out = edge_padding(fs_in, fs_out)
    padded = os.path.join(work, f"edge_padded_{key}.wav")
    write_wav(padded, fs_in, bits, np.pad(x_edge, ((pad, pad), (0, 0))).astype(np.int64))
    edge_outs = []
    for path in (paths["edge"], padded):
        out = os.path.join(work, f"out_{key}_edge.wav")
        run(make_cmd(path, out))
        edge_outs.append(read_wav(out)[2])
        os.remove(out)
    os.remove(padded)
    n_out = (2 * EDGE_FRAMES_IN * fs_out + fs_in) // (2 * fs_in)
    row["edges"] = edge_errors(edge_outs[0], edge_outs[1], pad_out, n_out, bits)
    row["delay"] = impulse_delay(outs["impulse"][:, 0], frames // 2, fs_in, fs_out)
    left = per_tone[tones[0]][0]
    d = tone_delay(left["cos"], left["sin"], tones[0], fs_out, row["delay"])
    row["music"] = music_snr(outs["music"] * full_scale(bits), music, fs_out, d, lo, hi)
    return row


def khz(hz):
    return f"{hz / 1000:.2f}k"


def signed(x, places):
    """Signed, without a "-0.00" for a value that rounds to zero."""
    return f"{round(x, places) + 0.0:+.{places}f}"


def table_row(name, conv, row):
    if isinstance(row, str):
        return f"| {name} | {conv} | {row} |" + " |" * 10
    snr = " | ".join(f"{s:.1f}" for s in row["snr"])
    spur = f"{row['spur'][0]:.1f} at {khz(row['spur'][1])} ({row['spur'][2] / 1000:g}k)"
    image = f"{row['image'][0]:.1f} at {khz(row['image'][1])} ({row['image'][2] / 1000:g}k)"
    dlen = row["frames"] - row["expected"]
    return (f"| {name} | {conv} | {snr} | {spur} | {image} | {signed(row['gain'], 4)} | "
            f"{row['frames']} ({dlen:+d}) | {signed(row['delay'], 2)} | {row['music']:.1f} | "
            f"{row['snr_as_is']:.1f} | {row['edges'][0]:.4f} / {row['edges'][1]:.4f} |")


def main_table(args):
    if not (os.path.isfile(args.tavo) and os.access(args.tavo, os.X_OK)):
        sys.exit(f"quality: no tavo-convert at {args.tavo}: build first (see README)")
    work = args.work
    print(f"Tones at {LEVEL_DBFS:g} dBFS, stereo (left sine, right cosine), exactly rounded to the "
          f"input depth; {args.seconds:g} s inputs; figures over the middle (first and last "
          f"{EDGE_S:g} s of output left out), the worse channel. Output depth = input depth. "
          f"sox runs with -D: it would otherwise add TPDF dither at 16 and 24 bits, which "
          f"tavo-convert does only with --dither.\n")
    print("| conversion | converter | SNR 1 kHz | SNR 19 kHz | SNR 20 kHz | worst spur dBc (tone) "
          "| first image dBc (tone) | 20 kHz gain dB | frames (vs round(n·out/in)) "
          "| delay (frames) | music SNR | SNR as is (worst) | edges % FS (start / end) |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    inputs = {}
    for ci, (name, fs_in, bits, fs_out, tones, options) in enumerate(CONVERSIONS):
        frames = int(round(args.seconds * fs_in))
        if (fs_in, bits) not in inputs:
            inputs[(fs_in, bits)] = make_inputs(work, fs_in, bits, tones, frames)
        paths, music = inputs[(fs_in, bits)]
        paths = {k: v for k, v in paths.items() if k in tones or isinstance(k, str)}
        for vi, (conv, make_cmd) in enumerate(converters(args.tavo, options, fs_out)):
            try:
                row = measure_conversion(work, fs_in, bits, fs_out, tones, paths, music, frames,
                                         make_cmd, f"{ci}_{vi}")
            except RuntimeError as e:
                print(f"quality: {e}", file=sys.stderr)
                row = "failed"
            print(table_row(name, conv, row), flush=True)
    print("\n† the 4x input is at 11025 Hz: its columns hold 1, 4 and 5 kHz (5 kHz stands where "
          "20 kHz stands at 44.1 kHz); its music is band-limited to 5 kHz.")
    print("Image: fs_in − f folded into the output band. Delay: impulse cross-correlation; music "
          "SNR against the exact signal shifted by the 1 kHz tone's delay, gain not fitted. SNR as "
          "is: the worst tone against the ideal tone, nothing fitted. Edges: a 1 kHz tone of 2^17 "
          "frames, the largest difference over the first and last 2048 output frames from the "
          "output of the same file with silence around it (0: the ends behave as zero-extended).")
    minimum_phase_table(args)


MINPHASE = [
    # converter, command
    ("tavo linear (default: precise)", lambda t, i, o: [t, "-q", "-y", "--rate", "48000", i, "-o", o]),
    ("tavo minimum phase (default: precise)",
     lambda t, i, o: [t, "-q", "-y", "--rate", "48000", "--set", "CheckBox13=1", i, "-o", o]),
    ("tavo minimum phase classic",
     lambda t, i, o: [t, "-q", "-y", "--rate", "48000", "--set", "CheckBox24=0", "--set", "CheckBox13=1", i, "-o", o]),
    ("sox rate -v -M", lambda t, i, o: ["sox", "-D", i, "-r", "48000", o, "rate", "-v", "-M"]),
]


def minimum_phase_table(args):
    """The minimum-phase designs on a 24-bit impulse, 44.1 -> 48 kHz."""
    fs_in, fs_out, bits = 44100, 48000, 24
    frames = fs_in
    at = frames // 2
    path = os.path.join(args.work, "minphase_impulse.wav")
    write_wav(path, fs_in, bits, impulse(frames, at, full_scale(bits) / 2))
    print("\nMinimum phase, 44.1→48k, a 24-bit impulse at half scale: the peak's place against the "
          "ideal impulse's (output frames, + = late) and the pre-ringing (first sample within 100 dB "
          "of the peak, to the peak).\n")
    print("| converter | peak (frames) | pre-ringing to −100 dB (ms) |")
    print("|---|---:|---:|")
    for conv, make_cmd in MINPHASE:
        out = os.path.join(args.work, "minphase_out.wav")
        try:
            run(make_cmd(args.tavo, path, out))
            _, _, y = read_wav(out)
            os.remove(out)
            ch = np.abs(y[:, 0])
            peak = int(np.argmax(ch))
            first = int(np.argmax(ch >= ch[peak] * 1e-5))
            print(f"| {conv} | {signed(peak - at * fs_out / fs_in, 1)} | {1000.0 * (peak - first) / fs_out:.2f} |",
                  flush=True)
        except RuntimeError as e:
            print(f"quality: {e}", file=sys.stderr)
            print(f"| {conv} | failed | |")
    os.remove(path)


# ---------------------------------------------------------------------------------------------
# Self-test: the measures on signals whose figures are known

def self_test(args):
    failures = []

    def check(what, got, want, tol):
        ok = abs(got - want) <= tol
        print(f"{'ok  ' if ok else 'FAIL'} {what}: {got:.3f} (expected {want:.3f} ± {tol})")
        if not ok:
            failures.append(what)

    fs_in, fs_out, seconds = 44100, 88200, 3.0
    n = int(seconds * fs_out)
    lo, hi = steady(n, n, fs_out)
    rng = np.random.default_rng(1)
    for bits in (16, 24):
        amp = tone_amplitude(bits)
        for f in (1000, 19000, 20000):
            ideal = tone(f, fs_out, n, amp)
            # exact rounding: the residual must be the rounding error itself (about 1/12 step^2,
            # not exactly, since the error of a tone commensurate with the rate is periodic)
            err = np.rint(ideal[lo:hi, 0]) - ideal[lo:hi, 0]
            x = measure_tone(np.rint(ideal[:, 0]), f, fs_in, fs_out, amp, lo, hi)
            check(f"{bits}-bit rounded {f} Hz SNR (1/12 step^2: {db(amp * amp * 6):.2f})",
                  x["snr"], db(amp * amp / 2 / np.mean(err * err)), 0.5)
    amp = tone_amplitude(16)
    ideal = tone(1000, fs_out, n, amp)[:, 0]
    x = measure_tone(ideal, 1000, fs_in, fs_out, amp, lo, hi)
    print(f"{'ok  ' if x['snr'] > 250 else 'FAIL'} unrounded 1 kHz SNR {x['snr']:.1f} dB "
          "(floor of the measure, expected above 250)")
    if x["snr"] <= 250:
        failures.append("floor")
    # known degradations, one at a time and together
    for snr_want in (40.0, 90.0, 140.0):
        noise = rng.standard_normal(n) * math.sqrt(amp * amp / 2 / 10 ** (snr_want / 10))
        x = measure_tone(ideal + noise, 1000, fs_in, fs_out, amp, lo, hi)
        check(f"white noise at {snr_want:g} dB: SNR", x["snr"], snr_want, 0.5)
    spur_a = amp * 10 ** (-100 / 20)
    m = np.arange(n)
    degraded = (10 ** (-0.5 / 20) * ideal + spur_a * np.sin(2 * np.pi * 7123.4 * m / fs_out + 0.3)
                + amp * 10 ** (-80 / 20) * np.cos(2 * np.pi * (fs_in - 1000) * m / fs_out))
    x = measure_tone(degraded, 1000, fs_in, fs_out, amp, lo, hi)
    # the tone is 0.5 dB low: the spur and the image, given against the input tone, are 0.5 dB higher
    check("gain of a tone 0.5 dB low", x["gain"], -0.5, 0.01)
    check("image at -80 dBc(input): level", x["image"], -79.5, 0.1)
    check("image + spur: SNR", x["snr"], -db(10 ** (-7.95) + 10 ** (-9.95)), 0.5)
    x = measure_tone(10 ** (-0.5 / 20) * ideal + spur_a * np.sin(2 * np.pi * 7123.4 * m / fs_out),
                     1000, fs_in, fs_out, amp, lo, hi)
    check("spur at -100 dBc(input): level", x["spur"], -99.5, 0.5)
    check("spur frequency (Hz)", x["spur_hz"], 7123.4, 1.0)
    x = measure_tone(ideal + amp * 1e-5, 1000, fs_in, fs_out, amp, lo, hi)
    check("DC of 1e-5 amplitude: level", x["spur"], db(1e-10 / 0.5), 0.1)
    # delay: an ideal band-limited impulse 3.3 frames late, rounded to 16 bits
    at = 40000
    y = np.rint(16384 * np.sinc(0.5 * (np.arange(2 * at + 4000) - 2 * at - 3.3)))
    check("impulse 3.3 frames late: delay", impulse_delay(y, at, fs_in, fs_out), 3.3, 0.01)
    y = np.rint(16384 * np.sinc(1.0 * (np.arange(50000) - 44100 / 48000 * 24000 + 1.75)))
    check("48->44.1k impulse 1.75 early: delay", impulse_delay(y, 24000, 48000, 44100), -1.75, 0.01)
    delayed = amp * np.sin(2 * np.pi * 1000 * (m - 2.5 - 88.2) / fs_out)
    a, b, _ = fit_sine(delayed, 1000, fs_out, lo, hi)
    check("tone 90.7 frames late: delay from phase", tone_delay(a, b, 1000, fs_out, 90.0), 90.7, 1e-6)
    # music: the exact signal at the output rate, delayed 2.5 frames, rounded to 16 bits
    music = Music(20000.0, fs_in, int(seconds * fs_in), 16)
    y = np.rint(music.eval(fs_out, n, 2.5))
    ref = music.eval(fs_out, hi - lo, 2.5, lo)
    check("rounded music: SNR", music_snr(y, music, fs_out, 2.5, lo, hi),
          db(np.mean(ref * ref) / (1 / 12)), 0.5)
    # the file round trip
    for bits in (16, 24):
        lim = 1 << (bits - 1)
        v = rng.integers(-lim, lim, (1000, 2))
        v[0], v[1] = [-lim, lim - 1], [0, -1]
        path = os.path.join(args.work, f"selftest_{bits}.wav")
        write_wav(path, 48000, bits, v)
        rate, rbits, back = read_wav(path)
        os.remove(path)
        ok = rate == 48000 and rbits == bits and np.array_equal(back, v.astype(np.float64))
        print(f"{'ok  ' if ok else 'FAIL'} {bits}-bit WAV write and read back")
        if not ok:
            failures.append(f"wav {bits}")
    print(f"{len(failures)} failed" if failures else "all measures as expected")
    return 1 if failures else 0


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tavo", default="build/src/tavo-convert", help="the tavo-convert binary")
    p.add_argument("--work", help="folder for the temporary files (made and removed by the caller)")
    p.add_argument("--seconds", type=float, default=4.0, help="length of every input (default 4)")
    p.add_argument("--self-test", action="store_true", help="check the measures themselves")
    args = p.parse_args()
    if not args.work:
        p.error("--work DIR is required (bench/quality.sh gives one)")
    if args.self_test:
        return self_test(args)
    main_table(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
