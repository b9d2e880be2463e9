// FFT overlap-add engine: Kaiser-window low-pass design and block convolution with four
// polyphase outputs (4x up-sampling) or one filtered output (same rate).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "dsp/LineBuffer.h"
#include "dsp/RunLog.h"

namespace tavo {

class WorkerPool;

/// What the block transforms read (see TFFT4_class_transforms.cpp): the sizes and, for each
/// form of the passes, their twiddles and the filter spectra.
struct Fft4Tables {
  int n, bits, hop, phase_start, n_phase;
  double w3r, w3i;                    ///< w_table[n / 4]
  const double *fwd, *inv;            ///< the passes' twiddles, 8 doubles a vector
  const double *fwd_wide, *inv_wide;  ///< the same, 16 doubles a vector (t1, t2)
  const double* phase[4];             ///< filter spectra, as forward() leaves a spectrum
  const double* phase_wide[4];        ///< the same, 16 doubles a block of four points
};

/// Filters a mono or stereo stream of doubles block by block with FFT convolution.
///
/// Modes (`mode0`):
///   0  4x, truncated sinc kernels at delays 1/4, 2/4, 3/4; phase 0 is a delayed copy.
///   1  4x, zero insertion + linear-phase FIR at the output rate (polyphase split), gain
///      `gain_hosei1`; output lags the input by `com_order2` output frames.
///   2  as 1 with the cut-off fixed at pi/4; phase 0 is a delayed copy.
///   3  4x, sinc kernels of mode 0 convolved with the designed low-pass (input rate).
///   4  same rate, the designed low-pass alone.
///
/// Contract:
///  - The engine owns every buffer it uses (filters, spectra, work blocks, tail); all are sized in
///    the constructor and in set_pool, and nothing is allocated per call. The caller owns `in`
///    and `out`, which must not overlap.
///  - A call of f_fft_overlap_add over `blocks` blocks reads `blocks` * `hop` new frames
///    (get_hop(): len0_half, or 3 len0 / 4 in precise mode 3; the first call of a stream reads
///    `nstep_default0` - 1 frames more, the pre-load) and writes exactly `blocks` * `n_phase` *
///    `hop` frames to `out`: output frame m * n_phase + p is frame m of phase p. A block's
///    output depends only on its own input frames and the len0 - hop before them, so a stream
///    cut into calls of any block counts gives the same output, bit for bit.
///  - Threads: with a pool (set_pool) the blocks of a call are filtered on the pool's threads,
///    each with exactly the arithmetic of the one-thread path: the output is the same, bit for
///    bit, for every thread count. The calls themselves come from one thread at a time.
///  - Delay: none in modes 0, 2, 3, 4: output frame m (all phases) lines up with input frame m,
///    phase p being the signal at time m + p/4 (the pre-load absorbs the filters' centre tap at
///    index `nstep_default0` - 1). Mode 1 pre-loads nothing and lags by `com_order2` output
///    frames, which the caller drops.
///  - Scaling: the transforms never scale; 1/len0 is folded into the phase filters, so the
///    output is at the input's scale (times `gain_hosei1` in modes 1 and 2).
///  - Log: the design's four lines go to `log` with `worker`, from the constructor.
///  - Stereo is packed into one complex transform (left = real, right = imaginary), so it costs
///    no more than mono.
///  - Precise (`precise` true), mode 0: the sinc kernels are tapered by a Kaiser window over
///    their +-sinc_half frames (beta 13.4, about 130 dB), in place of the cut-off
///    sin(pi x)/(pi x); images of a 1 kHz tone fall from about -64 dBc to below -117 dBc. Same
///    lengths, delay and cost.
///  - Precise, mode 3: the four phases are the polyphase parts of one Kaiser-windowed low-pass
///    at the output rate, h(t) = sin(2 pi fcut t) / (pi t) at t = j + p/4 input frames, its
///    window as long as Kaiser's estimate for `atten` and `twidth` (fractions of the input rate)
///    asks; sinc_half is not used. `com_order2`, `com_order` and `lpf_coef` are then that filter's,
///    counted at the output rate. At 175 dB with the band kept to 0.4535 of the input rate and
///    stopped at 0.5: +-126 frames, pass band within 2e-9, images below -170 dBc. No delay, as in
///    the classic mode 3. Its taps reach a quarter block (len0 1024), so a block takes 768 new
///    frames, not 512, and keeps the last three quarters of its results. Modes 1, 2 and 4 are
///    unchanged.
///  - If construction could not build a usable engine (unknown mode, sinc_half < 1, a design or
///    allocation that cannot be made), is_ready() is false, get_len0_half() is 0 and
///    f_fft_overlap_add refuses with -1 without touching `out`.
class TFFT4_class {
 public:
  /// `sinc_half`: half length of the sinc kernels in input frames (modes 0 and 3).
  /// `fcut`, `twidth`: fractions of the rate at which the designed filter runs; `atten` in dB.
  /// `worker`: 2 sends the design lines to the second worker's log, any other value the first's.
  /// `log`: sink of the design lines (four lines in modes 1 to 4); may be empty.
  /// `precise`: tapered sinc kernels (mode 0), one low-pass at the output rate (mode 3).
  TFFT4_class(int sinc_half, float fcut, float atten, float twidth, int mode0, int worker, RunLog log = {},
              bool precise = false);
  TFFT4_class(const TFFT4_class&) = delete;
  TFFT4_class& operator=(const TFFT4_class&) = delete;

