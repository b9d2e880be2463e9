// The bodies of the fused sums (dsp/SincFused.h), built once per variant: each file that
// includes this header is compiled for one instruction set (its own flags), and everything here
// has internal linkage, so that no variant's code stands in for another's.
#pragma once

#include <cmath>
#include <cstddef>

#if defined(__AVX512F__) || defined(__FMA__)
#include <immintrin.h>
#endif

#include "dsp/SincFused.h"
#include "dsp/Simd.h"

namespace tavo::sinc_kernels {
namespace {

#define TAVO_FUSED_INLINE inline __attribute__((always_inline))

using simd::f64x4;
using simd::f64x8;

TAVO_FUSED_INLINE f64x8 fused_load8(const double* p) { return *reinterpret_cast<const simd::f64x8_at*>(p); }
TAVO_FUSED_INLINE f64x4 fused_load4(const double* p) { return *reinterpret_cast<const simd::f64x4_at*>(p); }

// acc += w * x, each lane one fused multiply-add.
TAVO_FUSED_INLINE void fmac8(f64x8& acc, const f64x8& w, const f64x8& x) {
#if defined(__AVX512F__)
  acc = reinterpret_cast<f64x8>(_mm512_fmadd_pd(reinterpret_cast<__m512d>(w), reinterpret_cast<__m512d>(x),
                                                reinterpret_cast<__m512d>(acc)));
#elif defined(__FMA__)
  const f64x4 lo = reinterpret_cast<f64x4>(_mm256_fmadd_pd(
      reinterpret_cast<__m256d>(__builtin_shufflevector(w, w, 0, 1, 2, 3)),
      reinterpret_cast<__m256d>(__builtin_shufflevector(x, x, 0, 1, 2, 3)),
      reinterpret_cast<__m256d>(__builtin_shufflevector(acc, acc, 0, 1, 2, 3))));
  const f64x4 hi = reinterpret_cast<f64x4>(_mm256_fmadd_pd(
      reinterpret_cast<__m256d>(__builtin_shufflevector(w, w, 4, 5, 6, 7)),
      reinterpret_cast<__m256d>(__builtin_shufflevector(x, x, 4, 5, 6, 7)),
      reinterpret_cast<__m256d>(__builtin_shufflevector(acc, acc, 4, 5, 6, 7))));
  acc = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
#else
  for (int l = 0; l < 8; ++l) acc[l] = std::fma(w[l], x[l], acc[l]);
#endif
}

// The weights of x[j .. j+7] from one weight per frame (as SincKernels.cpp's weights8).
template <int kNch>
TAVO_FUSED_INLINE f64x8 fused_weights8(const double* w, int j) {
  if constexpr (kNch == 2) {
    const f64x4 v = fused_load4(w + j / 2);
    return __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3);
  } else {
    return fused_load8(w + j);
  }
}

// The channels' sums from the eight lanes of a sum and a tail: the two halves added, then
// (f0 + f2) + (f1 + f3) per channel for two, the four in pairs for one.
TAVO_FUSED_INLINE void fused_out(const f64x8& a, const double* tail, int nch, double* out) {
  const f64x4 t = __builtin_shufflevector(a, a, 0, 1, 2, 3) + __builtin_shufflevector(a, a, 4, 5, 6, 7);
  if (nch == 2) {
    out[0] = (t[0] + t[2]) + tail[0];
    out[1] = (t[1] + t[3]) + tail[1];
  } else {
    out[0] = ((t[0] + t[1]) + (t[2] + t[3])) + tail[0];
  }
}

// The tail of one instant's sum from j to nd, one double after the other per channel.
template <int kNch>
TAVO_FUSED_INLINE void fused_tail(const double* w, const double* x, int j, int nd, double* tail) {
  double t0 = 0.0, t1 = 0.0;
  if constexpr (kNch == 2) {
    for (int i = j; i < nd; i += 2) {
      t0 = std::fma(w[i / 2], x[i], t0);
      t1 = std::fma(w[i / 2], x[i + 1], t1);
    }
  } else {
    for (int i = j; i < nd; ++i) t0 = std::fma(w[i], x[i], t0);
  }
  tail[0] = t0;
  tail[1] = t1;
}

template <int kNch>
TAVO_FUSED_INLINE void fused_row_n(const double* w, const double* x, int nd, double* out) {
  f64x8 a = {};
  int j = 0;
  for (; j + 8 <= nd; j += 8) fmac8(a, fused_weights8<kNch>(w, j), fused_load8(x + j));
  double tail[2];
  fused_tail<kNch>(w, x, j, nd, tail);
  fused_out(a, tail, kNch, out);
}

TAVO_FUSED_INLINE void fused_six(f64x8& s0, f64x8& s1, f64x8& s2, f64x8& s3, f64x8& s4, f64x8& s5, const f64x8& w,
                                 const double* x, std::ptrdiff_t gap) {
  fmac8(s0, w, fused_load8(x));
  fmac8(s1, w, fused_load8(x + gap));
  fmac8(s2, w, fused_load8(x + 2 * gap));
  fmac8(s3, w, fused_load8(x + 3 * gap));
  fmac8(s4, w, fused_load8(x + 4 * gap));
  fmac8(s5, w, fused_load8(x + 5 * gap));
}

template <int kNch>
TAVO_FUSED_INLINE void fused_row6_n(const double* w, const double* x, std::ptrdiff_t gap, int nd, double* out,
                                    std::ptrdiff_t out_gap) {
  f64x8 a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {};
  int j = 0;
  for (; j + 8 <= nd; j += 8) fused_six(a0, a1, a2, a3, a4, a5, fused_weights8<kNch>(w, j), x + j, gap);
  const f64x8 sums[6] = {a0, a1, a2, a3, a4, a5};
  for (int k = 0; k < 6; ++k) {
    double tail[2];
    fused_tail<kNch>(w, x + k * gap, j, nd, tail);
    fused_out(sums[k], tail, kNch, out + k * out_gap);
  }
}

constexpr double kNoTail[2] = {0.0, 0.0};

TAVO_FUSED_INLINE void fused_six_paired(const double* w, const double* x, std::ptrdiff_t gap, int groups, double* out,
                                        std::ptrdiff_t out_gap) {
  f64x8 a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {};
  for (int g = 0; g < groups; ++g) fused_six(a0, a1, a2, a3, a4, a5, fused_weights8<2>(w, 8 * g), x + 8 * g, gap);
  fused_out(a0, kNoTail, 2, out);
  fused_out(a1, kNoTail, 2, out + out_gap);
  fused_out(a2, kNoTail, 2, out + 2 * out_gap);
  fused_out(a3, kNoTail, 2, out + 3 * out_gap);
  fused_out(a4, kNoTail, 2, out + 4 * out_gap);
  fused_out(a5, kNoTail, 2, out + 5 * out_gap);
}

TAVO_FUSED_INLINE void fused_twelve_paired(const double* w0, const double* w1, const double* x, std::ptrdiff_t gap,
                                           int groups, double* out, std::ptrdiff_t out_gap) {
#if defined(__AVX512F__)
  // Twelve sums in registers: each line of x is loaded once for both rows, so that the loads
  // fall to two thirds of a load a product, and the fused products run at the pipes' rate.
  f64x8 a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {};
  f64x8 b0 = {}, b1 = {}, b2 = {}, b3 = {}, b4 = {}, b5 = {};
  for (int g = 0; g < groups; ++g) {
    const f64x8 u = fused_weights8<2>(w0, 8 * g), v = fused_weights8<2>(w1, 8 * g);
    const double* p = x + 8 * g;
    f64x8 x0 = fused_load8(p), x1 = fused_load8(p + gap), x2 = fused_load8(p + 2 * gap);
    // Each line once in a register for its two products (the compiler would load it again for
    // the second as an operand of its own).
    __asm__("" : "+v"(x0), "+v"(x1), "+v"(x2));
    fmac8(a0, u, x0);
    fmac8(b0, v, x0);
    fmac8(a1, u, x1);
    fmac8(b1, v, x1);
    fmac8(a2, u, x2);
    fmac8(b2, v, x2);
    f64x8 x3 = fused_load8(p + 3 * gap), x4 = fused_load8(p + 4 * gap), x5 = fused_load8(p + 5 * gap);
    __asm__("" : "+v"(x3), "+v"(x4), "+v"(x5));
    fmac8(a3, u, x3);
    fmac8(b3, v, x3);
    fmac8(a4, u, x4);
    fmac8(b4, v, x4);
    fmac8(a5, u, x5);
    fmac8(b5, v, x5);
  }
  const f64x8 as[6] = {a0, a1, a2, a3, a4, a5};
  const f64x8 bs[6] = {b0, b1, b2, b3, b4, b5};
  for (int k = 0; k < 6; ++k) {
    fused_out(as[k], kNoTail, 2, out + k * out_gap);
    fused_out(bs[k], kNoTail, 2, out + k * out_gap + 2);
  }
#else
  // Without the registers for twelve sums, each row's six in turn (the same doubles).
  fused_six_paired(w0, x, gap, groups, out, out_gap);
  fused_six_paired(w1, x, gap, groups, out + 2, out_gap);
#endif
}

void fused_dot_row(const double* w, const double* x, int nd, int nch, double* out) {
  if (nch == 2) {
    fused_row_n<2>(w, x, nd, out);
  } else {
    fused_row_n<1>(w, x, nd, out);
  }
}

void fused_dot_row6(const double* w, const double* x, std::ptrdiff_t gap, int nd, int nch, double* out,
                    std::ptrdiff_t out_gap) {
  if (nch == 2) {
    fused_row6_n<2>(w, x, gap, nd, out, out_gap);
  } else {
    fused_row6_n<1>(w, x, gap, nd, out, out_gap);
  }
}

void fused_dot_six_paired(const double* w, const double* x, std::ptrdiff_t gap, int groups, double* out,
                          std::ptrdiff_t out_gap) {
  fused_six_paired(w, x, gap, groups, out, out_gap);
}

void fused_dot_twelve_paired(const double* w0, const double* w1, const double* x, std::ptrdiff_t gap, int groups,
                             double* out, std::ptrdiff_t out_gap) {
  fused_twelve_paired(w0, w1, x, gap, groups, out, out_gap);
}

#undef TAVO_FUSED_INLINE

}  // namespace
}  // namespace tavo::sinc_kernels
