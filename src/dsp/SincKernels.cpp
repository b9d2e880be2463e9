#include "dsp/SincKernels.h"

#include <cstring>

#include "dsp/Pi.h"
#include "dsp/Simd.h"

namespace tavo::sinc_kernels {

namespace {

// The inner loops are also built for AVX2 where the platform picks a variant at load time
// (dsp/Simd.h); the order of operations per output value is the same in both.

// Four doubles as one value (dsp/Simd.h): one AVX register or two SSE registers.
using simd::f64x4;
using simd::load4;
using simd::shuffle;

// acc += w * p[0..3].
TAVO_SIMD_INLINE void mac4(f64x4& acc, const f64x4& w, const double* p) { acc += w * load4(p); }

// Sums of one or two channels from the lanes of a sum of four-double groups and a tail, for
// interleaved frames of nch doubles (the groups start on a frame).
TAVO_SIMD_INLINE void lanes_out(const f64x4& t, const double* tail, int nch, double* out) {
  if (nch == 2) {
    out[0] = (t[0] + t[2]) + tail[0];
    out[1] = (t[1] + t[3]) + tail[1];
  } else {
    out[0] = ((t[0] + t[1]) + (t[2] + t[3])) + tail[0];
  }
}

// The dot products' sums are eight lanes each (f64x8), one group of eight doubles a step: lanes
// 0 .. 3 and 4 .. 7 are what two four-double sums held before, added in the same order, so the
// values are the same in the AVX-512, AVX2 and baseline variants (one, two or four registers).
using simd::f64x8;
using simd::load8;

// acc += w * p[0..7].
TAVO_SIMD_INLINE void mac8(f64x8& acc, const f64x8& w, const double* p) { acc += w * load8(p); }

// The weights of the eight doubles x[j .. j+7] (j a multiple of 8) from one weight per frame:
// w[j .. j+7] for one channel, each of w[j/2 .. j/2+3] twice for two (one load, one shuffle).
template <int kNch>
TAVO_SIMD_INLINE f64x8 weights8(const double* w, int j) {
  if constexpr (kNch == 2) {
    return simd::widen<0, 0, 1, 1, 2, 2, 3, 3>(load4(w + j / 2));
  } else {
    return load8(w + j);
  }
}

// The four-double sum the lanes of a make: its two halves added.
TAVO_SIMD_INLINE f64x4 halves(const f64x8& a) { return simd::low4(a) + simd::high4(a); }

// s_k += w * x_k[j .. j+7] for the six instants' sums of a group of eight doubles.
TAVO_SIMD_INLINE void mac_six(f64x8& s0, f64x8& s1, f64x8& s2, f64x8& s3, f64x8& s4, f64x8& s5, const f64x8& w,
                              const double* const* x, std::ptrdiff_t j) {
  mac8(s0, w, x[0] + j);
  mac8(s1, w, x[1] + j);
  mac8(s2, w, x[2] + j);
  mac8(s3, w, x[3] + j);
  mac8(s4, w, x[4] + j);
  mac8(s5, w, x[5] + j);
}

// The tail of one instant's sum: the doubles from j to nd, one after the other per channel, from
// a sum of 0 (two named sums, which stay in registers: an array went through memory).
template <int kNch>
TAVO_SIMD_INLINE void tail_sums(const double* w, const double* x, int j, int nd, double* tail) {
  double t0 = 0.0, t1 = 0.0;
  if constexpr (kNch == 2) {
    for (int i = j; i < nd; i += 2) {
      t0 += w[i / 2] * x[i];
      t1 += w[i / 2] * x[i + 1];
    }
  } else {
    for (int i = j; i < nd; ++i) t0 += w[i] * x[i];
  }
  tail[0] = t0;
  tail[1] = t1;
}

// dot_row's sum; dot_row6_n does each of its instants operation for operation the same way.
template <int kNch>
TAVO_SIMD_INLINE void dot_row_n(const double* w, const double* x, int nd, double* out) {
  f64x8 a = {};
  int j = 0;
  for (; j + 8 <= nd; j += 8) mac8(a, weights8<kNch>(w, j), x + j);
  double tail[2];
  tail_sums<kNch>(w, x, j, nd, tail);
  lanes_out(halves(a), tail, kNch, out);
}

// Each group of weights is loaded once for the six instants, and its products go into the
// instants' sums right away (the sums stay in registers).
template <int kNch>
TAVO_SIMD_INLINE void dot_row6_n(const double* w, const double* x, std::ptrdiff_t gap, int nd, double* out,
                                 std::ptrdiff_t out_gap) {
  const double* xs[6] = {x, x + gap, x + 2 * gap, x + 3 * gap, x + 4 * gap, x + 5 * gap};
  f64x8 a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {};
  int j = 0;
  for (; j + 8 <= nd; j += 8) mac_six(a0, a1, a2, a3, a4, a5, weights8<kNch>(w, j), xs, j);
  const f64x4 t[6] = {halves(a0), halves(a1), halves(a2), halves(a3), halves(a4), halves(a5)};
  for (int k = 0; k < 6; ++k) {
    double tail[2];
    tail_sums<kNch>(w, xs[k], j, nd, tail);
    lanes_out(t[k], tail, kNch, out + k * out_gap);
  }
}

// The twelve sums of a run of fir_run, named so that they stay in registers (an array of sums
// went through memory).
struct RunSums {
  f64x4 a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11;
};

// One tap's products added to a run's sums; t4: the tap four times.
TAVO_SIMD_INLINE void mac_run(RunSums& r, const double* t4, const double* s) {
  const f64x4 tv = load4(t4);
  mac4(r.a0, tv, s);
  mac4(r.a1, tv, s + 4);
  mac4(r.a2, tv, s + 8);
  mac4(r.a3, tv, s + 12);
  mac4(r.a4, tv, s + 16);
  mac4(r.a5, tv, s + 20);
  mac4(r.a6, tv, s + 24);
  mac4(r.a7, tv, s + 28);
  mac4(r.a8, tv, s + 32);
  mac4(r.a9, tv, s + 36);
  mac4(r.a10, tv, s + 40);
  mac4(r.a11, tv, s + 44);
}

// A run's 48 outputs.
TAVO_SIMD_INLINE void store_run(double* y, const RunSums& r) {
  using simd::store4;
  store4(y, r.a0);
  store4(y + 4, r.a1);
  store4(y + 8, r.a2);
  store4(y + 12, r.a3);
  store4(y + 16, r.a4);
  store4(y + 20, r.a5);
  store4(y + 24, r.a6);
  store4(y + 28, r.a7);
  store4(y + 32, r.a8);
  store4(y + 36, r.a9);
  store4(y + 40, r.a10);
  store4(y + 44, r.a11);
}

}  // namespace

TAVO_SIMD_CLONES void fir_run(const double* src, const double* src_odd, double* y, std::ptrdiff_t n,
                              const double* taps4, int ntaps, int nch) {
  // Twelve sums of four share each tap's load, so that loads hardly outnumber the products.
  constexpr int kRun = 48;
  const std::ptrdiff_t tap_step = nch;
  std::ptrdiff_t q = 0;
  for (; q + kRun <= n; q += kRun) {
    RunSums r = {};
    // An even and an odd tap a step: each reads its own copy without choosing one per tap.
    const double* even = src + q;
    const double* odd = src_odd + q - tap_step;
    int p = 0;
    for (; p + 2 <= ntaps; p += 2, even -= 2 * tap_step, odd -= 2 * tap_step) {
      mac_run(r, taps4 + 4 * p, even);
      mac_run(r, taps4 + 4 * p + 4, odd);
    }
    if (p < ntaps) mac_run(r, taps4 + 4 * p, even);
    store_run(y + q, r);
  }
  for (; q < n; ++q) {
    double acc = 0.0;
    for (int p = 0; p < ntaps; ++p) acc += taps4[4 * p] * src[q - static_cast<std::ptrdiff_t>(p) * nch];
    y[q] = acc;
  }
}

// The clones' bodies are helpers inlined into them: Clang refuses a vector passed by value in a
// call made from the AVX2 clone itself to a helper built without AVX, inlined or not.
TAVO_SIMD_INLINE void sinc_sum_body(const double* x, int n, double d0, long long c0, double s, int nch, double* out) {
  const double scale = ((c0 & 1) ? -s : s) / kPi;
  const f64x4 sc = {scale, -scale, scale, -scale};  // lanes l and l + 4 share a parity
  const f64x4 o0 = {0.0, 1.0, 2.0, 3.0};
  const f64x4 o1 = {4.0, 5.0, 6.0, 7.0};
  f64x4 acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
  double k0 = static_cast<double>(c0);
  int j = 0;
  for (; j + 8 <= n; j += 8, k0 -= 8.0) {
    const f64x4 wa = sc / (d0 + (k0 - o0));  // weights j .. j+3
    const f64x4 wb = sc / (d0 + (k0 - o1));  // weights j+4 .. j+7
    if (nch == 2) {
      const double* xs = x + 2 * j;
      mac4(acc0, shuffle<0, 0, 1, 1>(wa), xs);
      mac4(acc1, shuffle<2, 2, 3, 3>(wa), xs + 4);
      mac4(acc2, shuffle<0, 0, 1, 1>(wb), xs + 8);
      mac4(acc3, shuffle<2, 2, 3, 3>(wb), xs + 12);
    } else {
      mac4(acc0, wa, x + j);
      mac4(acc1, wb, x + j + 4);
    }
  }
  double tail[2] = {0.0, 0.0};
  for (; j < n; ++j, k0 -= 1.0) {
    const double wj = sc[j & 3] / (d0 + k0);
    for (int c = 0; c < nch; ++c) tail[c] += wj * x[j * nch + c];
  }
  const f64x4 t = (acc0 + acc1) + (acc2 + acc3);
  if (nch == 2) {
    out[0] += (t[0] + t[2]) + tail[0];
    out[1] += (t[1] + t[3]) + tail[1];
  } else {
    out[0] += ((t[0] + t[1]) + (t[2] + t[3])) + tail[0];
  }
}

TAVO_SIMD_CLONES void sinc_sum(const double* x, int n, double d0, long long c0, double s, int nch, double* out) {
  sinc_sum_body(x, n, d0, c0, s, nch, out);
}

TAVO_SIMD_CLONES void dot_frames(const double* w, const double* x, std::ptrdiff_t n, int nch, double* out) {
  constexpr int kLanes = 8;
  double acc[kLanes] = {};
  std::ptrdiff_t k = 0;
  for (; k + kLanes <= n; k += kLanes)
    for (int l = 0; l < kLanes; ++l) acc[l] += w[k + l] * x[k + l];
  double tail[2] = {0.0, 0.0};
  for (std::ptrdiff_t r = k; r < n; ++r) tail[(r - k) % nch] += w[r] * x[r];
  if (nch == 1) {
    out[0] = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7])) + tail[0];
  } else {
    out[0] = ((acc[0] + acc[2]) + (acc[4] + acc[6])) + tail[0];
    out[1] = ((acc[1] + acc[3]) + (acc[5] + acc[7])) + tail[1];
  }
}

