// SincResampler: changes the sampling rate of a stream of one or two channels by any ratio, with
// a low-pass FIR over the input and a sinc sum per output instant (or, in the precision mode, one
// Kaiser-windowed sinc kernel that does both).
//
// The precision mode is one stage here (SincStagesStream puts an FFT 2x stage before a short one
// of these going up): each output instant is one sum of 2 half_width() input frames
// with the kernel's weights at that instant's phase. Where the ratio in lowest terms p/q has few
// enough phases (q rows, 16 MiB at most: 44.1 <-> 48 kHz has 160 and 147, 44.1 <-> 96 kHz 320
// and 147) the rows are made once and a sum reads its row; else the weights come from a fine
// table. A sum is eight lanes of products added in a fixed order (sinc_kernels), whatever the
// machine's vector width: one AVX-512 register, two AVX2 ones or four of the baseline, the same
// doubles in each. Stereo sums take whole 64-byte lines (the half width is made even for them,
// the extra frames weighing 0), six instants of one phase at a time sharing each weight load.
// The error is the kernel's alone: its pass-band ripple and stop band at precise_atten_db
// (125 dB for 16-bit outputs, 170 dB for wider ones), the weights of each phase scaled to a sum
// of 1, and the rounding of the sums (about 1e-16 of full scale, far below either).
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dsp/Kaiser.h"
#include "dsp/LineBuffer.h"
#include "dsp/MinPhaseKernel.h"
#include "dsp/RunLog.h"

namespace tavo {

namespace sinc_kernels {
struct FusedSums;
}

class WorkerPool;

/// Contract of process / finish:
/// - Buffers: the caller owns the input and the output frame arrays (frame = `channels` doubles,
///   interleaved, in 16-bit-step units; nothing is rescaled). They must not overlap. The object
///   owns its filter, its weight tables and the frames it carries between calls, all made in the
///   constructor (longer ones by set_pool); a call allocates nothing of its own.
/// - Delay: none. Output frame v is the instant t = v x in_rate / out_rate of the input (in
///   input frames, frame 0 at t = 0): the low-pass's delay of half_taps() frames is taken out, the
///   stream being zero outside the input. A minimum-phase low-pass has no delay to take out; it is
///   shifted by the same half_taps(), so its response peaks half_taps() - 1 frames early (the stored
///   and the converted filters alike, as this converter has always aligned them). The precision
///   mode's kernel is symmetric about the instant; its minimum-phase kernel starts at the instant
///   (causal: the sum takes the frames up to the instant and a few after it, window_shift()).
/// - Length: finish() ends the stream; once finish_due() is false (after one finish call, or a
///   few where the frames still due are more than kCallFrames) exactly output_frames_for(n) =
///   round(n x out_rate / in_rate) frames (halves up) have come out for n input frames, every one
///   of them an instant before frame n. The sums of the last instants are cut at the stream's last
///   frame, as the first ones are cut at frame 0 (the stream is zero outside the input).
/// - Frames written: process(in, frames, out) writes at most max_output(frames); each finish call
///   at most max_finish(). Frames come out as soon as the sum of their instant has all its input,
///   in whole tiles of six or twelve periods of instants where the weights are rows per phase (the rest
///   waits for the next call), so a call's output lags its input by about half_width() +
///   half_taps() input frames and at most one tile.
/// - Memory: the filter, the weight tables, the frames carried and the threads' scratch take at
///   most kTablesBudget bytes, and a call of at most max_call_frames() input frames, like each
///   finish call, writes at most kCallFrames output frames (32 MiB of stereo doubles): 256 MiB
///   together, whatever the ratio. The constructor refuses a set-up that needs more (naming the
///   rates), and a ratio whose single input frame makes more than kMaxUpRatio output frames; with
///   more threads than the budget has room for, set_pool keeps the work on the caller's thread.
/// - Buffers are never written past: a call that would (a fault of this class's sizing, not of the
///   input) stops before it and returns -1; the stream is then not to be used further.
/// - Scaling: none; the low-pass and the kernels have a gain of 1 at 0 Hz (within the design's
///   ripple; the precision mode scales the weights of each phase to a sum of 1).
/// - Values do not depend on how the stream is cut into calls: whole-stream and chunk-by-chunk
///   feeding give identical doubles.
/// - Threads: with a pool (set_pool) a call shares the low-pass over its new frames and ranges of
///   its output instants among the pool's threads; every value is computed with the same
///   operations as on one thread, so the output is the same, bit for bit, for every thread count.
/// One object carries one stream; its calls come from one thread at a time.
class SincResampler {
 public:
  /// The low-pass applied to the input before the sum.
  enum class LowPass {
    None,
    Linear,            ///< the Kaiser design of TWINDOWS_class
    MinPhaseFft,       ///< that design made minimum phase by TCDFT_HIBERT (linear kept if it fails)
    MinPhaseTable100,  ///< the stored 100 dB minimum-phase filter (259 taps)
    MinPhaseTable110,  ///< the stored 110 dB minimum-phase filter (287 taps)
  };