  /// `blocks` consecutive blocks. `nch` 1 = mono, anything else = interleaved stereo pairs.
  /// `first` < 0 starts a stream (discarding the tail of an earlier one); any other value
  /// continues it. Reads (`first` < 0 ? nstep_default0 - 1 : 0) + blocks * hop frames from
  /// `in`; the caller advances `in` by that many. Writes blocks * n_phase * hop frames to
  /// `out`. Returns 0; -1 when the engine is not ready, -2 when blocks < 1 (nothing read,
  /// written or changed either way).
  /// `done` (may be null): done(b) runs on the thread that filtered block b (0 .. blocks - 1)
  /// as soon as its output is complete, so that the caller can take the block's output on while
  /// it is at hand; with a pool, calls for different blocks run at once and in any order.
  using BlockDone = std::function<void(int block)>;
  int f_fft_overlap_add(const double* in, double* out, int nch, int first, int blocks = 1,
                        const BlockDone* done = nullptr);
  /// The same blocks, each filtered into a buffer of the thread that filters it and handed to
  /// take(b, frames) there at once: `frames` holds block b's n_phase * hop output frames
  /// (the layout of `out` above), valid until take returns. A block's output then stays in the
  /// cache of the core that made it until it is taken on; with a pool, calls for different
  /// blocks run at once and in any order. Reads and returns as above.
  using BlockOut = std::function<void(int block, const double* frames)>;
  int f_fft_overlap_add(const double* in, int nch, int first, int blocks, const BlockOut& take);

  /// The calls from now on share their blocks among the pool's threads (nullptr: the caller's
  /// thread only); sizes one set of block buffers per thread. The pool must outlive the calls;
  /// it is not owned.
  void set_pool(WorkerPool* pool);

  int get_nstep_default0() const { return nstep_default0; }  ///< centre tap index + 1, frames
  int get_len0_half() const { return len0_half; }            ///< half the FFT length, points
  int get_hop() const { return hop; }                        ///< new input frames per block
  int get_com_order2() const { return com_order2; }          ///< half order of the design, taps
  int get_com_order() const { return com_order; }            ///< taps of the design
  int get_len0() const { return len0; }                      ///< FFT length, points
  int get_n_phase() const { return n_phase; }                ///< output frames per input frame
  int get_phase_start() const { return phase_start; }        ///< 1: phase 0 is a delayed copy
  int get_phase_len() const { return phase_len; }            ///< modes 1, 2: taps per polyphase part
  double get_gain_hosei1() const { return gain_hosei1; }
  bool get_lpf_designed() const { return lpf_designed; }
  /// Designed taps 0 .. com_order - 1 (plus one spare entry); empty in mode 0.
  const std::vector<double>& get_lpf_coef() const { return lpf_coef; }
  bool is_ready() const { return ready; }
  bool is_precise() const { return precise; }

 private:
  /// Kaiser-window low-pass: fills com_order2, com_order, lpf_coef, gain_hosei1 and logs four
  /// lines. A half order below 1 is raised to 1. False (nothing logged) when the filter cannot
  /// be allocated, its half order is not finite or above 4194304 taps, or its window or gain
  /// correction is not finite (a cut-off of 0).
  bool design_lpf(float fcut, float atten, float twidth, int mode0);
  /// Precise mode 3's low-pass at the output rate, fcut and twidth fractions of the input rate:
  /// fills the same members (gain_hosei1 1) and logs the same four lines. False (nothing
  /// logged) for a cut-off outside (0, 0.5), a width that is not positive, a filter too long to
  /// allocate or a window that is not finite.
  bool design_phase_lpf(float fcut, float atten, float twidth);
  bool build(int sinc_half, float fcut, float atten, float twidth, int mode0);
  using Taps = std::array<std::vector<double>, 4>;  // real time-domain filters per phase
  void make_sinc_kernels(Taps& taps, int sinc_half) const;
  void convolve_kernels_with_lpf(Taps& taps, int sinc_half) const;
  void make_twiddles();
  void log_line(const std::string& line) const;