TAVO_SIMD_CLONES_WIDE void dot_row(const double* w, const double* x, int nd, int nch, double* out) {
  if (nch == 2) {
    dot_row_n<2>(w, x, nd, out);
  } else {
    dot_row_n<1>(w, x, nd, out);
  }
}

TAVO_SIMD_CLONES_WIDE void dot_row6(const double* w, const double* x, std::ptrdiff_t gap, int nd, int nch, double* out,
                               std::ptrdiff_t out_gap) {
  if (nch == 2) {
    dot_row6_n<2>(w, x, gap, nd, out, out_gap);
  } else {
    dot_row6_n<1>(w, x, gap, nd, out, out_gap);
  }
}

TAVO_SIMD_INLINE void dot_six_paired_body(const double* w, const double* x, std::ptrdiff_t gap, int groups,
                                          double* out, std::ptrdiff_t out_gap) {
  const double* xs[6] = {x, x + gap, x + 2 * gap, x + 3 * gap, x + 4 * gap, x + 5 * gap};
  f64x8 a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {};
  for (int g = 0; g < groups; ++g) mac_six(a0, a1, a2, a3, a4, a5, weights8<2>(w, 8 * g), xs, 8 * g);
  const f64x4 t[6] = {halves(a0), halves(a1), halves(a2), halves(a3), halves(a4), halves(a5)};
  const double no_tail[2] = {0.0, 0.0};
  for (int k = 0; k < 6; ++k) lanes_out(t[k], no_tail, 2, out + k * out_gap);
}

TAVO_SIMD_CLONES_WIDE void dot_six_paired(const double* w, const double* x, std::ptrdiff_t gap, int groups,
                                          double* out, std::ptrdiff_t out_gap) {
  dot_six_paired_body(w, x, gap, groups, out, out_gap);
}

void pair_row(const double* row, int nstep0, int shift, double* out, int pad) {
  std::memset(out, 0, static_cast<std::size_t>(paired_row_doubles(nstep0, pad)) * sizeof(double));
  for (int f = 0; f < 2 * nstep0; ++f) out[pad + f + shift] = row[f];
}

}  // namespace tavo::sinc_kernels