  struct Setup {
    long long in_rate = 0;   ///< Hz, > 0
    long long out_rate = 0;  ///< Hz, > 0
    int channels = 1;        ///< doubles per frame: 1 or 2
    /// nstep0: input frames on each side of an instant that the sum takes, >= 1.
    int half_width = 0;

    LowPass lowpass = LowPass::None;
    float atten_db = 100.0F;    ///< stop-band attenuation of the design, dB
    float trans_width = 0.1F;   ///< transition width of the design, fraction of Nyquist
    float cutoff_scale = 1.0F;  ///< cut-off factor of the design (out/in rate when going down)

    /// Weights of the sum, the first that applies:
    /// 1. fixed-ratio tables (out_rate = table_ratio x in_rate, table_ratio 2 or 4): the sinc at
    ///    the offsets 1/4, 1/2, 3/4, each 2 table_n + 2 values laid out as sinc(q - i) at [i]
    ///    and sinc(q + i) at [table_n + i]; used when half_width <= table_n;
    int table_ratio = 0;
    int table_n = 0;
    std::span<const double> frac_tables[3];
    /// 2. the sine table: sin(k pi / sin_table_size) at [k], k = 0 .. sin_table_size; each weight
    ///    rounded to its nearest entry (sinc_from_table);
    std::span<const double> sin_table;
    int sin_table_size = 0;
    /// 3. otherwise one row of weights per phase of the ratio p/q in lowest terms, when q rows
    ///    fit (at most 16 MiB); 4. else std::sin per instant.

    /// Precision mode: in place of the low-pass and the plain sinc, one Kaiser-windowed sinc
    /// kernel per instant that is the low-pass and the interpolator at once. Its pass band keeps
    /// 20 kHz at 44.1 kHz (lower rate x 20000 / 44100), its stop band starts at the lower rate's
    /// Nyquist frequency (with LowPass::None the band edge is that Nyquist frequency itself:
    /// interpolation only), at precise_atten_db; its width follows from the two (Kaiser's
    /// formulas) and sets half_width. Each phase's weights sum to 1. The weights are rows per
    /// phase as in 3 when they fit, else a table of up to 4096 steps per frame (at most 16 MiB,
    /// but never fewer than 64 steps: a longer kernel's table takes more, within the budget),
    /// linearly interpolated.
    /// half_width, the tables, the sine table and the kind of low-pass are not used.
    bool precise = false;
    double precise_atten_db = 125.0;
    /// Precision mode: the kernel's pass band and stop band edges in Hz, in place of those
    /// above, when precise_stop_hz is positive (pass < stop). A stage after a 2x low-pass stage
    /// takes a wide band: its input is empty between that stage's stop band and its images.
    double precise_pass_hz = 0.0;
    double precise_stop_hz = 0.0;
    /// Precision mode: the kernel made minimum phase (MinPhaseKernel), its magnitude the linear
    /// kernel's, pass band and stop band alike. Aligned as a causal filter: the response to an
    /// input frame starts at that frame's own instant and peaks peak_delay() input frames later
    /// (a few frames, the rise that its steep band edge takes); nothing of it comes earlier than
    /// the interpolation's reach, far below the stop band. So the output plays nothing early and
    /// loses nothing at the start; its length is the linear kernel's.
    bool precise_min_phase = false;

    /// Worker number for the design's log lines.
    int worker = 1;
  };

  /// The memory budget (see the contract): tables and buffers, in bytes; the output frames of one
  /// call; the output frames one input frame may make; the highest rate, Hz.
  static constexpr long long kTablesBudget = 224LL << 20;
  static constexpr long long kCallFrames = 1LL << 21;
  static constexpr long long kMaxUpRatio = 1LL << 20;
  static constexpr long long kMaxRate = 0x7FFFFFFF;

