#include "dsp/SincResampler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>

#include "dsp/MinPhaseTables.h"
#include "dsp/Pi.h"
#include "dsp/SincFused.h"
#include "dsp/SincKernels.h"
#include "dsp/TCDFT_HIBERT.h"
#include "dsp/TWINDOWS_class.h"
#include "platform/WorkerPool.h"

namespace tavo {

using namespace sinc_kernels;

namespace {

// Input frames a call takes at a time: the buffers are sized for it once. With a pool of more
// threads a piece is longer (kPiece for every thread), so that each has enough work and the
// rounds that share it out are few.
constexpr long long kPiece = 16384;
// Least work of a thread: instants of a range, doubles of the low-pass's output.
constexpr long long kMinInstants = 512;
// Least work of a thread in frames summed (instants x 2 nstep0), and the longest sum whose
// pieces grow with it: a short sum without a low-pass (the sum after a 2x stage, 16 frames) does
// so little per instant that the ranges and pieces made for the long kernels were mostly the
// threads' waking.
constexpr long long kMinSumFrames = 65536;
constexpr int kShortSum = 32;
constexpr long long kMinFirDoubles = 4096;
// Least doubles of a thread's share of a copy: below that the hand-over costs more than it saves.
constexpr long long kMinCopyDoubles = 32768;
// Pieces of work per thread and round: a thread that is held up leaves its later pieces to the
// others.
constexpr long long kPiecesPerThread = 3;
// Largest table of per-phase sinc weights, in doubles (16 MiB).
constexpr long long kPhaseRowsCap = 2LL * 1024 * 1024;
// Steps per input frame of the precision mode's interpolated table, at most; a long kernel (a
// large step down, whose kernel is as much smoother) gets fewer, so that the table stays within
// kPhaseRowsCap, but never fewer than kFineMin.
constexpr long long kFine = 4096;
constexpr long long kFineMin = 64;

}  // namespace

double SincResampler::sinc_from_table(double x, std::span<const double> table, int size) {
  // Nearest entry of the half-period table, unfolded by the parity of the half period.
  const double step = kPi / size;
  const double ax = std::fabs(x);
  const auto b = static_cast<long long>(ax / step + 0.5);
  if (b == 0) return 1.0;
  const long long q = b / size;
  const double v = table[static_cast<std::size_t>(b - q * size)] / (static_cast<double>(b) * step);
  return (q & 1) ? -v : v;
}

std::string SincResampler::rates_refusal(long long in_rate, long long out_rate) {
  const std::string rates = std::to_string(in_rate) + " Hz to " + std::to_string(out_rate) + " Hz";
  if (in_rate <= 0 || out_rate <= 0) return "the rates must be positive (" + rates + ")";
  if (in_rate > kMaxRate || out_rate > kMaxRate)
    return "the sinc converter cannot take " + rates + ": it takes rates up to " + std::to_string(kMaxRate) + " Hz";
  if (out_rate / in_rate > kMaxUpRatio || (out_rate / in_rate == kMaxUpRatio && out_rate % in_rate != 0))
    return "the sinc converter cannot take " + rates + ": it makes at most " + std::to_string(kMaxUpRatio) +
           " output frames of one input frame";
  return {};
}

SincResampler::SincResampler(const Setup& s, const RunLog& log) {
  if (s.in_rate <= 0 || s.out_rate <= 0) throw std::invalid_argument("the rates must be positive");
  if (s.channels != 1 && s.channels != 2) throw std::invalid_argument("one or two channels");
  if (s.half_width < 1 && !s.precise) throw std::invalid_argument("the sinc range must be at least 1");
  if (const std::string why = rates_refusal(s.in_rate, s.out_rate); !why.empty()) throw std::invalid_argument(why);
  freq_ = s.in_rate;
  freq2_ = s.out_rate;
  nch_ = s.channels;
  nstep0_ = s.half_width;
  step_ = static_cast<double>(freq_) / static_cast<double>(freq2_);

  // The sizes first, from the ratio and the design's parameters; the tables and buffers only
  // when they fit the budget.
  if (s.precise) {
    design_precise(s, log);
    // Its sums fused, their paired rows with a line of 0 on either side (twelve at a time).
    fused_ = &fused_sums();
    paired_pad_ = kPairedPad;
  }
  const bool sine_table = !s.sin_table.empty() || s.sin_table_size != 0;
  if (sine_table && (s.sin_table_size < 1 || s.sin_table.size() < static_cast<std::size_t>(s.sin_table_size) + 1))
    throw std::invalid_argument("the sine table is missing");
  planned_taps_ = s.precise ? 0 : planned_taps(s, &designed_taps_);
  plan_weights(s);
  // The design's own arrays come and go before the buffers: its window and taps, their copy and
  // the kernel's four-fold taps, and the minimum-phase transform's arrays (at most 2^20 points).
  long long design = 3 * designed_taps_ + 8 + 4 * planned_taps_;
  if (!s.precise && s.lowpass == LowPass::MinPhaseFft) design += 10 * std::min(freq_, 1LL << 20);
  if (s.precise && s.precise_min_phase) design += MinPhaseKernel::design_doubles(2 * mp_half_ + 1);
  const long long need = std::max(bytes_for(kPiece, 1), 8 * design);
  if (need > kTablesBudget) {
    const auto mib = [](long long bytes) { return std::to_string((bytes + (1LL << 20) - 1) >> 20) + " MiB"; };
    std::string what = s.precise ? "its kernel of " + std::to_string(2LL * nstep0_) + " frames per sum"
                                 : "its sums of " + std::to_string(2LL * nstep0_) + " frames";
    if (designed_taps_ > 0) what += ", its low-pass of " + std::to_string(designed_taps_) + " taps";
    throw std::invalid_argument("the sinc converter cannot take " + std::to_string(freq_) + " Hz to " +
                                std::to_string(freq2_) + " Hz within " + mib(kTablesBudget) + ": " + what +
                                ", its weights and buffers need " + mib(need));
  }

  if (!s.precise) design_lowpass(s, log);
  if (s.precise && s.precise_min_phase) build_min_phase(s, log);
  switch (weights_) {
    case Weights::FixedRatio: build_fixed_ratio(s); break;
    case Weights::SineTable:
      sin_table_.assign(s.sin_table.begin(), s.sin_table.end());
      sin_table_size_ = s.sin_table_size;
      break;
    case Weights::PhaseRows:
      // Without room for the rows the weights are made per instant, as they come.
      try {
        build_phase_rows();
      } catch (const std::bad_alloc&) {
        phase_rows_ = {};
        period_ = 0;
        weights_ = Weights::Direct;
      }
      if (weights_ == Weights::PhaseRows) {
        try {
          build_paired_rows();
        } catch (const std::bad_alloc&) {
          for (auto& table : paired_) table = {};
          six_stride_ = 1;
        }
      } else if (s.precise) {
        weights_ = Weights::Interpolated;
        scratch_len_ = static_cast<std::size_t>(2LL * nstep0_ + 1);
      }
      break;
    default: break;
  }
  if (weights_ == Weights::Interpolated) build_fine_table();

  // Calls that end on a tile leave no instant to the one-instant sum but at the stream's ends.
  out_unit_ = 1;
  if (weights_ == Weights::PhaseRows && tile_length() * freq_ / freq2_ + 2 <= kPiece / 4) out_unit_ = tile_length();
  scratch_.assign(scratch_len_, 0.0);
  raw_base_ = taps_.empty() ? 0 : nfir_half_ - static_cast<long long>(taps_.size()) + 1;
  size_buffers(kPiece);
  base0_ = -(static_cast<long long>(nstep0_) + 1);
}

long long SincResampler::planned_taps(const Setup& s, long long* designed) {
  *designed = 0;
  if (s.lowpass == LowPass::None) return 0;
  const int half = TWINDOWS_class::half_order_for(s.atten_db, s.trans_width);
  if (half < 0) throw std::invalid_argument("the low-pass filter cannot be designed");
  *designed = 2LL * half + 1;
  switch (s.lowpass) {
    case LowPass::MinPhaseTable110: return static_cast<long long>(minphase_taps_110db.size());
    case LowPass::MinPhaseTable100: return static_cast<long long>(minphase_taps_100db.size());
    default: return *designed;
  }
}

void SincResampler::plan_weights(const Setup& s) {
  const bool sine_table = !s.sin_table.empty() || s.sin_table_size != 0;
  bool tables = !s.precise && (s.table_ratio == 2 || s.table_ratio == 4) && freq2_ == s.table_ratio * freq_ &&
                nstep0_ <= s.table_n;
  for (const auto& t : s.frac_tables) tables = tables && static_cast<long long>(t.size()) >= 2LL * s.table_n + 2;
  const long long row = 2LL * nstep0_ + 1;
  // The precision mode's interpolated table, where the rows do not fit.
  if (s.precise) fine_steps_ = std::max(kFineMin, std::min(kFine, kPhaseRowsCap / row - 1));
  if (tables) {
    weights_ = Weights::FixedRatio;
    table_doubles_ = (s.table_ratio - 1) * (2LL * nstep0_ - 1) * nch_;
  } else if (sine_table && !s.precise) {
    weights_ = Weights::SineTable;
    scratch_len_ = static_cast<std::size_t>(row * nch_);
    table_doubles_ = static_cast<long long>(s.sin_table.size());
  } else if (plan_phase_rows()) {
    weights_ = Weights::PhaseRows;
    table_doubles_ = period_ * row;
    if (const long long periods = paired_periods(); periods > 0) {
      six_stride_ = periods;
      table_doubles_ += kPairedShifts * period_ * paired_row_doubles(nstep0_, paired_pad_);
    }
  } else if (s.precise) {
    weights_ = Weights::Interpolated;
    table_doubles_ = (fine_steps_ + 1) * row;
    scratch_len_ = static_cast<std::size_t>(row);
  } else {
    weights_ = Weights::Direct;
  }
  // As the constructor sets it once the tables are made.
  out_unit_ = 1;
  if (weights_ == Weights::PhaseRows && tile_length() * freq_ / freq2_ + 2 <= kPiece / 4) out_unit_ = tile_length();
}

long long SincResampler::bytes_for(long long piece, int threads) const {
  // As size_buffers, set_pool, design_lowpass and the builders make them.
  const long long nfir = planned_taps_;
  const long long raw = (nfir + piece + nfir / 2 + 1) * nch_;
  const long long raw_copies = nch_ == 2 && nfir > 0 ? 2 * raw + nch_ : raw;
  const long long held = out_unit_ > 1 ? out_unit_ * freq_ / freq2_ + 2 : 0;
  const long long xs = (2LL * nstep0_ + 8 + held + piece + nfir) * nch_;
  const long long doubles =
      5 * nfir + raw_copies + xs + table_doubles_ + static_cast<long long>(scratch_len_) * std::max(threads, 1);
  return 8 * doubles;
}

long long SincResampler::buffer_bytes() const {
  std::size_t doubles = taps_.size() + taps4_.size() + sin_table_.size() + phase_rows_.size() + scratch_.size() +
                        fine_.size() + raw_.size() + raw_shifted_.size() + xs_.size();
  for (const auto& table : paired_) doubles += table.size();
  for (const auto& pw : phase_w_) doubles += pw.size();
  return static_cast<long long>(8 * doubles);
}

void SincResampler::size_buffers(long long piece) {
  // Longer only: the frames carried keep their places.
  if (piece <= piece_) return;
  const long long nfir = static_cast<long long>(taps_.size());
  raw_.resize(static_cast<std::size_t>((nfir + piece + nfir_half_ + 1) * nch_), 0.0);
  if (nch_ == 2 && nfir > 0) raw_shifted_.resize(raw_.size() + nch_, 0.0);
  // The stream from m(v1) - nstep0 - 1 on: at most 2 nstep0 + 3 frames carried and the frames of
  // the instants held back (fewer than out_unit_), a piece and the low-pass's last frames.
  const long long held = out_unit_ > 1 ? out_unit_ * freq_ / freq2_ + 2 : 0;
  xs_.resize(static_cast<std::size_t>((2LL * nstep0_ + 8 + held + piece + nfir) * nch_), 0.0);
  piece_ = piece;
}

void SincResampler::set_pool(WorkerPool* pool) {
  int threads = pool ? pool->threads() : 1;
  long long piece = kPiece * threads;
  if (threads > 1 && taps_.empty() && nstep0_ < kShortSum) piece *= kShortSum / nstep0_;
  // The threads' scratch and longer pieces within the budget, else pieces half as long, else
  // the caller's thread alone (the same values).
  if (threads > 1 && bytes_for(std::max(piece, piece_), threads) > kTablesBudget) piece = kPiece * ((threads + 1) / 2);
  if (threads > 1 && bytes_for(std::max(piece, piece_), threads) > kTablesBudget) {
    threads = 1;
    piece = kPiece;
  }
  size_buffers(piece);
  scratch_.resize(scratch_len_ * static_cast<std::size_t>(threads), 0.0);
  pool_ = threads > 1 ? pool : nullptr;
}

void SincResampler::design_lowpass(const Setup& s, const RunLog& log) {
  if (s.lowpass == LowPass::None) return;
  TWINDOWS_class design(log);
  const int nfir = design.design_lpf(s.atten_db, s.trans_width, s.cutoff_scale);
  if (nfir <= 0) throw std::invalid_argument("the low-pass filter cannot be designed");
  const std::span<const double> designed = design.taps();
  taps_.assign(designed.begin(), designed.end());
  auto say = [&](const char* line) {
    if (log) log(s.worker == 2 ? 2 : 1, line);
  };
  switch (s.lowpass) {
    case LowPass::MinPhaseFft: {
      TCDFT_HIBERT hilbert;
      if (hilbert.min_phase(static_cast<int>(std::min<long long>(freq_, INT_MAX)), taps_) &&
          hilbert.copy_result(taps_)) {
        say("LPF change to approximately min phase FIR by FFT");
      } else {
        say("min phase conversion failed: linear phase FIR kept");
      }
      break;
    }
    case LowPass::MinPhaseTable110:
      say("LPF change to min phase FIR 110dB table data");
      taps_.assign(minphase_taps_110db.begin(), minphase_taps_110db.end());
      taps_.shrink_to_fit();  // the design's length is not kept
      break;
    case LowPass::MinPhaseTable100:
      say("LPF change to  min phase FIR 100dB table data");
      taps_.assign(minphase_taps_100db.begin(), minphase_taps_100db.end());
      taps_.shrink_to_fit();
      break;
    default: break;
  }
  nfir_half_ = static_cast<int>(taps_.size() / 2);
  taps4_.assign(4 * taps_.size(), 0.0);
  for (std::size_t p = 0; p < taps_.size(); ++p)
    std::fill_n(taps4_.begin() + static_cast<std::ptrdiff_t>(4 * p), 4, taps_[p]);
}

double SincResampler::kernel(double tau) const {
  const double r = tau / win_;
  if (!(r > -1.0 && r < 1.0)) return 0.0;
  const double a = kPi * cut_ * tau;
  const double sinc = a == 0.0 ? 1.0 : std::sin(a) / a;
  return cut_ * sinc * window_.unscaled(r) / window_.i0_beta();
}

void SincResampler::design_precise(const Setup& s, const RunLog& log) {
  const double lower = static_cast<double>(std::min(freq_, freq2_));
  const double nyquist = lower / 2.0;
  const bool own_band = s.precise_stop_hz > 0.0;
  if (own_band && !(s.precise_pass_hz > 0.0 && s.precise_pass_hz < s.precise_stop_hz))
    throw std::invalid_argument("the precise pass band must lie below its stop band");
  const double pass = own_band ? s.precise_pass_hz : lower * 20000.0 / 44100.0;
  const double stop = own_band ? s.precise_stop_hz : s.lowpass == LowPass::None ? 2.0 * nyquist - pass : nyquist;
  const double edge = (pass + stop) / 2.0;  // half amplitude
  const double atten = s.precise_atten_db;
  if (!(atten > 50.0 && atten < 300.0)) throw std::invalid_argument("the precise attenuation must lie above 50 dB");
  // Kaiser: beta for the attenuation, and the length for the width in cycles per input frame,
  // halved for the window's half length in input frames.
  window_ = kaiser::Window(kaiser::beta(atten), kaiser::bessel_i0);
  const double width = (stop - pass) / static_cast<double>(freq_);  // cycles per input frame
  win_ = kaiser::length(atten, width) / 2.0;
  cut_ = std::min(1.0, 2.0 * edge / static_cast<double>(freq_));
  // Every frame within the window falls in the 2 nstep0 frames m - nstep0 + 1 .. m + nstep0.
  if (!(win_ < 1e6))
    throw std::invalid_argument("the sinc converter cannot take " + std::to_string(freq_) + " Hz to " +
                                std::to_string(freq2_) +
                                " Hz in the precision mode: its kernel would be more than 2000000 frames long");
  // (ceil(win) frames a side already hold every frame less than win from an instant; a kernel of
  // its own band, the short sum after a 2x stage, takes no more than those, the others keep the
  // frame more they have always had.)
  nstep0_ = static_cast<int>(std::ceil(win_)) + (own_band ? 0 : 1);
  // An even half width: a stereo sum is then whole lines of four frames, the aligned sums'
  // (paired_periods), and the extra frame at each end weighs 0.
  nstep0_ += nstep0_ % 2;
  whole_on_frame_ = false;
  if (s.precise_min_phase) {
    // The minimum-phase kernel is made of the windowed kernel sampled at sixteen samples per
    // cycle of the stop band's edge (MinPhaseKernel's grid takes eight or more: with sixteen the
    // cepstrum sees more of the stop band, and what the interpolation reaches before the
    // response's start stays some 120 dB below its peak, not 100); it keeps the windowed
    // kernel's length, from its start at tau = 0 on.
    // The sum's window of 2 nstep0 frames is moved back by shift_ to cover it: the instant's
    // frame lies near the window's end, not in its middle.
    mp_rate_ = 16.0 * stop / static_cast<double>(freq_);
    mp_half_ = static_cast<long long>(std::floor(win_ * mp_rate_));
    const long long taps = 2 * mp_half_ + 1;
    const double begin = -MinPhaseKernel::kReach / mp_rate_;
    const double end = (static_cast<double>(taps) - 1.0 + MinPhaseKernel::kReach) / mp_rate_;
    // Frame i = m - nstep0 + j (m the instant's frame less the shift) lies tau = d + shift +
    // nstep0 - j before an instant d past its frame: j = 2 nstep0 down to 1 must span
    // (begin, end) for every d in [0, 1).
    const double before = std::floor(begin);
    nstep0_ = static_cast<int>(std::ceil((end - before) / 2.0)) + 1;
    nstep0_ += nstep0_ % 2;  // even, as above: the window reaches a frame earlier
    shift_ = nstep0_ - 1 + static_cast<long long>(before);
  }
  if (log)
    log(s.worker == 2 ? 2 : 1, "precise sinc: pass " + std::to_string(static_cast<long long>(std::lround(pass))) +
                                   " Hz, stop " + std::to_string(static_cast<long long>(std::lround(stop))) + " Hz, " +
                                   std::to_string(static_cast<long long>(std::lround(atten))) + " dB, " +
                                   std::to_string(2 * nstep0_) + " frames per sum");
}

void SincResampler::build_min_phase(const Setup& s, const RunLog& log) {
  std::vector<double> proto(static_cast<std::size_t>(2 * mp_half_ + 1));
  for (long long n = 0; n < static_cast<long long>(proto.size()); ++n)
    proto[static_cast<std::size_t>(n)] = kernel(static_cast<double>(n - mp_half_) / mp_rate_);
  // The log magnitude's floor lies 60 dB below the stop band.
  min_phase_ = std::make_unique<MinPhaseKernel>(proto, mp_rate_, -(s.precise_atten_db + 60.0));
  if (log) {
    const long long tenths = std::llround(10.0 * min_phase_->peak());
    log(s.worker == 2 ? 2 : 1, "precise sinc: minimum phase over " + std::to_string(min_phase_->transform_points()) +
                                   " points, from the input's instant, peak " + std::to_string(tenths / 10) + "." +
                                   std::to_string(tenths % 10) + " frames after it");
  }
}

double SincResampler::peak_delay() const { return min_phase_ ? min_phase_->peak() : 0.0; }

void SincResampler::build_fixed_ratio(const Setup& s) {
  weights_ = Weights::FixedRatio;
  table_ratio_ = s.table_ratio;
  for (int phase = 1; phase < table_ratio_; ++phase) {
    // Phase 1 of 4 is the offset 1/4, phase 3 of 4 the offset 3/4, any other the half.
    const std::span<const double> t = table_ratio_ == 4 && phase == 1   ? s.frac_tables[0]
                                      : table_ratio_ == 4 && phase == 3 ? s.frac_tables[2]
                                                                        : s.frac_tables[1];
    std::vector<double>& pw = phase_w_[phase];
    pw.assign(static_cast<std::size_t>(2 * nstep0_ - 1) * nch_, 0.0);
    // Index j is frame m - nstep0 + 1 + j: left of m the weights T[n + p], from m on T[Y].
    for (int j = 0; j < 2 * nstep0_ - 1; ++j) {
      const int d = j - (nstep0_ - 1);
      const double v = d < 0 ? t[static_cast<std::size_t>(s.table_n - d)] : t[static_cast<std::size_t>(d)];
      for (int c = 0; c < nch_; ++c) pw[static_cast<std::size_t>(j * nch_ + c)] = v;
    }
  }
}

bool SincResampler::plan_phase_rows() {
  // freq / freq2 = p / q in lowest terms: output instant v lies (v p mod q) / q of a frame after
  // m = v p div q, so its weights repeat with period q. Row r holds the weights of
  // x[m - nstep0 .. m + nstep0] for the instants v = r (mod q), one per frame (the channels
  // share it). Whether the rows fit is judged as if each were repeated per channel.
  const long long g = std::gcd(freq_, freq2_);
  const long long p = freq_ / g, q = freq2_ / g;
  const long long row = 2LL * nstep0_ + 1;
  if (q > kPhaseRowsCap / (row * nch_)) return false;
  period_ = q;
  period_frames_ = p;
  return true;
}

long long SincResampler::paired_periods() const {
  // The frames of an instant's sum start on a 64-byte boundary (a cache line, four stereo
  // frames) or one to three frames after one; each start has its table, so that every load of
  // the sum is one whole line. A sum of six instants takes them from one start: six_stride_
  // periods apart, the periods after which the start is on the same place of a line again (four
  // when a period is an odd number of frames).
  if (nch_ != 2 || nstep0_ % 2 != 0 || period_ == 0) return 0;
  const long long periods = kPairedShifts / std::gcd(period_frames_, kPairedShifts);
  // A tile holds every instant of its six sums (else the one-instant sum would take them all).
  if (6 * periods * period_ > kTileCap) return 0;
  if (kPairedShifts * period_ * paired_row_doubles(nstep0_, paired_pad_) > kPhaseRowsCap / 2) return 0;
  return periods;
}

void SincResampler::build_phase_rows() {
  // The rows of plan_phase_rows.
  const long long p = period_frames_, q = period_;
  const long long row = 2LL * nstep0_ + 1;
  phase_rows_.assign(static_cast<std::size_t>(q * row), 0.0);
  for (long long r = 0; r < q; ++r) {
    double* wr = phase_rows_.data() + r * row;
    const long long num = r * p % q;
    if (!whole_on_frame_) {
      // The windowed kernel at t - i = d + (nstep0 - j), the row scaled to a sum of 1.
      const double d = static_cast<double>(num) / static_cast<double>(q);
      double sum = 0.0;
      for (long long j = 0; j < row; ++j) sum += (wr[j] = kernel_at(d + static_cast<double>(shift_ + nstep0_ - j)));
      for (long long j = 0; j < row; ++j) wr[j] /= sum;
      continue;
    }
    if (num == 0) continue;  // on frame m: that frame is taken whole, the row is not read
    // t - i = d + (nstep0 - j) for the frame i = m - nstep0 + j, and
    // sin((d + k) pi) = (-1)^k sin(d pi).
    const double d = static_cast<double>(num) / static_cast<double>(q);
    const double sn = std::sin(d * kPi);
    for (long long j = 0; j < row; ++j) {
      const long long k = nstep0_ - j;
      const double a = (d + static_cast<double>(k)) * kPi;
      wr[j] = ((k & 1) ? -sn : sn) / a;
    }
  }
}

void SincResampler::build_paired_rows() {
  // The tables of paired_periods (six_stride_ already planned).
  const long long periods = paired_periods();
  if (periods == 0) return;
  const long long stride = paired_row_doubles(nstep0_, paired_pad_);
  const long long row = 2LL * nstep0_ + 1;
  for (int shift = 0; shift < kPairedShifts; ++shift) {
    paired_[shift].assign(static_cast<std::size_t>(period_ * stride), 0.0);
    for (long long r = 0; r < period_; ++r)
      pair_row(phase_rows_.data() + r * row + 1, nstep0_, shift, paired_[shift].data() + r * stride, paired_pad_);
  }
  six_stride_ = periods;
}

void SincResampler::build_fine_table() {
  // fine_steps_ + 1 rows: the weights at the fractions k / fine_steps_.
  const long long row = 2LL * nstep0_ + 1;
  fine_.assign(static_cast<std::size_t>((fine_steps_ + 1) * row), 0.0);
  for (long long k = 0; k <= fine_steps_; ++k) {
    double* wr = fine_.data() + k * row;
    const double d = static_cast<double>(k) / static_cast<double>(fine_steps_);
    double sum = 0.0;
    for (long long j = 0; j < row; ++j) sum += (wr[j] = kernel_at(d + static_cast<double>(shift_ + nstep0_ - j)));
    for (long long j = 0; j < row; ++j) wr[j] /= sum;
  }
}

long long SincResampler::output_frames_for(long long n) const {
  // round(n freq2 / freq), halves up, without a product beyond 64 bits: n = a freq + b.
  if (n <= 0) return 0;
  const long long a = n / freq_, b = n % freq_;
  return a * freq2_ + (2 * b * freq2_ + freq_) / (2 * freq_);
}

long long SincResampler::max_output(long long frames) const { return frames * freq2_ / freq_ + 2 + out_unit_; }

long long SincResampler::max_finish() const { return std::min(output_frames_for(n_raw_) - frames_out(), kCallFrames); }

long long SincResampler::max_call_frames() const {
  // max_output(n) <= kCallFrames while n out_rate / in_rate <= kCallFrames - 2 - out_unit_ (the
  // rates allow one frame: at most kMaxUpRatio output frames of it).
  const long long room = kCallFrames - 2 - out_unit_;
  return std::max(1LL, room * freq_ / freq2_);
}

double* SincResampler::room(long long frames) {
  // The frames go to the stream's end as they come when there is no low-pass, none is skipped
  // (base0_ beyond the stream's end) and the call is one piece.
  if (finished_ || !taps_.empty() || frames > piece_ || base0_ > n_filt_) return nullptr;
  if (static_cast<std::size_t>((n_raw_ + frames - base0_) * nch_) > xs_.size()) return nullptr;
  return xs_.data() + (n_raw_ - base0_) * nch_;
}

long long SincResampler::process(const double* in, long long frames, double* out, const Made* told) {
  if (finished_) return 0;
  call_out_ = out;
  made_ = told;
  long long made = 0;
  while (frames > 0) {
    const long long take = std::min(frames, piece_);
    const long long piece_made = process_piece(in, take, out + made * nch_);
    if (piece_made < 0) return -1;
    made += piece_made;
    in += take * nch_;
    frames -= take;
  }
  return made;
}

void SincResampler::copy_shared(const double* from, long long n, double* to) const {
  const long long pieces = pool_ ? std::min<long long>(pool_->threads(), n / kMinCopyDoubles) : 1;
  if (pieces < 2) {
    std::copy(from, from + n, to);
    return;
  }
  pool_->for_each(static_cast<std::size_t>(pieces), [&](std::size_t k) {
    const long long a = n * static_cast<long long>(k) / pieces, b = n * (static_cast<long long>(k) + 1) / pieces;
    std::copy(from + a, from + b, to + a);
  });
}

long long SincResampler::process_piece(const double* in, long long frames, double* out) {
  if (taps_.empty()) {
    // No low-pass: the frames are the stream's own, copied once, straight into it (those below
    // base0_ are not needed).
    const long long first = n_raw_;
    n_raw_ += frames;
    const long long j0 = std::max(n_filt_, base0_);
    if (j0 < n_raw_) {
      if (static_cast<std::size_t>((n_raw_ - base0_) * nch_) > xs_.size()) return -1;
      const double* from = in + (j0 - first) * nch_;
      double* to = xs_.data() + (j0 - base0_) * nch_;
      if (from != to) copy_shared(from, (n_raw_ - j0) * nch_, to);  // else already in place (room)
    }
    n_filt_ = n_raw_;
    raw_base_ = n_raw_;
  } else {
    // Raw frames to the end of the raw buffer, then the stream frames they complete.
    if (static_cast<std::size_t>((n_raw_ + frames - raw_base_) * nch_) > raw_.size()) return -1;
    each_raw([&](double* raw) { copy_shared(in, frames * nch_, raw + (n_raw_ - raw_base_) * nch_); });
    n_raw_ += frames;
    if (!filter_ready(n_raw_)) return -1;
  }
  // The instants whose whole window is in; none past the length the input has so far, which the
  // stream's end may still round down to.
  const long long v_cap = output_frames_for(n_raw_);
  long long made = 0;
  if (pending_ && v1_ <= v_cap) {
    // The instant held back is within the length now.
    std::copy(pending_frame_, pending_frame_ + nch_, out);
    tell(out, 1);
    pending_ = false;
    made = 1;
  }
  long long v_end = whole_end(v_cap);
  if (out_unit_ > 1) v_end = std::max(v1_, v_end / out_unit_ * out_unit_);
  made += produce(v_end, LLONG_MAX, out + made * nch_);
  hold_next(v_cap);
  compact();
  return made;
}

void SincResampler::hold_next(long long v_cap) {
  // Only an instant the length stopped (v1_ = v_cap) can have its whole sum in: the next one lies
  // a step later, beyond the input's last frame. Where the calls end on a tile the frames of the
  // instants held back already have their room (size_buffers).
  if (pending_ || out_unit_ > 1 || v1_ != v_cap || whole_end(v1_ + 1) == v1_) return;
  produce_range(v1_, v1_ + 1, LLONG_MAX, pending_frame_, scratch_.data());
  ++v1_;
  pending_ = true;
}

bool SincResampler::filter_ready(long long raw_end) {
  // Stream frame j takes the raw frames up to j + nfir_half.
  const long long j_end = raw_end - nfir_half_;
  if (j_end <= n_filt_) return true;
  const long long j0 = std::max(n_filt_, base0_);  // frames below base0_ are not needed
  if (j0<j_end&& static_cast<std::size_t>((j_end - base0_) * nch_)> xs_.size()) return false;
  if (j0 < j_end) {
    double* y = xs_.data() + (j0 - base0_) * nch_;
    const long long f0 = j0 + nfir_half_ - raw_base_;  // the first output's frame in raw_
    const double* src = raw_.data() + f0 * nch_;
    // The taps whose frames lie off a 32-byte boundary in raw_ read the shifted copy.
    const double* shifted = raw_shifted_.empty() ? src : raw_shifted_.data() + (f0 + 1) * nch_;
    const bool even_on = (f0 & 1) == 0;  // tap 0's frames on a boundary in raw_
    const double* src_even = even_on ? src : shifted;
    const double* src_odd = even_on ? shifted : src;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>((j_end - j0) * nch_);
    if (taps_.empty()) {
      copy_shared(src, n, y);
    } else {
      // Each output double is a sum of its own: any split into ranges gives the same doubles
      // (the ranges start on a run of 48, as the loop's runs do).
      const long long pieces = pool_ ? std::min<long long>(kPiecesPerThread * pool_->threads(), n / kMinFirDoubles) : 1;
      const int ntaps = static_cast<int>(taps_.size());
      if (pieces < 2) {
        fir_run(src_even, src_odd, y, n, taps4_.data(), ntaps, nch_);
      } else {
        pool_->for_each(static_cast<std::size_t>(pieces), [&](std::size_t k) {
          const auto at = [&](std::size_t i) -> std::ptrdiff_t {
            return i == static_cast<std::size_t>(pieces) ? n : n * static_cast<std::ptrdiff_t>(i) / pieces / 48 * 48;
          };
          const std::ptrdiff_t from = at(k), to = at(k + 1);
          fir_run(src_even + from, src_odd + from, y + from, to - from, taps4_.data(), ntaps, nch_);
        });
      }
    }
  }
  n_filt_ = j_end;
  // Keep the raw frames the next stream frames still reach: from n_filt + nfir_half - nfir + 1.
  const long long keep_from = taps_.empty() ? n_raw_ : n_filt_ + nfir_half_ - static_cast<long long>(taps_.size()) + 1;
  if (keep_from > raw_base_) {
    const long long kept = n_raw_ - keep_from;
    each_raw([&](double* raw) {
      std::memmove(raw, raw + (keep_from - raw_base_) * nch_, static_cast<std::size_t>(kept * nch_) * sizeof(double));
    });
    raw_base_ = keep_from;
  }
  return true;
}

void SincResampler::compact() {
  // The next instants take frames from m(v1) - nstep0 on: carry them to the front.
  const long long from = m_of(v1_) - nstep0_ - 1;
  if (from <= base0_) return;
  if (from >= n_filt_) {
    base0_ = from;  // a large step passes over frames still to come
    return;
  }
  const long long moved = n_filt_ - from;
  std::memmove(xs_.data(), xs_.data() + (from - base0_) * nch_,
               static_cast<std::size_t>(moved * nch_) * sizeof(double));
  base0_ = from;
}

long long SincResampler::finish(double* out, const Made* told) {
  call_out_ = out;
  made_ = told;
  if (!finished_) {
    finished_ = true;
    // The low-pass's last frames: as many zero frames as its alignment shifts by.
    if (!taps_.empty()) {
      if (static_cast<std::size_t>((n_raw_ + nfir_half_ - raw_base_) * nch_) > raw_.size()) return -1;
      each_raw([&](double* raw) {
        std::fill(raw + (n_raw_ - raw_base_) * nch_, raw + (n_raw_ + nfir_half_ - raw_base_) * nch_, 0.0);
      });
      if (!filter_ready(n_raw_ + nfir_half_)) return -1;
    }
  }
  // The instants whose whole window is in, then the rest of the length with the sum cut at the
  // stream's last frame (every instant below round(n freq2 / freq) lies before frame n); at most
  // kCallFrames a call.
  const long long v_total = output_frames_for(n_raw_);
  long long made = 0;
  if (pending_) {
    // The instant held back, unless the stream's length ends before it.
    pending_ = false;
    if (v1_ <= v_total) {
      std::copy(pending_frame_, pending_frame_ + nch_, out);
      tell(out, 1);
      made = 1;
    } else {
      v1_ = v_total;
    }
  }
  const long long v_stop = std::min(v_total, v1_ + kCallFrames - made);
  made += produce(whole_end(v_stop), LLONG_MAX, out + made * nch_);
  made += produce(v_stop, n_filt_ - 1, out + made * nch_);
  return made;
}

long long SincResampler::whole_end(long long v_cap) const {
  // m(v) + nstep0 + 2 <= n_filt, m(v) = v freq div freq2 - shift:
  // v freq < (n_filt - nstep0 - 1 + shift) freq2.
  const long long lim = n_filt_ - nstep0_ - 1 + shift_;
  const long long first_out = lim <= 0 ? 0 : (lim * freq2_ + freq_ - 1) / freq_;
  return std::max(v1_, std::min(v_cap, first_out));
}

long long SincResampler::produce(long long v_end, long long hi_limit, double* out) {
  const long long v0 = v1_;
  if (v_end <= v0) return 0;
  const long long n = v_end - v0;
  const long long tile = weights_ == Weights::PhaseRows ? tile_length() : 1;
  const long long pieces =
      pool_ ? std::min<long long>(kPiecesPerThread * pool_->threads(),
                                  n / std::max({kMinInstants, kMinSumFrames / (2LL * nstep0_), tile}))
            : 1;
  if (pieces < 2) {
    produce_range(v0, v_end, hi_limit, out, scratch_.data());
    tell(out, n);
  } else {
    // Ranges of instants; each instant's sum is the same whichever range and path take it.
    // Phase rows: the ranges start on a tile, so that few instants are left to the one-instant sum
    // (it changes the speed only).
    const long long unit = tile;
    const auto at = [&](long long k) { return k == pieces ? v_end : v0 + n * k / pieces / unit * unit; };
    pool_->for_each_on(static_cast<std::size_t>(pieces), [&](std::size_t k, int thread) {
      const long long a = at(static_cast<long long>(k)), b = at(static_cast<long long>(k) + 1);
      double* scratch = scratch_.data() + scratch_len_ * static_cast<std::size_t>(thread);
      produce_range(a, b, hi_limit, out + (a - v0) * nch_, scratch);
      tell(out + (a - v0) * nch_, b - a);
    });
  }
  v1_ = v_end;
  return n;
}

void SincResampler::produce_range(long long a, long long b, long long hi_limit, double* out, double* scratch) const {
  if (b <= a) return;
  if (weights_ == Weights::PhaseRows) {
    const bool paired = !paired_[0].empty();
    // The precision mode's sums of two neighbouring phases at once, over the same lines.
    const bool twelve = paired && fused_ != nullptr && !whole_on_frame_;
    const long long row = 2LL * nstep0_ + 1;
    const long long prow = paired_row_doubles(nstep0_, paired_pad_);
    const long long q = period_;
    const long long p = period_frames_;
    const long long step = six_stride_ * q;    // between the six instants of one sum
    const long long m_step = six_stride_ * p;  // m(v + step) - m(v)
    const long long gap = m_step * nch_;
    const long long limit = std::min(hi_limit, n_filt_ - 1);
    const long long tile_len = tile_length();
    const auto six_paired = fused_ ? fused_->dot_six_paired : dot_six_paired;
    const auto row6 = fused_ ? fused_->dot_row6 : dot_row6;
    for (long long t0 = a; t0 < b; t0 += tile_len) {
      const long long t1 = std::min(t0 + tile_len, b);
      // The instants t0 + r + k step share a phase, and m grows by exactly p per period: the
      // instants from v (its frame m, phase ph) on to the tile's end, six at a time where their
      // sums are whole.
      const auto column = [&](long long v, long long m, long long ph) {
        while (v < t1) {
          const long long first = m - nstep0_ + 1;
          // A paired sum starts up to three frames early, on a line, and reads the frames after
          // the last instant's own up to the end of a line.
          const int shift = paired ? line_shift(first) : 0;
          const long long groups = nstep0_ / 2 + (shift != 0 ? 1 : 0);
          const long long last = paired ? first - shift + 4 * groups - 1 : m + nstep0_;
          if ((ph != 0 || !whole_on_frame_) && v + 5 * step < t1 && first >= 0 && last + 5 * m_step <= limit) {
            if (paired) {
              six_paired(paired_[shift].data() + ph * prow + paired_pad_, x(first - shift), gap,
                         static_cast<int>(groups), out + (v - a) * 2, step * 2);
            } else {
              row6(phase_rows_.data() + ph * row + 1, x(first), gap, static_cast<int>(2LL * nstep0_ * nch_), nch_,
                   out + (v - a) * nch_, step * nch_);
            }
            v += 6 * step;
            m += 6 * m_step;
          } else {
            compute_row(v, m, hi_limit, out + (v - a) * nch_);
            v += step;
            m += m_step;
          }
        }
      };
      // Instant t0 + r: its frame m_r = (t0 + r) p div q and phase (t0 + r) mod q, carried from r to
      // r + 1 by addition (the remainder (t0 + r) p mod q with them).
      long long m_r = m_of(t0);
      long long rem = (t0 % q) * (p % q) % q;
      long long ph_r = t0 % q;
      const auto next = [&] {
        m_r += p / q;
        rem += p % q;
        if (rem >= q) {
          rem -= q;
          ++m_r;
        }
        if (++ph_r == q) ph_r = 0;
      };
      const long long r_end = std::min(step, t1 - t0);
      for (long long r = 0; r < r_end; ++r) {
        if (r > 0) next();
        if (!twelve || r + 1 == r_end) {
          column(t0 + r, m_r, ph_r);
          continue;
        }
        // Columns r and r + 1 together while the sums of both are whole and the second's lines
        // start on the first's or a line after (its row read from the line of 0 before it).
        long long v = t0 + r;
        long long m = m_r;
        const long long ph = ph_r;
        next();
        ++r;
        long long mn = m_r;
        const long long phn = ph_r;
        while (v + 1 + 5 * step < t1) {
          const long long first = m - nstep0_ + 1, first_n = mn - nstep0_ + 1;
          const int shift = line_shift(first), shift_n = line_shift(first_n);
          const long long line = first - shift;
          const long long lines_n = (first_n - shift_n - line) / 4;
          const long long groups = std::max<long long>(nstep0_ / 2 + (shift != 0 ? 1 : 0),
                                                       lines_n + nstep0_ / 2 + (shift_n != 0 ? 1 : 0));
          if (first < 0 || lines_n > 1 || line + 4 * groups - 1 + 5 * m_step > limit) break;
          fused_->dot_twelve_paired(paired_[shift].data() + ph * prow + paired_pad_,
                                    paired_[shift_n].data() + phn * prow + paired_pad_ - 4 * lines_n, x(line), gap,
                                    static_cast<int>(groups), out + (v - a) * 2, step * 2);
          v += 6 * step;
          m += 6 * m_step;
          mn += 6 * m_step;
        }
        column(v, m, ph);
        column(v + 1, mn, phn);
      }
    }
  } else {
    for (long long v = a; v < b; ++v) compute(v, hi_limit, out + (v - a) * nch_, scratch);
  }
}

void SincResampler::compute_row(long long v, long long m, long long hi_limit, double* s) const {
  const long long r = v % period_;
  if (r == 0 && whole_on_frame_) {  // (v freq) mod freq2 = 0: the instant is on frame m
    for (int k = 0; k < nch_; ++k) s[k] = x(m)[k];
    return;
  }
  const long long lo = std::max(m - nstep0_ + 1, 0LL);
  const long long hi = std::min(m + nstep0_, hi_limit);
  const double* wr = phase_rows_.data() + r * (2LL * nstep0_ + 1) + (lo - (m - nstep0_));
  (fused_ ? fused_->dot_row : dot_row)(wr, x(lo), static_cast<int>((hi - lo + 1) * nch_), nch_, s);
}

void SincResampler::compute(long long v, long long hi_limit, double* s, double* scratch) const {
  const long long m = m_of(v);
  if (weights_ == Weights::FixedRatio) {
    const long long phase = v % table_ratio_;
    if (phase == 0) {
      for (int c = 0; c < nch_; ++c) s[c] = x(m)[c];
      return;
    }
    const long long first = m - nstep0_ + 1;
    const long long lo = std::max(first, 0LL);
    const long long hi = std::min(m + nstep0_ - 1, hi_limit);
    dot_frames(phase_w_[phase].data() + (lo - first) * nch_, x(lo), (hi - lo + 1) * nch_, nch_, s);
    return;
  }
  if (weights_ == Weights::PhaseRows) {
    compute_row(v, m, hi_limit, s);
    return;
  }
  if (weights_ == Weights::Interpolated) {
    // The weights between the two nearest rows of the fine table, over m - nstep0 + 1 .. m + nstep0.
    const long long row = 2LL * nstep0_ + 1;
    const double pos =
        (static_cast<double>((v * freq_) % freq2_) / static_cast<double>(freq2_)) * static_cast<double>(fine_steps_);
    const auto k = std::min(static_cast<long long>(pos), fine_steps_ - 1);
    const double f = pos - static_cast<double>(k);
    const double* w0 = fine_.data() + k * row;
    const double* w1 = w0 + row;
    const long long lo = std::max(m - nstep0_ + 1, 0LL);
    const long long hi = std::min(m + nstep0_, hi_limit);
    double* wp = scratch;
    for (long long i = lo; i <= hi; ++i) {
      const long long j = i - (m - nstep0_);
      wp[i - lo] = w0[j] + f * (w1[j] - w0[j]);
    }
    (fused_ ? fused_->dot_row : dot_row)(wp, x(lo), static_cast<int>((hi - lo + 1) * nch_), nch_, s);
    return;
  }
  const bool exact = (v * freq_) % freq2_ == 0;
  const long long lo = std::max(m - nstep0_ + (exact ? 0 : 1), 0LL);
  const long long hi = std::min(m + nstep0_, hi_limit);
  const int n = static_cast<int>(hi - lo + 1);
  const long long c = m - lo;
  const double d0 = static_cast<double>(v) * step_ - static_cast<double>(m);
  if (weights_ == Weights::SineTable) {
    // The table's own rounding, weight by weight.
    double* wp = scratch;
    for (int j = 0; j < n; ++j) {
      const double wj =
          j == c && exact ? 1.0 : sinc_from_table((d0 + static_cast<double>(c - j)) * kPi, sin_table_, sin_table_size_);
      for (int k = 0; k < nch_; ++k) wp[static_cast<std::size_t>(j * nch_ + k)] = wj;
    }
    dot_frames(wp, x(lo), static_cast<std::ptrdiff_t>(n) * nch_, nch_, s);
    return;
  }
  const double sn = std::sin(d0 * kPi);
  for (int k = 0; k < nch_; ++k) s[k] = 0.0;
  if (exact) {
    // The instant is on frame m: that frame counts whole, the others by the sum.
    sinc_sum(x(lo), static_cast<int>(c), d0, c, sn, nch_, s);
    sinc_sum(x(m + 1), n - static_cast<int>(c) - 1, d0, -1, sn, nch_, s);
    for (int k = 0; k < nch_; ++k) s[k] += x(m)[k];
  } else {
    sinc_sum(x(lo), n, d0, c, sn, nch_, s);
  }
}

}  // namespace tavo
