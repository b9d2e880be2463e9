#include "dsp/TFFT2_class.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "dsp/Simd.h"
#include "platform/WorkerPool.h"

namespace tavo {

namespace {

// The transform loops are also built for AVX2 where the platform can pick a variant at load time
// (dsp/Simd.h); the scalar order of operations is the same in both, only the vector width differs.

constexpr double two_pi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

// The precise half-band low-pass, as fractions of the input rate: flat to 20 kHz at 44.1 kHz,
// stopped from 24.1 kHz (its mirror about the input's Nyquist frequency), Kaiser-windowed for
// 170 dB. Its kernel is about 250 output frames, against the 1365 a 4096-frame block discards
// at each end.
constexpr double kPreciseBand = 0.4535;
constexpr double kPreciseAttenDb = 170.0;

// Modified Bessel function of the first kind, order 0, by its power series to full precision.
double bessel_i0(double x) {
  const double q = x * x / 4.0;
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 500 && term > sum * 1e-20; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

// The radix-2 stages run over split real / imaginary arrays so that the compiler can vectorise
// the butterfly loops; restrict tells it the four runs do not overlap.

// Decimation in frequency: a' = a + b, b' = (a - b) w.
TAVO_SIMD_INLINE void dif_run(double* __restrict ar, double* __restrict ai,
                              double* __restrict br, double* __restrict bi,
                              const double* __restrict wr, const double* __restrict wi, int h) {
  // h is a multiple of 4: fixed runs of 4 let the compiler vectorise at -O2 too.
  for (int k0 = 0; k0 < h; k0 += 4) {
    for (int k = k0; k < k0 + 4; ++k) {
      const double sr = ar[k] + br[k];
      const double si = ai[k] + bi[k];
      const double dr = ar[k] - br[k];
      const double di = ai[k] - bi[k];
      ar[k] = sr;
      ai[k] = si;
      br[k] = dr * wr[k] - di * wi[k];
      bi[k] = dr * wi[k] + di * wr[k];
    }
  }
}

// Decimation in time: t = b w, a' = a + t, b' = a - t.
TAVO_SIMD_INLINE void dit_run(double* __restrict ar, double* __restrict ai,
                              double* __restrict br, double* __restrict bi,
                              const double* __restrict wr, const double* __restrict wi, int h) {
  for (int k0 = 0; k0 < h; k0 += 4) {
    for (int k = k0; k < k0 + 4; ++k) {
      const double tr = br[k] * wr[k] - bi[k] * wi[k];
      const double ti = br[k] * wi[k] + bi[k] * wr[k];
      const double xr = ar[k];
      const double xi = ai[k];
      ar[k] = xr + tr;
      ai[k] = xi + ti;
      br[k] = xr - tr;
      bi[k] = xi - ti;
    }
  }
}

// Forward stages with half-lengths N/2 down to 4; the last two are done by middle_stages.
TAVO_SIMD_CLONES void forward_stages(double* re, double* im, const double* twr, const double* twi,
                                     int n) {
  for (int h = n / 2; h >= 4; h /= 2) {
    for (int j = 0; j < n; j += 2 * h) {
      dif_run(re + j, im + j, re + j + h, im + j + h, twr + (n - 2 * h), twi + (n - 2 * h), h);
    }
  }
}

// Inverse stages with half-lengths 4 up to N/2, after the first two done by middle_stages.
TAVO_SIMD_CLONES void inverse_stages(double* re, double* im, const double* twr, const double* twi,
                                     int n) {
  for (int h = 4; h < n; h *= 2) {
    for (int j = 0; j < n; j += 2 * h) {
      dit_run(re + j, im + j, re + j + h, im + j + h, twr + (h - 1), twi + (h - 1), h);
    }
  }
}

// The last two forward stages (twiddles 1 and -i), the half-sample shift of each bin and the
// first two inverse stages (twiddles 1 and +i), done four bins at a time in registers.
TAVO_SIMD_CLONES void middle_stages(double* __restrict re, double* __restrict im,
                                    const double* __restrict sr, const double* __restrict si, int n) {
  for (int j = 0; j < n; j += 4) {
    double xr0 = re[j], xr1 = re[j + 1], xr2 = re[j + 2], xr3 = re[j + 3];
    double xi0 = im[j], xi1 = im[j + 1], xi2 = im[j + 2], xi3 = im[j + 3];
    // forward, h = 2
    const double ar0 = xr0 + xr2, ai0 = xi0 + xi2, ar2 = xr0 - xr2, ai2 = xi0 - xi2;
    const double ar1 = xr1 + xr3, ai1 = xi1 + xi3, ar3 = xi1 - xi3, ai3 = xr3 - xr1;
    // forward, h = 1
    xr0 = ar0 + ar1; xi0 = ai0 + ai1; xr1 = ar0 - ar1; xi1 = ai0 - ai1;
    xr2 = ar2 + ar3; xi2 = ai2 + ai3; xr3 = ar2 - ar3; xi3 = ai2 - ai3;
    // shift
    double cr0 = xr0 * sr[j] - xi0 * si[j], ci0 = xr0 * si[j] + xi0 * sr[j];
    double cr1 = xr1 * sr[j + 1] - xi1 * si[j + 1], ci1 = xr1 * si[j + 1] + xi1 * sr[j + 1];
    double cr2 = xr2 * sr[j + 2] - xi2 * si[j + 2], ci2 = xr2 * si[j + 2] + xi2 * sr[j + 2];
    double cr3 = xr3 * sr[j + 3] - xi3 * si[j + 3], ci3 = xr3 * si[j + 3] + xi3 * sr[j + 3];
    // inverse, h = 1
    const double br0 = cr0 + cr1, bi0 = ci0 + ci1, br1 = cr0 - cr1, bi1 = ci0 - ci1;
    const double br2 = cr2 + cr3, bi2 = ci2 + ci3, br3 = cr2 - cr3, bi3 = ci2 - ci3;
    // inverse, h = 2: the odd pair's twiddle is +i
    re[j] = br0 + br2; im[j] = bi0 + bi2; re[j + 2] = br0 - br2; im[j + 2] = bi0 - bi2;
    re[j + 1] = br1 - bi3; im[j + 1] = bi1 + br3; re[j + 3] = br1 + bi3; im[j + 3] = bi1 - br3;
  }
}

// Copies n frames of two doubles.
void copy_frames(double* __restrict dst, const double* __restrict src, int n) {
  std::memcpy(dst, src, sizeof(double) * 2 * static_cast<size_t>(n));
}

}  // namespace

TFFT2_class::TFFT2_class(int log2n_arg, bool precise) {
  if (log2n_arg < 2 || log2n_arg > 20) {
    throw std::invalid_argument("TFFT2_class: log2n out of range");
  }
  if (precise) {
    // Kaiser's estimates: order from the attenuation and the transition width at the output
    // rate (half of 1 - 2 x band), beta from the attenuation. The half order is odd, so that
    // the outermost taps are the half-band's non-zero ones.
    const double width = pi * (1.0 - 2.0 * kPreciseBand);  // rad per output sample
    const double order = (kPreciseAttenDb - 8.0) / (2.285 * width);
    int m = static_cast<int>(std::ceil(order / 2.0));
    if (m % 2 == 0) ++m;
    const double beta = 0.1102 * (kPreciseAttenDb - 8.7);
    const double i0_beta = bessel_i0(beta);
    precise_taps_odd.clear();
    for (int n = 1; n <= m; n += 2) {
      const double r = static_cast<double>(n) / m;
      const double w = bessel_i0(beta * std::sqrt(1.0 - r * r)) / i0_beta;
      precise_taps_odd.push_back(std::sin(pi * n / 2.0) / (pi * n) * w);
    }
    precise_half_order = m;
    // The kernel must fit in the frames a block discards at each end (N2 / 6).
    if ((1 << (log2n_arg + 1)) / 6 < m) throw std::invalid_argument("TFFT2_class: log2n too small for precise");
  }
  log2n = log2n_arg;
  make_w_fwd(log2n);
  make_bitrev(log2n, 0);
  log2n2 = log2n + 1;
  make_w_inv(log2n2);
  make_bitrev(log2n2, 1);
  const int n2 = get_len2();
  scale2 = (1.0 / n2) * 2.0;
  edge_div = 3;
  edge_len = n2 / (2 * edge_div);
  fade_len = n2 / 2 - 2 * edge_len;
  fade_in.assign(static_cast<size_t>(fade_len) + 1, 0.0);
  fade_out.assign(static_cast<size_t>(fade_len) + 1, 0.0);
  const double step = 1.0 / (fade_len - 1);
  for (int k = 0; k < fade_len; ++k) {
    fade_in[k] = k * step;
    fade_out[k] = 1.0 - fade_in[k];
  }
  work.assign(2 * (static_cast<size_t>(n2) + 1), 0.0);
  overlap.assign(2 * (static_cast<size_t>(n2) + 1), 0.0);
  hist.assign(2 * (static_cast<size_t>(get_len()) + 1), 0.0);
  make_fast_tables();
}

int TFFT2_class::two_pow(int a) { return a < 0 ? 1 : 1 << a; }

int TFFT2_class::output_frames(int len, int mode) const {
  if (len <= 0) return 0;
  const int n = get_len();
  if (mode == 0) return 2 * len - n;
  if (mode == 2) return 2 * len + n;
  return 2 * len;
}

void TFFT2_class::make_w_fwd(int log2) {
  const int n = two_pow(log2);
  w_fwd.assign(2 * static_cast<size_t>(n), 0.0);
  for (int m = 0; m < n; ++m) {
    const double angle = (m * two_pi) / n;
    w_fwd[2 * m] = std::cos(angle);
    w_fwd[2 * m + 1] = -std::sin(angle);
  }
}

void TFFT2_class::make_w_inv(int log2) {
  const int n = two_pow(log2);
  w_inv.assign(2 * static_cast<size_t>(n), 0.0);
  for (int m = 0; m < n; ++m) {
    const double angle = (m * two_pi) / n;
    w_inv[2 * m] = std::cos(angle);
    w_inv[2 * m + 1] = std::sin(angle);
  }
}

void TFFT2_class::make_bitrev(int log2, int which) {
  const int n = two_pow(log2);
  std::vector<int32_t>& rev = which == 0 ? bitrev : bitrev2;
  rev.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    int r = 0;
    for (int b = 0; b < log2; ++b) r |= ((i >> b) & 1) << (log2 - 1 - b);
    rev[i] = r;
  }
}

void TFFT2_class::make_fast_tables() {
  const int n = get_len();
  const int half = n / 2;
  stage_fwd_re.assign(n, 0.0);
  stage_fwd_im.assign(n, 0.0);
  stage_inv_re.assign(n, 0.0);
  stage_inv_im.assign(n, 0.0);
  // Forward stage with half-length h uses w_fwd[k (N / 2h)], stored at N - 2h + k.
  for (int h = half; h >= 1; h /= 2) {
    const int g = n / (2 * h);
    for (int k = 0; k < h; ++k) {
      stage_fwd_re[n - 2 * h + k] = w_fwd[2 * (k * g)];
      stage_fwd_im[n - 2 * h + k] = w_fwd[2 * (k * g) + 1];
    }
  }
  // Inverse (time-decimated, N points) stage with half-length h uses e^(+2 pi i k / 2h), which
  // is w_inv[k (N2 / 2h)], stored at h - 1 + k.
  const int n2 = get_len2();
  for (int h = 1; h <= half; h *= 2) {
    const int g = n2 / (2 * h);
    for (int k = 0; k < h; ++k) {
      stage_inv_re[h - 1 + k] = w_inv[2 * (k * g)];
      stage_inv_im[h - 1 + k] = w_inv[2 * (k * g) + 1];
    }
  }
  // Odd output samples of the widened block: y[2m + 1] = (1/N) sum_k c[k] e^(2 pi i k m / N)
  // with c[k] = X[k] e^(i pi k / N) below the Nyquist bin, -X[k] e^(i pi k / N) above it and 0 at
  // it (its two halves cancel). The forward transform leaves X in bit-reversed order, so the
  // factors are stored that way and the inverse takes them without reordering.
  // The precise response replaces the sign by the half-band's smooth odd-sample factor.
  const std::vector<double> odd = precise_odd_factors();
  shift_re.assign(n, 0.0);
  shift_im.assign(n, 0.0);
  for (int i = 0; i < n; ++i) {
    const int k = bitrev[i];
    const double sign = !odd.empty() ? odd[k] : k < half ? 1.0 : k == half ? 0.0 : -1.0;
    shift_re[i] = sign * w_inv[2 * k] * scale2;
    shift_im[i] = sign * w_inv[2 * k + 1] * scale2;
  }
  scratch.re.assign(n, 0.0);
  scratch.im.assign(n, 0.0);
}

void TFFT2_class::set_pool(WorkerPool* p) { pool = p; }
std::vector<double> TFFT2_class::precise_odd_factors() {
  std::vector<double> d;
  if (precise_half_order == 0) return d;
  const int n = get_len();
  const int n2 = get_len2();
  d.assign(n, 0.0);
  // H[k] - H[k + N] = 4 sum over odd taps h[j] cos(2 pi k j / N2); the cosines are the inverse
  // twiddles, indexed exactly, and the sum is long so it is kept in extended precision.
  for (int k = 0; k < n; ++k) {
    if (2 * k == n) continue;  // the input's Nyquist bin: its two halves cancel
    long double acc = 0.0L;
    for (std::size_t t = 0; t < precise_taps_odd.size(); ++t) {
      const long long j = 2 * static_cast<long long>(t) + 1;
      acc += static_cast<long double>(precise_taps_odd[t]) * w_inv[2 * static_cast<std::size_t>((k * j) % n2)];
    }
    d[k] = static_cast<double>(4.0L * acc);
  }
  return d;
}

double TFFT2_class::response(double hz, double rate) const {
  const double f = hz / rate;  // cycles per input frame
  if (precise_half_order == 0) return f < 0.5 ? 1.0 : f == 0.5 ? 0.5 : 0.0;
  // H(f) = h[0] + 2 sum h[j] cos(2 pi f j / 2) over the odd taps, h[0] = 1/2.
  long double acc = 0.5L;
  for (std::size_t t = 0; t < precise_taps_odd.size(); ++t) {
    const double j = 2.0 * static_cast<double>(t) + 1.0;
    acc += 2.0L * precise_taps_odd[t] * std::cos(pi * f * j);
  }
  return static_cast<double>(acc);
}

int TFFT2_class::fft(int log2, double* data, int inverse) const {
  if (log2 != (inverse ? log2n2 : log2n)) return -1;
  const int n = two_pow(log2);
  const std::vector<double>& w = inverse ? w_inv : w_fwd;
  const std::vector<int32_t>& rev = inverse ? bitrev2 : bitrev;
  for (int s = 0; s < log2; ++s) {
    const int h = n >> (s + 1);
    const int g = 1 << s;
    for (int j = 0; j < g; ++j) {
      for (int k = 0; k < h; ++k) {
        double* a = data + 2 * (2 * h * j + k);
        double* b = a + 2 * h;
        const double dr = a[0] - b[0];
        const double di = a[1] - b[1];
        a[0] += b[0];
        a[1] += b[1];
        const double wr = w[2 * (k * g)];
        const double wi = w[2 * (k * g) + 1];
        b[0] = dr * wr - di * wi;
        b[1] = dr * wi + di * wr;
      }
    }
  }
  if (inverse) {
    for (int i = 0; i < 2 * n; ++i) data[i] *= scale2;
  }
  for (int i = 0; i < n; ++i) {
    if (i < rev[i]) {
      std::swap(data[2 * i], data[2 * rev[i]]);
      std::swap(data[2 * i + 1], data[2 * rev[i] + 1]);
    }
  }
  return 0;
}

void TFFT2_class::double_block(const double* in, int f, Scratch& s, double* out) const {
  const int n = get_len();
  double* __restrict re = s.re.data();
  double* __restrict im = s.im.data();
  // Block frame k is stream frame f + k; frames before the call's first come from hist.
  const int from_hist = f < 0 ? -f : 0;
  for (int k = 0; k < from_hist; ++k) {
    re[k] = hist[2 * k];
    im[k] = hist[2 * k + 1];
  }
  for (int k = from_hist; k < n; ++k) {
    re[k] = in[2 * (f + k)];
    im[k] = in[2 * (f + k) + 1];
  }

  forward_stages(re, im, stage_fwd_re.data(), stage_fwd_im.data(), n);
  middle_stages(re, im, shift_re.data(), shift_im.data(), n);
  inverse_stages(re, im, stage_inv_re.data(), stage_inv_im.data(), n);

  // Output frame 2m is block input frame m, frame 2m + 1 the odd sample just computed.
  double* __restrict y = out;
  for (int m = 0; m < from_hist; ++m) {
    y[4 * m] = hist[2 * m];
    y[4 * m + 1] = hist[2 * m + 1];
    y[4 * m + 2] = re[m];
    y[4 * m + 3] = im[m];
  }
  for (int m = from_hist; m < n; ++m) {
    y[4 * m] = in[2 * (f + m)];
    y[4 * m + 1] = in[2 * (f + m) + 1];
    y[4 * m + 2] = re[m];
    y[4 * m + 3] = im[m];
  }
}

void TFFT2_class::double_blocks(const double* in, int f0, int nblk) {
  const int n = get_len();
  const auto stride = 4 * static_cast<std::size_t>(n);
  if (blocks.size() < stride * nblk) blocks.resize(stride * nblk);
  while (piece_scratch.size() < static_cast<std::size_t>(pool->threads()))
    piece_scratch.push_back({std::vector<double>(n), std::vector<double>(n)});
  // One block a piece, so that a thread the machine holds back delays no others; each block
  // writes only its own buffer, with the transform buffers of the thread that runs it.
  pool->for_each_on(static_cast<std::size_t>(nblk), [&](std::size_t b, int thread) {
    double_block(in, f0 + static_cast<int>(b) * (n / 2), piece_scratch[static_cast<std::size_t>(thread)],
                 blocks.data() + stride * b);
  });
}

void TFFT2_class::join_blocks(double* out, int nblk, bool first, bool last) {
  const int n = get_len();
  const int h2 = n;
  const int x = edge_len;
  const int c = fade_len;
  const auto stride = 4 * static_cast<std::size_t>(n);
  const double* fin = fade_in.data();
  const double* fout = fade_out.data();
  // Block b's output hop needs only block b and the second half of block b - 1 (or, for the
  // call's first block, the overlap the previous call left): the joins run at once too, each
  // value computed as the one-thread join computes it.
  pool->for_each(static_cast<std::size_t>(nblk), [&](std::size_t piece) {
    const int b = static_cast<int>(piece);
    double* o = out + 2 * static_cast<std::size_t>(h2) * b;
    const double* y = blocks.data() + stride * b;
    if (first && b == 0) {
      copy_frames(o, y, h2);
    } else if (b == 0) {
      const double* ov = overlap.data();
      copy_frames(o, ov, x);
      for (int k = 0; k < c; ++k) {
        const int t = x + k;
        o[2 * t] = y[2 * t] * fin[k] + ov[2 * t];
        o[2 * t + 1] = y[2 * t + 1] * fin[k] + ov[2 * t + 1];
      }
      copy_frames(o + 2 * (x + c), y + 2 * (x + c), h2 - x - c);
    } else {
      const double* y2 = blocks.data() + stride * (b - 1) + 2 * h2;  // second half of block b - 1
      copy_frames(o, y2, x);
      for (int k = 0; k < c; ++k) {
        const int t = x + k;
        const double o0 = y2[2 * t] * fout[k];
        const double o1 = y2[2 * t + 1] * fout[k];
        o[2 * t] = y[2 * t] * fin[k] + o0;
        o[2 * t + 1] = y[2 * t + 1] * fin[k] + o1;
      }
      copy_frames(o + 2 * (x + c), y + 2 * (x + c), h2 - x - c);
    }
    if (last && b == nblk - 1) copy_frames(o + 2 * h2, y + 2 * h2, h2);
  });
  // The blend partner of the next call: the start of the last block's second half.
  const double* y2 = blocks.data() + stride * (nblk - 1) + 2 * h2;
  double* ov = overlap.data();
  copy_frames(ov, y2, x);
  for (int k = 0; k < c; ++k) {
    const int t = x + k;
    ov[2 * t] = y2[2 * t] * fout[k];
    ov[2 * t + 1] = y2[2 * t + 1] * fout[k];
  }
}

int TFFT2_class::f_fft_overlap_2times(const double* in, double* out, int nch, int len, int mode) {
  if (nch != 2) return -1;
  const int n = get_len();
  if (len < 0 || len % n != 0) return -2;
  if (len == 0) return 0;

  const int half = n / 2;   // H, input hop
  const int h2 = n;         // H2, output hop
  const int x = edge_len;   // X
  const int c = fade_len;   // C
  const bool first = mode == 0;
  const bool last = mode == 2;
  const int nblk = len / half - (first ? 1 : 0);
  int f = first ? 0 : -half;
  double* o = out;
  double* ov = overlap.data();
  const double* fin = fade_in.data();
  const double* fout = fade_out.data();

  if (pool != nullptr && pool->threads() > 1 && nblk > 1) {
    double_blocks(in, f, nblk);
    join_blocks(out, nblk, first, last);
  } else {
    for (int b = 0; b < nblk; ++b, f += half, o += 2 * h2) {
      const double* y = work.data();
      double_block(in, f, scratch, work.data());
      if (first && b == 0) {
        copy_frames(o, y, h2);
      } else {
        copy_frames(o, ov, x);
        for (int k = 0; k < c; ++k) {
          const int t = x + k;
          o[2 * t] = y[2 * t] * fin[k] + ov[2 * t];
          o[2 * t + 1] = y[2 * t + 1] * fin[k] + ov[2 * t + 1];
        }
        copy_frames(o + 2 * (x + c), y + 2 * (x + c), h2 - x - c);
      }
      if (last && b == nblk - 1) copy_frames(o + 2 * h2, y + 2 * h2, h2);
      // Blend partner of the next block: the start of this block's second half.
      const double* y2 = y + 2 * h2;
      copy_frames(ov, y2, x);
      for (int k = 0; k < c; ++k) {
        const int t = x + k;
        ov[2 * t] = y2[2 * t] * fout[k];
        ov[2 * t + 1] = y2[2 * t + 1] * fout[k];
      }
    }
  }
  if (mode == 0 || mode == 1) copy_frames(hist.data(), in + 2 * (len - half), half);
  return 0;
}

}  // namespace tavo