  /// Why the converter cannot take in_rate to out_rate whatever the rest of the set-up (positive
  /// rates up to kMaxRate, at most kMaxUpRatio output frames per input frame), naming both;
  /// empty when it can.
  static std::string rates_refusal(long long in_rate, long long out_rate);

  /// Designs the low-pass (its lines go to log) and builds the weights. Throws
  /// std::invalid_argument (its what() says why) for rates, channels or a half width it cannot
  /// use, a low-pass that cannot be designed, a missing sine table, or a set-up whose tables and
  /// buffers need more than kTablesBudget (checked before any of them is made);
  /// std::bad_alloc when the buffers do not fit.
  SincResampler(const Setup& setup, const RunLog& log = {});
  SincResampler(const SincResampler&) = delete;
  SincResampler& operator=(const SincResampler&) = delete;

  /// Frames a stream of n input frames gives.
  long long output_frames_for(long long n) const;
  /// The most frames one process call of `frames` input frames writes.
  long long max_output(long long frames) const;
  /// The most frames the next finish call writes (at most kCallFrames).
  long long max_finish() const;
  /// The most input frames a call may take for its output to stay within kCallFrames (at least 1).
  long long max_call_frames() const;
  /// Bytes of the tables and buffers the converter holds now (at most kTablesBudget).
  long long buffer_bytes() const;

  /// Told of output frames [at, at + count) of the current call as they are written to `out`
  /// (final from then on): with a pool several at once on the threads that made them, in any
  /// order, covering the call's output exactly once.
  using Made = std::function<void(long long at, long long count)>;
  /// Takes `frames` input frames; writes the output frames that are complete, telling `made` of
  /// each run as it is written (none: nobody is told). Returns their count (-1: see the contract).
  long long process(const double* in, long long frames, double* out, const Made* made = nullptr);
  /// Where the converter keeps its stream, room for the next `frames` input frames: a process
  /// call that takes them from there (at most `frames` of them) uses them in place, with no copy.
  /// nullptr where they would not stay as they are (a low-pass filters them, a call of that many
  /// frames goes in pieces, or frames are skipped): the caller then gives them from its own
  /// buffer. Valid until the next call of process or finish.
  double* room(long long frames);
  /// The calls from now on share their work among the pool's threads (nullptr: the caller's
  /// thread only), and take longer pieces of input at a time so that each thread has enough of
  /// it. The pool must outlive the calls; it is not owned. Allocates the threads' scratch and
  /// the longer buffers (std::bad_alloc when they do not fit).
  void set_pool(WorkerPool* pool);
  /// Ends the stream: writes the frames still due, at most max_finish() of them; while
  /// finish_due() the next call writes more. Returns their count (-1: see the contract).
  /// Afterwards the object takes no more input (process returns 0).
  long long finish(double* out, const Made* made = nullptr);
  /// After finish: frames are still due, for another finish call.
  bool finish_due() const { return finished_ && frames_out() < output_frames_for(n_raw_); }

  int channels() const { return nch_; }
  int half_width() const { return nstep0_; }
  /// Frames the sum's window lies before the instant's frame: the sum of instant t takes the
  /// frames floor(t) - window_shift() - half_width() + 1 .. floor(t) - window_shift() +
  /// half_width(). 0 but with the precision mode's minimum-phase kernel.
  int window_shift() const { return static_cast<int>(shift_); }
  /// Precision mode, minimum phase: input frames from the start of the response to its peak
  /// (0 otherwise).
  double peak_delay() const;
  /// The low-pass applied (empty without one).
  const std::vector<double>& lowpass_taps() const { return taps_; }
  /// Taps the low-pass's alignment shifts by: taps / 2, 0 without a low-pass.
  int half_taps() const { return nfir_half_; }
  long long frames_in() const { return n_raw_; }
  long long frames_out() const { return v1_ - (pending_ ? 1 : 0); }
  /// Input frames the sum has taken after finish (the input's length).
  long long stream_frames() const { return n_filt_; }

  /// sin(x) / x with sin taken from `table` (sin(k pi / size) at [k]) at the entry nearest to |x|,
  /// unfolded by the parity of the half period; 1 at the entry 0.
  static double sinc_from_table(double x, std::span<const double> table, int size);

 private:
  enum class Weights { FixedRatio, SineTable, PhaseRows, Direct, Interpolated };

