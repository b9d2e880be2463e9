#include "dsp/TFFT4_class.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/Text.h"

namespace tavo {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kInvPi = 0.3183098861837907;

// Beyond these the arrays would run to gigabytes; the engine refuses instead of failing on the
// allocation half-way.
constexpr double kMaxHalfOrder = 4194304.0;  // taps each side of the centre
constexpr int kMaxSincHalf = 1 << 22;         // frames each side of the sinc centre
constexpr int kMaxLen0Bits = 26;              // 64 Mi points

// ceil(log2 x) the way the block size has always been chosen: through natural logarithms.
int ceil_log2(double x) { return static_cast<int>(std::ceil(std::log(x) / std::log(2.0))); }

}  // namespace

TFFT4_class::TFFT4_class(int sinc_half, float fcut, float atten, float twidth, int mode0,
                         int worker_no, RunLog log_sink)
    : worker(worker_no), log(std::move(log_sink)) {
  try {
    ready = build(sinc_half, fcut, atten, twidth, mode0);
  } catch (const std::bad_alloc&) {
    ready = false;
  }
  if (!ready) {
    // A half-built engine must not look usable to the pass, which checks len0_half first.
    len0 = len0_half = len0_bits = 0;
    for (auto* v : {&w_re, &w_im, &tw_re, &tw_im, &work_re, &work_im, &spec_re, &spec_im,
                    &tail_re, &tail_im})
      std::vector<double>().swap(*v);
    for (int p = 0; p < 4; ++p) {
      std::vector<double>().swap(ph_re[p]);
      std::vector<double>().swap(ph_im[p]);
    }
  }
}

void TFFT4_class::log_line(const std::string& line) const {
  if (log) log(worker, line);
}

double TFFT4_class::bessel_i0(double x) {
  const double b = x / 2.0;
  double sum = 1.0 + b * b;
  double power = b;
  double factorial = 1.0;
  for (int k = 2; k < 40; ++k) {
    power *= b;
    factorial *= k;
    const double term = power / factorial;
    sum += term * term;
  }
  return sum;
}