  // Complex arrays are stored in blocks of four points, four real parts then four imaginary
  // parts, on whole cache lines, so that one line holds four whole points and the butterflies
  // load whole vectors that never straddle two lines (a straddling load costs two; the inverse's
  // passes took half as long again on arrays 16 bytes off a line). Point j: real part at
  // slot(j), imaginary part at slot(j) + 4.
  static std::size_t slot(int j) { return static_cast<std::size_t>(j >> 2) * 8 + (j & 3); }

  /// The buffers one block is filtered in, len0 points each: one set per thread.
  struct Scratch {
    LineBuffer spectrum;  ///< the block, then its spectrum (bit-reversed)
    LineBuffer work;      ///< the products with the phase filters, inverse-transformed, len0 points each
    LineBuffer out;       ///< one block's output frames, for the calls that hand blocks over
  };
  Scratch make_scratch() const;

  /// One block into `out` (n_phase * hop frames): its len0 - hop old frames are `silence` frames
  /// of zeros, then the rest from `old_half`; its hop new frames from `new_half` (frames of two
  /// doubles in stereo, one in mono).
  void filter_block(const double* old_half, int silence, const double* new_half, double* out, bool stereo,
                    Scratch& s) const;
  /// Both forms of f_fft_overlap_add: blocks into `out` (then done), or into the thread's
  /// buffer (out null), handed to take.
  int run_blocks(const double* in, double* out, int nch, int first, int blocks, const BlockDone* done,
                 const BlockOut* take);

  // Transforms of len0 points in place, never scaled.
  // Natural order in, bit-reversed out (decimation in frequency); from 16 points on, each group
  // of sixteen points of the result is held transposed (see the transforms' file).
  void forward(double* data) const;
  // Inverses (decimation in time, bit-reversed in) of spectrum x phase_spectrum[p] for every
  // filtered phase p, each in its len0 points of `work`; only the last hop points of each
  // natural-order result are formed, written straight to phase p of `out`.
  void inverse_to_out(const double* spectrum, double* work, double* out, bool stereo) const;
  /// The tables of the transforms above.
  Fft4Tables transform_args() const;

  int com_order = 0;             ///< taps of the designed filter
  int com_order2 = 0;            ///< half order M of the designed filter, taps each side of the centre
  int phase_len = 0;             ///< modes 1, 2: taps per polyphase component
  double gain_hosei1 = 1.0;      ///< gain correction of the design (used in modes 1, 2)
  std::vector<double> lpf_coef;  ///< com_order + 1 entries, centre tap at com_order2
  bool lpf_designed = false;
  int phase_start = 1;  ///< first phase through the FFT filter
  int n_phase = 4;      ///< output phases: 4, or 1 in mode 4
  int len0 = 0;         ///< FFT length, a power of two
  int len0_half = 0;    ///< len0 / 2
  int hop = 0;          ///< new input frames per block = output frames per phase per block: len0_half, or
                        ///< precise mode 3 3 len0 / 4 (its taps within a quarter block)
  double inv_len0 = 0.0;
  int len0_bits = 0;       ///< log2(len0)
  int nstep_default0 = 1;  ///< centre tap index + 1; first block pre-loads this - 1 frames
  int worker = 1;
  bool ready = false;
  bool precise = false;  ///< tapered sinc kernels (mode 0), the output rate's low-pass (mode 3)
  RunLog log;

  std::vector<double> w_table;  ///< exp(-2 pi i t / len0), t < len0, (re, im) pairs
  // Twiddles of each two-stage pass in the order the passes run, four per vector.
  LineBuffer fwd_twiddles, inv_twiddles;
  // The same, and the filter spectra, for the passes that hold a block of four points in one
  // eight-double vector: each vector (re, im) as (re, re) and (-im, im), the inverse twiddles
  // (conjugated where they are used) as (re, re) and (im, -im).
  LineBuffer fwd_twiddles_wide, inv_twiddles_wide;
  std::array<LineBuffer, 4> phase_spectrum_wide;
  Scratch scratch;                     ///< the caller's thread's block buffers
  std::vector<Scratch> piece_scratch;  ///< one set per thread of the pool, by its index
  WorkerPool* pool = nullptr;          ///< shares a call's blocks among threads; not owned
  /// The last len0 - hop frames of the previous call's input, interleaved (mono: one double per
  /// frame).
  std::vector<double> tail_save;
  /// Filter spectra, bit-reversed, len0 points, laid out as forward() leaves a spectrum.
  std::array<LineBuffer, 4> phase_spectrum;
};

}  // namespace tavo