  /// Taps of the low-pass the set-up asks for (0 without one), and of its design before a stored
  /// table replaces it; throws std::invalid_argument when it cannot be designed.
  static long long planned_taps(const Setup& s, long long* designed);
  /// Chooses the weights and the sizes of their tables (period_, six_stride_, fine_steps_,
  /// scratch_len_, table_doubles_, out_unit_), making none of them.
  void plan_weights(const Setup& s);
  /// Whether the rows per phase fit (period_ and period_frames_ set when they do).
  bool plan_phase_rows();
  /// Periods between the six instants of a paired sum (the stereo tables of build_paired_rows),
  /// 0 when those tables are not made.
  long long paired_periods() const;
  /// Bytes of the tables and buffers planned, for pieces of `piece` input frames and the scratch
  /// of `threads` threads.
  long long bytes_for(long long piece, int threads) const;
  void design_lowpass(const Setup& s, const RunLog& log);
  void build_fixed_ratio(const Setup& s);
  void build_phase_rows();
  /// Stereo phase rows: the paired tables of the aligned sums, when they fit.
  void build_paired_rows();
  void build_fine_table();
  /// The windowed kernel of the precision mode at tau input frames from the instant.
  double kernel(double tau) const;
  /// The precision mode's kernel the weights are made of, tau = t - i for frame i: the windowed
  /// kernel, or its minimum-phase counterpart.
  double kernel_at(double tau) const { return min_phase_ ? (*min_phase_)(tau) : kernel(tau); }
  void design_precise(const Setup& s, const RunLog& log);
  /// The minimum-phase kernel planned by design_precise (made after the budget is checked).
  void build_min_phase(const Setup& s, const RunLog& log);
  /// raw_ and xs_ for pieces of `piece` input frames (never shorter than they are).
  void size_buffers(long long piece);
  /// At most piece_ input frames.
  long long process_piece(const double* in, long long frames, double* out);
  /// Filters the raw frames that have their whole window into the stream; false (nothing done)
  /// when they would not fit the stream's buffer.
  bool filter_ready(long long raw_end);
  /// Where the next instant's whole sum is in but the input so far does not reach it (a step of
  /// many frames: the stream's end may still round it off), makes it now and keeps it back, so
  /// that the frames from its sum to the next instant's need not stay.
  void hold_next(long long v_cap);
  /// The end of the instants from v1_ on whose whole sum is in the stream, at most v_cap.
  long long whole_end(long long v_cap) const;
  /// Instants [v1_, v_end) into out (hi_limit: the last stream frame the sums may take).
  long long produce(long long v_end, long long hi_limit, double* out);
  /// Instants [a, b) into out, which holds instant a first; scratch: the thread's own.
  void produce_range(long long a, long long b, long long hi_limit, double* out, double* scratch) const;
  void compute(long long v, long long hi_limit, double* s, double* scratch) const;
  /// Phase rows: instants per tile, six sums' worth of periods. The frames of a tile stay in
  /// cache while each row is read once per tile; the six instants of one phase that one sum
  /// takes share the row (six_stride_ periods apart).
  static constexpr long long kTileCap = 65536;
  long long tile_length() const { return std::min(6 * six_stride_ * period_, kTileCap); }
  void compute_row(long long v, long long m, long long hi_limit, double* s) const;
  /// Drops the frames no instant from v1_ on needs.
  void compact();
  /// The frame the sum of instant v is laid about: the last frame at or before it, less the
  /// window's shift.
  long long m_of(long long v) const { return v * freq_ / freq2_ - shift_; }
  const double* x(long long i) const { return xs_.data() + (i - base0_) * nch_; }
  /// Stereo: frames from the last 64-byte boundary to stream frame i (xs_ starts on a cache line).
  int line_shift(long long i) const { return static_cast<int>((i - base0_) & (kPairedShifts - 1)); }

  long long freq_ = 1, freq2_ = 1;
  int nch_ = 1;
  int nstep0_ = 1;
  double step_ = 1.0;  ///< input frames per output frame
  Weights weights_ = Weights::Direct;

  std::vector<double> taps_;
  LineBuffer taps4_;  ///< each of taps_ four times, one vector a tap for the low-pass kernel
  int nfir_half_ = 0;