bool TFFT4_class::design_lpf(float fcut_f, float atten_f, float twidth_f, int mode0) {
  const double fcut = fcut_f;
  const double atten = atten_f;
  const double twidth = twidth_f;

  // Kaiser's estimates: order from attenuation and transition width (2.285 * 2 pi), beta from
  // the attenuation alone (the branch for weak attenuations is not needed above 50 dB).
  const double m_real = (atten - 8.0) / (14.357078426905355 * twidth) + 1.0;
  if (!(m_real <= kMaxHalfOrder)) return false;  // also NaN
  int m = static_cast<int>(m_real);
  if (m < 1) m = 1;  // degenerate settings still give a valid (short) filter
  const double alfa0 = (atten - 8.7) * 0.1102;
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

  lpf_coef.assign(static_cast<std::size_t>(l) + 1, 0.0);

  const double i0_beta = bessel_i0(alfa0);
  for (int i = 0; i < m; ++i) {
    const int n = m - i;  // distance from the centre
    const double s = std::sin(n * wc0) / (n * kPi);
    const double r = static_cast<double>(n) / static_cast<double>(m);
    const double w = bessel_i0(alfa0 * std::sqrt(1.0 - r * r)) / i0_beta;
    lpf_coef[i] = lpf_coef[l - 1 - i] = s * w;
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

  // Power-of-two lengths lose their last tap, which is a zero crossing at distance M.
  if (mode0 == 2 && (l == 65 || l == 129 || l == 257 || l == 513)) com_order = l - 1;

  log_line(" mode0= " + int_to_str(mode0));
  log_line(" alfa0= " + float_to_str(alfa0) + " wc0= " + float_to_str(wc0));
  log_line(" com_order= " + int_to_str(com_order) + " com_order2= " + int_to_str(com_order2));
  log_line(" gain_hosei1= " + float_to_str(gain_hosei1));
  return true;
}

bool TFFT4_class::build(int sinc_half, float fcut, float atten, float twidth, int mode0) {
  phase_start = 1;
  n_phase = 4;
  int bits = 0;
  const bool uses_sinc = mode0 == 0 || mode0 == 3;
  if (uses_sinc && (sinc_half < 1 || sinc_half > kMaxSincHalf)) return false;
  switch (mode0) {
    case 0:
      nstep_default0 = sinc_half;
      bits = ceil_log2(2.0 * sinc_half - 1.0);
      break;
    case 3:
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
    default:
      return false;
  }
  if (bits < 0 || bits + 1 > kMaxLen0Bits) return false;

  // One doubling more than the filter needs: each block is half old, half new input.
  len0_bits = bits + 1;
  len0 = 1 << len0_bits;
  len0_half = len0 / 2;
  inv_len0 = 1.0 / len0;

  for (int p = 0; p < 4; ++p) {
    ph_re[p].assign(len0, 0.0);
    ph_im[p].assign(len0, 0.0);
  }

  switch (mode0) {
    case 0:
      make_sinc_kernels(sinc_half);
      break;
    case 3:
      make_sinc_kernels(sinc_half);
      convolve_kernels_with_lpf(sinc_half);
      nstep_default0 += com_order2;
      break;
    case 4:
      for (int j = 0; j < com_order; ++j) ph_re[0][j] = lpf_coef[j] * inv_len0;
      nstep_default0 = com_order2 + 1;
      break;
    default: {  // 1 and 2: polyphase split of the filter designed at the output rate
      coef_scale = gain_hosei1 * inv_len0;
      for (int p = 0; p < 4; ++p)
        for (int k = 0; k < phase_len; ++k)
          if (4 * k + p < com_order) ph_re[p][k] = lpf_coef[4 * k + p] * coef_scale;
      // Mode 2's phase 0 holds only the centre tap (gain 1): it becomes the delayed copy.
      nstep_default0 = mode0 == 1 ? 1 : com_order2 / 4 + 1;
      break;
    }
  }

  make_twiddles();
  work_re.assign(len0, 0.0);
  work_im.assign(len0, 0.0);
  spec_re.assign(len0, 0.0);
  spec_im.assign(len0, 0.0);
  for (int p = phase_start; p < n_phase; ++p) forward(ph_re[p].data(), ph_im[p].data());
  tail_re.assign(len0_half, 0.0);
  tail_im.assign(len0_half, 0.0);
  return true;
}

void TFFT4_class::make_sinc_kernels(int sinc_half) {
  // sin(pi x)/(pi x) at x = j + k/4, j = -c .. c, stored at c + j; the sine of the numerator is
  // +-sin(k pi/4) for every j, so only the denominators vary.
  const int c = sinc_half - 1;
  const double s = std::sin(kPi / 4.0);
  const double q1 = kPi / 4.0, q2 = kPi / 2.0, q3 = 3.0 * kPi / 4.0;
  double* h0 = ph_re[0].data();
  double* h1 = ph_re[1].data();
  double* h2 = ph_re[2].data();
  double* h3 = ph_re[3].data();
  h0[c] = 1.0;
  h1[c] = s * 1.2732395447351628;
  h2[c] = 0.6366197723675814;
  h3[c] = s * 0.4244131815783876;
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
  for (int p = 0; p < 4; ++p)
    for (int j = 0; j <= 2 * c; ++j) ph_re[p][j] *= inv_len0;
}

void TFFT4_class::convolve_kernels_with_lpf(int sinc_half) {
  // Full linear convolution; the order of the two factors does not matter, so short kernels
  // are convolved as well (their delay is raised by com_order2 all the same).
  const int kernel_len = 2 * sinc_half - 1;
  const int out_len = kernel_len + com_order - 1;
  std::vector<double> acc(out_len);
  for (int p = 0; p < 4; ++p) {
    std::fill(acc.begin(), acc.end(), 0.0);
    const double* h = ph_re[p].data();
    for (int l = 0; l < kernel_len; ++l) {
      const double hl = h[l];
      double* a = acc.data() + l;
      for (int t = 0; t < com_order; ++t) a[t] += hl * lpf_coef[t];
    }
    std::copy(acc.begin(), acc.end(), ph_re[p].begin());
  }
}

void TFFT4_class::make_twiddles() {
  w_re.resize(len0);
  w_im.resize(len0);
  for (int t = 0; t < len0; ++t) {
    const double angle = t * kTwoPi / len0;
    w_re[t] = std::cos(angle);
    w_im[t] = -std::sin(angle);
  }
  // The twiddles of a stage with span S are w_table[k * len0 / (2S)], k < S; laid out
  // contiguously at S + k they can be loaded with the butterflies instead of gathered.
  tw_re.assign(std::max(len0, 2), 0.0);
  tw_im.assign(std::max(len0, 2), 0.0);
  for (int span = 1; span < len0; span *= 2) {
    const int stride = len0 / (2 * span);
    for (int k = 0; k < span; ++k) {
      tw_re[span + k] = w_re[k * stride];
      tw_im[span + k] = w_im[k * stride];
    }
  }
}

void TFFT4_class::forward(double* __restrict re, double* __restrict im) const {
  const int n = len0;
  const double* __restrict twr = tw_re.data();
  const double* __restrict twi = tw_im.data();
  for (int span = n / 2; span >= 1; span /= 2) {
    const double* __restrict wr = twr + span;
    const double* __restrict wi = twi + span;
    for (int base = 0; base < n; base += 2 * span) {
      double* __restrict ar = re + base;
      double* __restrict ai = im + base;
      double* __restrict br = re + base + span;
      double* __restrict bi = im + base + span;
      for (int k = 0; k < span; ++k) {
        const double xr = ar[k], xi = ai[k], yr = br[k], yi = bi[k];
        ar[k] = xr + yr;
        ai[k] = xi + yi;
        const double dr = xr - yr, di = xi - yi;
        br[k] = dr * wr[k] - di * wi[k];
        bi[k] = dr * wi[k] + di * wr[k];
      }
    }
  }
}

void TFFT4_class::inverse_to_out(int p, double* out, int nch) {
  const int n = len0;
  const double* __restrict twr = tw_re.data();
  const double* __restrict twi = tw_im.data();
  double* __restrict re = work_re.data();
  double* __restrict im = work_im.data();
  const double* __restrict sr = spec_re.data();
  const double* __restrict si = spec_im.data();
  const double* __restrict hr = ph_re[p].data();
  const double* __restrict hi = ph_im[p].data();
  for (int k = 0; k < n; ++k) {
    re[k] = sr[k] * hr[k] - si[k] * hi[k];
    im[k] = sr[k] * hi[k] + si[k] * hr[k];
  }
  for (int span = 1; span < n / 2; span *= 2) {
    const double* __restrict wr = twr + span;
    const double* __restrict wi = twi + span;
    for (int base = 0; base < n; base += 2 * span) {
      double* __restrict ar = re + base;
      double* __restrict ai = im + base;
      double* __restrict br = re + base + span;
      double* __restrict bi = im + base + span;
      for (int m = 0; m < span; ++m) {
        const double dr = br[m], di = bi[m];
        const double ur = dr * wr[m] + di * wi[m];
        const double ui = di * wr[m] - dr * wi[m];
        const double tr = ar[m], ti = ai[m];
        ar[m] = tr + ur;
        ai[m] = ti + ui;
        br[m] = tr - ur;
        bi[m] = ti - ui;
      }
    }
  }
  // Last stage: only the second half (the part of the circular convolution that equals the
  // linear one) is wanted.
  const int half = n / 2;
  const double* __restrict wr = twr + half;
  const double* __restrict wi = twi + half;
  const int stride = n_phase;
  if (nch == 1) {
    double* __restrict o = out + p;
    for (int m = 0; m < half; ++m) {
      const double dr = re[half + m], di = im[half + m];
      const double ur = dr * wr[m] + di * wi[m];
      o[m * stride] = re[m] - ur;
    }
  } else {
    double* __restrict o = out + 2 * p;
    for (int m = 0; m < half; ++m) {
      const double dr = re[half + m], di = im[half + m];
      const double ur = dr * wr[m] + di * wi[m];
      const double ui = di * wr[m] - dr * wi[m];
      o[2 * m * stride] = re[m] - ur;
      o[2 * m * stride + 1] = im[m] - ui;
    }
  }
}

int TFFT4_class::f_fft_overlap_add(const double* in, double* out, int nch, int first) {
  if (!ready) return -1;
  const bool stereo = nch != 1;
  const int half = len0_half;
  const int pre = nstep_default0 - 1;
  double* __restrict re = spec_re.data();
  double* __restrict im = spec_im.data();

  // Old half: the tail of the previous block, or silence plus the pre-load on a new stream.
  if (first < 0) {
    std::fill(re, re + half, 0.0);
    std::fill(im, im + half, 0.0);
    double* pr = re + half - pre;
    double* pi = im + half - pre;
    if (stereo) {
      for (int j = 0; j < pre; ++j) {
        pr[j] = in[2 * j];
        pi[j] = in[2 * j + 1];
      }
      in += 2 * pre;
    } else {
      for (int j = 0; j < pre; ++j) pr[j] = in[j];
      in += pre;
    }
  } else {
    std::copy(tail_re.begin(), tail_re.end(), re);
    std::copy(tail_im.begin(), tail_im.end(), im);
  }
  // New half: left in the real part, right in the imaginary part (mono: imaginary zero).
  if (stereo) {
    for (int j = 0; j < half; ++j) {
      re[half + j] = in[2 * j];
      im[half + j] = in[2 * j + 1];
    }
  } else {
    for (int j = 0; j < half; ++j) re[half + j] = in[j];
    std::fill(im + half, im + 2 * half, 0.0);
  }
  std::copy(re + half, re + 2 * half, tail_re.begin());
  std::copy(im + half, im + 2 * half, tail_im.begin());

  if (phase_start == 1) {
    // Phase 0 is the input itself, delayed like the filtered phases.
    const double* sr = re + half - pre;
    const double* si = im + half - pre;
    if (stereo) {
      for (int m = 0; m < half; ++m) {
        out[2 * m * n_phase] = sr[m];
        out[2 * m * n_phase + 1] = si[m];
      }
    } else {
      for (int m = 0; m < half; ++m) out[m * n_phase] = sr[m];
    }
  }

  // The spectrum stays in spec_re/spec_im for all phases; each inverse works on a copy.
  forward(re, im);
  for (int p = phase_start; p < n_phase; ++p) inverse_to_out(p, out, nch);
  return 0;
}

}  // namespace tavo
