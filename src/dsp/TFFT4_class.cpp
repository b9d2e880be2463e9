#include "dsp/TFFT4_class.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "dsp/Kaiser.h"
#include "dsp/Pi.h"
#include "dsp/Radix2.h"
#include "dsp/Simd.h"
#include "platform/Text.h"
#include "platform/WorkerPool.h"

namespace tavo {

namespace {

// Each vector of four points of `split` (four real parts, four imaginary parts) as 16 doubles:
// the real parts twice, then the imaginary parts times -sign and times sign.
void widen_vectors(const LineBuffer& split, LineBuffer& wide, double sign) {
  wide.assign(2 * split.size(), 0.0);
  for (std::size_t b = 0; b + 8 <= split.size(); b += 8) {
    double* w = wide.data() + 2 * b;
    for (int j = 0; j < 4; ++j) {
      w[j] = w[4 + j] = split[b + j];
      w[8 + j] = -sign * split[b + 4 + j];
      w[12 + j] = sign * split[b + 4 + j];
    }
  }
}

constexpr double kInvPi = 1.0 / kPi;

// Beyond these the arrays would run to gigabytes; the engine refuses instead of failing on the
// allocation half-way.
constexpr double kMaxHalfOrder = 4194304.0;  // taps each side of the centre
constexpr int kMaxSincHalf = 1 << 22;        // frames each side of the sinc centre
constexpr int kMaxLen0Bits = 26;             // 64 Mi points

// Stop band of the precise sinc taper, dB.
constexpr double kPreciseTaperDb = 130.0;

// The precise mode 3 filter's blocks: at least this many points, although its 253 taps would fit
// blocks of 512. Per frame a block costs about log2 of its points in the transforms, plus a fixed
// share of each block's calls and hand-over: on one thread 512 points were the quickest, with
// eight threads 1024 and 2048 (512 the slowest there), so 1024 serves both.
constexpr int kPreciseMinLen0Bits = 10;

// ceil(log2 x) the way the block size has always been chosen: through natural logarithms.
int ceil_log2(double x) { return static_cast<int>(std::ceil(std::log(x) / std::log(2.0))); }

}  // namespace

TFFT4_class::TFFT4_class(int sinc_half, float fcut, float atten, float twidth, int mode0, int worker_no,
                         RunLog log_sink, bool precise_kernels)
    : worker(worker_no), precise(precise_kernels), log(std::move(log_sink)) {
  try {
    ready = build(sinc_half, fcut, atten, twidth, mode0);
  } catch (const std::bad_alloc&) {
    ready = false;
  }
  if (!ready) {
    // A half-built engine must not look usable to the pass, which checks len0_half first.
    len0 = len0_half = hop = len0_bits = 0;
    for (auto* v : {&w_table, &tail_save}) std::vector<double>().swap(*v);
    for (auto* v : {&fwd_twiddles, &inv_twiddles, &fwd_twiddles_wide, &inv_twiddles_wide, &scratch.spectrum,
                    &scratch.work})
      LineBuffer().swap(*v);
    for (auto& v : phase_spectrum) LineBuffer().swap(v);
    for (auto& v : phase_spectrum_wide) LineBuffer().swap(v);
  }
}

void TFFT4_class::log_line(const std::string& line) const {
  if (log) log(worker, line);
}

bool TFFT4_class::design_lpf(float fcut_f, float atten_f, float twidth_f, int mode0) {
  const double fcut = fcut_f;
  const double atten = atten_f;
  const double twidth = twidth_f;

  // Kaiser's estimates: the order, plus one, as the half order (twidth is a fraction of the rate,
  // so 2 twidth of Nyquist), and beta from the attenuation alone (the branch for weak
  // attenuations is not needed above 50 dB).
  const double m_real = kaiser::order(atten, 2.0 * twidth) + 1.0;
  if (!(m_real <= kMaxHalfOrder)) return false;  // also NaN
  int m = static_cast<int>(m_real);
  if (m < 1) m = 1;  // degenerate settings still give a valid (short) filter
  const double alfa0 = kaiser::beta(atten);
  int l = 2 * m + 1;

  double wc0 = kTwoPi * fcut;
  if (mode0 == 2) {
    // Half order on a multiple of 4, so that the taps of output phase 0 fall on zero crossings.
    m = 4 * static_cast<int>(std::ceil(m * 0.25));
    l = 2 * m + 1;
    wc0 = kPi / 4.0;
  }
  com_order2 = m;
  com_order = l;

  try {
    lpf_coef.assign(static_cast<std::size_t>(l) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }

  const kaiser::Window window(alfa0, kaiser::bessel_i0);
  if (!std::isfinite(window.i0_beta())) return false;  // millions of dB: the window would be NaN
  for (int i = 0; i < m; ++i) {
    const int n = m - i;  // distance from the centre
    const double s = std::sin(n * wc0) / (n * kPi);
    lpf_coef[i] = lpf_coef[l - 1 - i] = s * window(static_cast<double>(n) / static_cast<double>(m));
  }
  lpf_coef[m] = wc0 * kInvPi;

  if (mode0 == 2) {
    gain_hosei1 = 1.0 / lpf_coef[m];
  } else if (mode0 == 3 || mode0 == 4) {
    gain_hosei1 = 1.0;
  } else {
    // Gain of output phase 0 (taps 4, 8, 12 ... from the centre) near 250 Hz at 44.1 kHz.
    const double theta = 0.005668934240362812 * kTwoPi;
    double acc = lpf_coef[m];
    for (int i = 0; i < m; ++i)
      if ((i + 1) % 4 == 0) acc += std::cos(i * theta) * (lpf_coef[m - 1 - i] + lpf_coef[m + 1 + i]);
    gain_hosei1 = 1.0 / acc;
  }

  // A cut-off of 0 leaves no pass band to correct the gain of (the output would be NaN).
  if (!std::isfinite(gain_hosei1)) return false;

  // Power-of-two lengths lose their last tap, which is a zero crossing at distance M.
  if (mode0 == 2 && (l == 65 || l == 129 || l == 257 || l == 513)) com_order = l - 1;

  log_line(" mode0= " + int_to_str(mode0));
  log_line(" alfa0= " + float_to_str(alfa0) + " wc0= " + float_to_str(wc0));
  log_line(" com_order= " + int_to_str(com_order) + " com_order2= " + int_to_str(com_order2));
  log_line(" gain_hosei1= " + float_to_str(gain_hosei1));
  return true;
}

bool TFFT4_class::design_phase_lpf(float fcut_f, float atten_f, float twidth_f) {
  const double fcut = fcut_f;
  const double atten = atten_f;
  const double twidth = twidth_f;
  if (!(fcut > 0.0 && fcut < 0.5 && twidth > 0.0)) return false;

  // Kaiser's estimate of the order, for the transition at the input rate, is the window's whole
  // length in input frames: t runs over +-half frames, in quarters.
  const double half_real = std::ceil(0.5 * kaiser::order(atten, 2.0 * twidth));
  if (!(half_real <= kMaxHalfOrder / 4.0)) return false;  // also NaN
  const int half = std::max(1, static_cast<int>(half_real));
  const double alfa0 = kaiser::beta(atten);
  const int m = 4 * half;  // taps each side of the centre at the output rate
  const int l = 2 * m + 1;
  const double wc = kTwoPi * fcut;  // radians per input frame

  try {
    lpf_coef.assign(static_cast<std::size_t>(l) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const kaiser::Window window(alfa0, kaiser::bessel_i0_full);
  if (!std::isfinite(window.i0_beta())) return false;
  // h(t) = sin(wc t) / (pi t) at t = n / 4 input frames: a low-pass at fcut of the input rate
  // whose every quarter-frame phase has a gain of 1 in the pass band.
  for (int n = 1; n <= m; ++n) {
    const double t = 0.25 * n;
    lpf_coef[m - n] = lpf_coef[m + n] = std::sin(wc * t) / (kPi * t) * window(static_cast<double>(n) / m);
  }
  lpf_coef[m] = wc * kInvPi;
  com_order2 = m;
  com_order = l;
  gain_hosei1 = 1.0;

  log_line(" mode0= 3");
  log_line(" alfa0= " + float_to_str(alfa0) + " wc0= " + float_to_str(0.25 * wc));
  log_line(" com_order= " + int_to_str(com_order) + " com_order2= " + int_to_str(com_order2));
  log_line(" gain_hosei1= " + float_to_str(gain_hosei1));
  return true;
}

bool TFFT4_class::build(int sinc_half, float fcut, float atten, float twidth, int mode0) {
  phase_start = 1;
  n_phase = 4;
  int bits = 0;
  // Precise mode 3 is one low-pass at the output rate, split into its four phases.
  const bool phase_lpf = mode0 == 3 && precise;
  const bool uses_sinc = (mode0 == 0 || mode0 == 3) && !phase_lpf;
  if (uses_sinc && (sinc_half < 1 || sinc_half > kMaxSincHalf)) return false;
  switch (mode0) {
    case 0:
      nstep_default0 = sinc_half;
      bits = ceil_log2(2.0 * sinc_half - 1.0);
      break;
    case 3:
      if (phase_lpf) {
        phase_start = 0;
        lpf_designed = design_phase_lpf(fcut, atten, twidth);
        if (!lpf_designed) return false;
        phase_len = com_order2 / 2 + 1;  // phase 0's taps, the longest
        bits = std::max(ceil_log2(phase_len), kPreciseMinLen0Bits - 1);
        break;
      }
      [[fallthrough]];
    case 4:
      phase_start = 0;
      nstep_default0 = sinc_half;
      lpf_designed = design_lpf(fcut, atten, twidth, mode0);
      if (!lpf_designed) return false;
      if (mode0 == 3) {
        bits = ceil_log2((2.0 * sinc_half - 1.0) + com_order - 1.0);
      } else {
        bits = ceil_log2(com_order);
        n_phase = 1;
      }
      break;
    case 1:
    case 2:
      if (mode0 == 1) phase_start = 0;
      lpf_designed = design_lpf(fcut, atten, twidth, mode0);
      if (!lpf_designed) return false;
      phase_len = static_cast<int>(std::ceil(com_order * 0.25));
      bits = ceil_log2(phase_len);
      break;
    default: return false;
  }
  if (bits < 0 || bits + 1 > kMaxLen0Bits) return false;

  // One doubling more than the filter needs: each block is half old, half new input.
  len0_bits = bits + 1;
  len0 = 1 << len0_bits;
  len0_half = len0 / 2;
  hop = len0_half;
  inv_len0 = 1.0 / len0;

  Taps taps;
  for (auto& t : taps) t.assign(len0, 0.0);

  // Polyphase split of a filter designed at the output rate: phase p takes taps 4k + p.
  auto split_phases = [&](double scale) {
    for (int p = 0; p < 4; ++p)
      for (int k = 0; k < phase_len; ++k)
        if (4 * k + p < com_order) taps[p][k] = lpf_coef[4 * k + p] * scale;
  };
  switch (mode0) {
    case 0: make_sinc_kernels(taps, sinc_half); break;
    case 3:
      if (phase_lpf) {
        // Phase p at index c + j is h(j + p / 4), its centre c = com_order2 / 4 frames in.
        split_phases(inv_len0);
        nstep_default0 = com_order2 / 4 + 1;
        // The block keeps the results its phases' taps reach no frame before it for: with the
        // taps within a quarter block (and the pre-load too), three quarters of it are new
        // input, half as many blocks again as the half-and-half split.
        if (phase_len - 1 <= len0 / 4 && nstep_default0 - 1 <= len0 / 4) hop = len0 - len0 / 4;
        break;
      }
      make_sinc_kernels(taps, sinc_half);
      convolve_kernels_with_lpf(taps, sinc_half);
      nstep_default0 += com_order2;
      break;
    case 4:
      for (int j = 0; j < com_order; ++j) taps[0][j] = lpf_coef[j] * inv_len0;
      nstep_default0 = com_order2 + 1;
      break;
    default: {  // 1 and 2: zero insertion, then the filter designed at the output rate
      split_phases(gain_hosei1 * inv_len0);
      // Mode 2's phase 0 holds only the centre tap (gain 1): it becomes the delayed copy.
      nstep_default0 = mode0 == 1 ? 1 : com_order2 / 4 + 1;
      break;
    }
  }

  make_twiddles();
  scratch = make_scratch();
  for (int p = 0; p < 4; ++p) {
    phase_spectrum[p].assign(scratch.spectrum.size(), 0.0);
    for (int j = 0; j < len0; ++j) phase_spectrum[p][slot(j)] = taps[p][j];
  }
  for (int p = phase_start; p < n_phase; ++p) forward(phase_spectrum[p].data());
  for (int p = phase_start; p < n_phase; ++p) widen_vectors(phase_spectrum[p], phase_spectrum_wide[p], 1.0);
  tail_save.assign(2 * static_cast<std::size_t>(len0 - hop), 0.0);
  return true;
}

TFFT4_class::Scratch TFFT4_class::make_scratch() const {
  // Whole blocks of four points, also for the transforms of two points.
  const std::size_t doubles = 2 * static_cast<std::size_t>(std::max(len0, 4));
  return {LineBuffer(doubles, 0.0), LineBuffer(doubles * static_cast<std::size_t>(n_phase - phase_start), 0.0),
          LineBuffer(2 * static_cast<std::size_t>(n_phase) * hop, 0.0)};
}

void TFFT4_class::set_pool(WorkerPool* p) {
  pool = p;
  const std::size_t pieces = pool != nullptr && ready ? static_cast<std::size_t>(pool->threads()) : 0;
  piece_scratch.resize(std::min(piece_scratch.size(), pieces));
  while (piece_scratch.size() < pieces) piece_scratch.push_back(make_scratch());
}

void TFFT4_class::make_sinc_kernels(Taps& taps, int sinc_half) const {
  // sin(pi x)/(pi x) at x = j + k/4, j = -c .. c, stored at c + j; the sine of the numerator is
  // +-sin(k pi/4) for every j, so only the denominators vary.
  const int c = sinc_half - 1;
  const double s = std::sin(kPi / 4.0);
  const double q1 = kPi / 4.0, q2 = kPi / 2.0, q3 = 3.0 * kPi / 4.0;
  double* h0 = taps[0].data();
  double* h1 = taps[1].data();
  double* h2 = taps[2].data();
  double* h3 = taps[3].data();
  h0[c] = 1.0;
  h1[c] = s * (4.0 / kPi);
  h2[c] = 2.0 / kPi;
  h3[c] = s * (4.0 / (3.0 * kPi));
  for (int j = 1; j <= c; ++j) {
    const double g = j * kPi;
    const double sign = (j % 2 == 1) ? -1.0 : 1.0;
    h1[c + j] = sign * s / (g + q1);
    h1[c - j] = sign * s / (q1 - g);
    h3[c + j] = sign * s / (g + q3);
    h3[c - j] = sign * s / (q3 - g);
    h2[c + j] = sign / (g + q2);
    h2[c - j] = sign / (q2 - g);
  }
  if (precise) {
    // Kaiser taper over +-sinc_half frames, each tap weighted at its own distance x = j + k/4
    // from the centre (phase 0's single tap is at x = 0, weight 1).
    const kaiser::Window taper(kaiser::beta(kPreciseTaperDb), kaiser::bessel_i0_full);
    for (int k = 1; k < 4; ++k)
      for (int j = -c; j <= c; ++j) taps[k][c + j] *= taper((j + k / 4.0) / sinc_half);
  }
  for (auto& t : taps)
    for (int j = 0; j <= 2 * c; ++j) t[j] *= inv_len0;
}

void TFFT4_class::convolve_kernels_with_lpf(Taps& taps, int sinc_half) const {
  // Full linear convolution; the order of the two factors does not matter, so short kernels
  // are convolved as well (their delay is raised by com_order2 all the same).
  const int kernel_len = 2 * sinc_half - 1;
  const int out_len = kernel_len + com_order - 1;
  std::vector<double> acc(out_len);
  for (auto& t : taps) {
    std::fill(acc.begin(), acc.end(), 0.0);
    for (int l = 0; l < kernel_len; ++l) {
      const double hl = t[l];
      double* a = acc.data() + l;
      for (int k = 0; k < com_order; ++k) a[k] += hl * lpf_coef[k];
    }
    std::copy(acc.begin(), acc.end(), t.begin());
  }
}

void TFFT4_class::make_twiddles() {
  const int n = len0;
  if (!radix2::make_twiddles(w_table, len0_bits, -1.0)) throw std::bad_alloc();
  // The twiddle of a butterfly k at span S is w_table[k * len0 / (2S)]. Each pass gets its
  // twiddles laid out in the order it reads them, four real parts then four imaginary parts,
  // so that a pass reads one stream of twiddles instead of gathering them.
  auto push = [n, this](LineBuffer& v, int span, int k) {
    const int stride = n / (2 * span);
    for (int part = 0; part < 2; ++part)
      for (int j = 0; j < 4; ++j) v.push_back(w_table[2 * static_cast<std::size_t>((k + j) * stride) + part]);
  };
  fwd_twiddles.clear();
  inv_twiddles.clear();
  if (n < 16) return;  // short transforms read w_table directly
  int span = n / 2;
  for (; span >= 8; span /= 4) {
    const int q = span / 2;
    for (int k = 0; k < q; k += 4) {
      push(fwd_twiddles, span, k);
      push(fwd_twiddles, span, q + k);
      push(fwd_twiddles, q, k);
    }
  }
  if (span == 4) push(fwd_twiddles, 4, 0);
  span = 4;
  int stages_left = len0_bits - 2;
  if (stages_left % 2 == 1) {
    push(inv_twiddles, 4, 0);
    span = 8;
    --stages_left;
  }
  for (; stages_left >= 2; stages_left -= 2, span *= 4)
    for (int m = 0; m < span; m += 4) {
      push(inv_twiddles, span, m);
      push(inv_twiddles, 2 * span, m);
      push(inv_twiddles, 2 * span, span + m);
    }
  widen_vectors(fwd_twiddles, fwd_twiddles_wide, 1.0);
  widen_vectors(inv_twiddles, inv_twiddles_wide, -1.0);
}

namespace {

// Frames [0, count) of src (two doubles a frame in stereo, one in mono) to points [at, at + count)
// of d: left in the real part, right in the imaginary part (mono: imaginary zero).
TAVO_SIMD_CLONES void pack_frames(const double* src, int count, bool stereo, double* __restrict d, int at) {
  auto slot = [](int j) { return static_cast<std::size_t>(j >> 2) * 8 + (j & 3); };
  int j = 0;
  if ((at & 3) == 0 && stereo) {
    // Whole blocks of four frames: the left channels to the real parts, the right ones to the
    // imaginary parts.
    for (; j + 4 <= count; j += 4) {
      const double* f = src + 2 * j;
      double* blk = d + slot(at + j);
      for (int t = 0; t < 4; ++t) {
        blk[t] = f[2 * t];
        blk[4 + t] = f[2 * t + 1];
      }
    }
  } else if ((at & 3) == 0) {
    // Whole blocks of four points.
    for (; j + 4 <= count; j += 4) {
      double* b = d + slot(at + j);
      for (int t = 0; t < 4; ++t) {
        b[t] = stereo ? src[2 * (j + t)] : src[j + t];
        b[t + 4] = stereo ? src[2 * (j + t) + 1] : 0.0;
      }
    }
  }
  for (; j < count; ++j) {
    d[slot(at + j)] = stereo ? src[2 * j] : src[j];
    d[slot(at + j) + 4] = stereo ? src[2 * j + 1] : 0.0;
  }
}

}  // namespace

void TFFT4_class::filter_block(const double* old_half, int silence, const double* new_half, double* out, bool stereo,
                               Scratch& s) const {
  const int old = len0 - hop;  // frames before the new ones
  const int pre = nstep_default0 - 1;
  double* d = s.spectrum.data();
  for (int j = 0; j < silence; ++j) d[slot(j)] = d[slot(j) + 4] = 0.0;
  pack_frames(old_half, old - silence, stereo, d, silence);
  pack_frames(new_half, hop, stereo, d, old);

  if (phase_start == 1) {
    // Phase 0 is the input itself, delayed like the filtered phases.
    for (int m = 0; m < hop; ++m) {
      const std::size_t at = slot(old - pre + m);
      if (stereo) {
        out[2 * m * n_phase] = d[at];
        out[2 * m * n_phase + 1] = d[at + 4];
      } else {
        out[m * n_phase] = d[at];
      }
    }
  }

  // The spectrum stays in s.spectrum for all phases; each inverse works in its part of s.work.
  forward(d);
  inverse_to_out(d, s.work.data(), out, stereo);
}

int TFFT4_class::f_fft_overlap_add(const double* in, double* out, int nch, int first, int blocks,
                                   const BlockDone* done) {
  return run_blocks(in, out, nch, first, blocks, done, nullptr);
}

int TFFT4_class::f_fft_overlap_add(const double* in, int nch, int first, int blocks, const BlockOut& take) {
  return run_blocks(in, nullptr, nch, first, blocks, nullptr, &take);
}

int TFFT4_class::run_blocks(const double* in, double* out, int nch, int first, int blocks, const BlockDone* done,
                            const BlockOut* take) {
  if (!ready) return -1;
  if (blocks < 1) return -2;
  const bool stereo = nch != 1;
  const std::size_t frame = stereo ? 2 : 1;  // doubles per frame
  const int old = len0 - hop;                // frames of a block before its new ones
  const int pre = nstep_default0 - 1;
  const bool fresh = first < 0;
  const double* new0 = in + (fresh ? static_cast<std::size_t>(pre) * frame : 0);  // block 0's new half
  const std::size_t in_hop = static_cast<std::size_t>(hop) * frame;
  const std::size_t in_old = static_cast<std::size_t>(old) * frame;
  const std::size_t out_hop = static_cast<std::size_t>(n_phase) * hop * frame;

  // Block b's old frames are the last of those before its new ones: in `in`, or for the call's
  // first block the tail of the previous call (a new stream: silence and the pre-load).
  auto block = [&](int b, Scratch& s) {
    const double* new_half = new0 + in_hop * b;
    double* o = out != nullptr ? out + out_hop * b : s.out.data();
    if (b > 0) {
      filter_block(new_half - in_old, 0, new_half, o, stereo, s);
    } else if (fresh) {
      filter_block(in, old - pre, new_half, o, stereo, s);
    } else {
      filter_block(tail_save.data(), 0, new_half, o, stereo, s);
    }
    if (take != nullptr) (*take)(b, o);
    if (done != nullptr) (*done)(b);
  };
  if (pool != nullptr && piece_scratch.size() > 1 && blocks > 1) {
    // One block a piece, taken by whichever thread is free, so that a thread that starts late
    // takes fewer; each thread in a set of buffers of its own. Every block writes only its own
    // output.
    pool->for_each_on(static_cast<std::size_t>(blocks), [&](std::size_t b, int thread) {
      block(static_cast<int>(b), piece_scratch[static_cast<std::size_t>(thread)]);
    });
  } else {
    for (int b = 0; b < blocks; ++b) block(b, scratch);
  }
  const double* end = new0 + in_hop * static_cast<std::size_t>(blocks);
  std::copy(end - in_old, end, tail_save.begin());
  return 0;
}

}  // namespace tavo