  long long table_ratio_ = 0;
  std::vector<double> phase_w_[4];  ///< fixed ratio: weights of phase k over m-nstep0+1 .. m+nstep0-1
  std::vector<double> sin_table_;
  int sin_table_size_ = 0;
  long long period_ = 0;  ///< phase rows: q
  /// q rows of 2 nstep0 + 1 weights over m-nstep0 .. m+nstep0, one per frame
  std::vector<double> phase_rows_;
  long long period_frames_ = 0;  ///< phase rows: p, the input frames of one period
  long long six_stride_ = 1;     ///< periods between the six instants of one sum
  /// Stereo phase rows with an even nstep0: for each phase the weights of the frames from
  /// m - nstep0 + 1 - k (paired_[k], the k frames before the instant's own weighing 0), one per
  /// frame, nstep0 / 2 + 1 groups of four frames a row (the rest 0); empty when not made.
  static constexpr int kPairedShifts = 4;
  LineBuffer paired_[kPairedShifts];
  int paired_pad_ = 0;  ///< weights 0 before and after each paired row (pair_row's pad)
  /// Precision mode: the sums with fused multiply-adds (dsp/SincFused.h); else none.
  const sinc_kernels::FusedSums* fused_ = nullptr;
  std::size_t scratch_len_ = 0;  ///< sine table, interpolated: doubles of one instant's weights
  std::vector<double> scratch_;  ///< scratch_len_ doubles per thread
  bool whole_on_frame_ = true;   ///< an instant on a frame takes that frame alone
  // Precision mode: h(tau) = c sinc(c tau) I0(beta sqrt(1 - (tau / win)^2)) / I0(beta).
  double cut_ = 1.0;  ///< c: the band edge as a fraction of the input's Nyquist frequency
  double win_ = 1.0;  ///< half length of the window, input frames
  /// The taper: beta for the attenuation, the 40-term I0.
  kaiser::Window window_{0.0, kaiser::bessel_i0};
  /// Precision mode, minimum phase: the kernel, and the grid (samples per input frame) and
  /// half length (grid samples) of the linear kernel it is made of.
  std::unique_ptr<MinPhaseKernel> min_phase_;
  double mp_rate_ = 0.0;
  long long mp_half_ = 0;
  long long shift_ = 0;  ///< see window_shift()
  long long fine_steps_ = 0;  ///< interpolated: steps per input frame of fine_
  std::vector<double> fine_;  ///< interpolated: fine_steps_ + 1 rows of 2 nstep0 + 1 weights

  WorkerPool* pool_ = nullptr;
  // The current call's output and whom to tell of its runs (see Made).
  double* call_out_ = nullptr;
  const Made* made_ = nullptr;
  /// Tells made_ of `count` frames written at `at` (in the current call's output).
  void tell(const double* at, long long count) const {
    if (made_ != nullptr && count > 0) (*made_)((at - call_out_) / nch_, count);
  }
  /// n doubles from `from` to `to`, shared among the pool's threads when they are many.
  void copy_shared(const double* from, long long n, double* to) const;
  long long piece_ = 0;  ///< input frames a piece of a call takes at most; the buffers fit it
  /// Instants a call's output is rounded down to (from the stream's start): a tile where its
  /// frames are few (kPiece / 4 at most), else 1.
  long long out_unit_ = 1;

  // Raw input frames from raw_base_ on (indices below 0 are zeros), enough for the low-pass.
  LineBuffer raw_;
  /// Stereo with a low-pass: the raw frames again, one frame later in memory (its first frame
  /// unused), so that the low-pass's odd taps find on a 32-byte boundary the frames its even taps
  /// find off one in raw_; empty otherwise.
  LineBuffer raw_shifted_;
  /// f(address of frame raw_base_) for raw_ and for raw_shifted_ when it is kept: every change
  /// to the raw frames is made to both copies alike.
  template <class F>
  void each_raw(F f) {
    f(raw_.data());
    if (!raw_shifted_.empty()) f(raw_shifted_.data() + nch_);
  }
  long long raw_base_ = 0;
  long long n_raw_ = 0;  ///< input frames taken
  // Low-passed stream frames from base0_ on (below 0: zeros); frames below base0_ that arrive
  // are not needed.
  LineBuffer xs_;
  long long base0_ = 0;
  long long n_filt_ = 0;  ///< stream frames made
  long long v1_ = 0;      ///< instants made (the last one held back when pending_)
  bool finished_ = false;
  /// Instant v1_ - 1 is made but not written: the input so far does not reach it (hold_next).
  bool pending_ = false;
  double pending_frame_[2] = {0.0, 0.0};
  long long planned_taps_ = 0;   ///< taps_.size() once designed
  long long designed_taps_ = 0;  ///< taps of the design the low-pass starts from
  long long table_doubles_ = 0;  ///< doubles of the weight tables planned
};

}  // namespace tavo
