#include "dsp/TFFT2_class.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "dsp/Kaiser.h"
#include "dsp/Pi.h"
#include "dsp/Radix2.h"
#include "dsp/Simd.h"
#include "platform/WorkerPool.h"

namespace tavo {

namespace {

// The transform loops are also built for AVX2 and AVX-512 where the platform can pick a variant
// at load time (dsp/Simd.h); the scalar order of operations is the same in all, only the vector
// width differs (eight lanes in the AVX-512 variant, four in the others).

// The precise low-pass at the output rate, as fractions of the input rate: flat to 20 kHz at
// 44.1 kHz, stopped from the input's Nyquist frequency (22.05 kHz), so that no image of the
// input's band passes; Kaiser-windowed by the estimate for 170 dB, which these taps meet at 165
// dB (the pass band's ripple as small, 6e-9). Its kernel is about 490 output frames: a 4096-frame
// block keeps 2 x 3848 of its 8192 output frames (see precise_call).
constexpr double kPreciseBand = 0.4535;
constexpr double kPreciseStop = 0.5;
constexpr double kPreciseAttenDb = 170.0;

// The block's transforms are the radix-2 stages of `fft` (forward decimated in frequency, inverse
// in time) over split real / imaginary arrays, done two stages at a time: the four values a pair
// of stages combines stay in registers between them, so a block makes half the passes over its
// values, each butterfly still the same operations on the same values in the same order. The
// inverse twiddles are the forward ones conjugated (the same angles, computed alike), so one
// table serves both directions.

// Decimation in frequency: a' = a + b, b' = (a - b) w.
TAVO_SIMD_INLINE void dif_run(double* __restrict ar, double* __restrict ai, double* __restrict br,
                              double* __restrict bi, const double* __restrict wr, const double* __restrict wi, int h) {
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

// Decimation in time: t = b conj(w), a' = a + t, b' = a - t, w a forward twiddle. With v =
// conj(w) the product b v is (br vr - bi vi, br vi + bi vr), and vi = -wi makes those exactly
// br wr + bi wi and bi wr - br wi.
TAVO_SIMD_INLINE void dit_run(double* __restrict ar, double* __restrict ai, double* __restrict br,
                              double* __restrict bi, const double* __restrict wr, const double* __restrict wi, int h) {
  for (int k0 = 0; k0 < h; k0 += 4) {
    for (int k = k0; k < k0 + 4; ++k) {
      const double tr = br[k] * wr[k] + bi[k] * wi[k];
      const double ti = bi[k] * wr[k] - br[k] * wi[k];
      const double xr = ar[k];
      const double xi = ai[k];
      ar[k] = xr + tr;
      ai[k] = xi + ti;
      br[k] = xr - tr;
      bi[k] = xi - ti;
    }
  }
}

// The last two forward stages (twiddles 1 and -i), the half-sample shift of each bin and the
// first two inverse stages (twiddles 1 and +i), done four bins at a time in registers.
TAVO_SIMD_INLINE void middle_run(double* __restrict re, double* __restrict im, const double* __restrict sr,
                                 const double* __restrict si, int n) {
  for (int j = 0; j < n; j += 4) {
    double xr0 = re[j], xr1 = re[j + 1], xr2 = re[j + 2], xr3 = re[j + 3];
    double xi0 = im[j], xi1 = im[j + 1], xi2 = im[j + 2], xi3 = im[j + 3];
    // forward, h = 2
    const double ar0 = xr0 + xr2, ai0 = xi0 + xi2, ar2 = xr0 - xr2, ai2 = xi0 - xi2;
    const double ar1 = xr1 + xr3, ai1 = xi1 + xi3, ar3 = xi1 - xi3, ai3 = xr3 - xr1;
    // forward, h = 1
    xr0 = ar0 + ar1;
    xi0 = ai0 + ai1;
    xr1 = ar0 - ar1;
    xi1 = ai0 - ai1;
    xr2 = ar2 + ar3;
    xi2 = ai2 + ai3;
    xr3 = ar2 - ar3;
    xi3 = ai2 - ai3;
    // shift
    double cr0 = xr0 * sr[j] - xi0 * si[j], ci0 = xr0 * si[j] + xi0 * sr[j];
    double cr1 = xr1 * sr[j + 1] - xi1 * si[j + 1], ci1 = xr1 * si[j + 1] + xi1 * sr[j + 1];
    double cr2 = xr2 * sr[j + 2] - xi2 * si[j + 2], ci2 = xr2 * si[j + 2] + xi2 * sr[j + 2];
    double cr3 = xr3 * sr[j + 3] - xi3 * si[j + 3], ci3 = xr3 * si[j + 3] + xi3 * sr[j + 3];
    // inverse, h = 1
    const double br0 = cr0 + cr1, bi0 = ci0 + ci1, br1 = cr0 - cr1, bi1 = ci0 - ci1;
    const double br2 = cr2 + cr3, bi2 = ci2 + ci3, br3 = cr2 - cr3, bi3 = ci2 - ci3;
    // inverse, h = 2: the odd pair's twiddle is +i
    re[j] = br0 + br2;
    im[j] = bi0 + bi2;
    re[j + 2] = br0 - br2;
    im[j + 2] = bi0 - bi2;
    re[j + 1] = br1 - bi3;
    im[j + 1] = bi1 + br3;
    re[j + 3] = br1 + bi3;
    im[j + 3] = bi1 - br3;
  }
}

using simd::f64x4;
using simd::f64x8;
using simd::load4;
using simd::store4;

// Groups of up to this many values are transformed one after another, each in the L1 cache:
// 1024 complex values are 16 KB, which leaves the twiddles and the shift factors room.
constexpr int kCacheValues = 1024;

// The stage pairs run on vectors of four or of eight doubles (V): eight where a pair's
// half-length q is a multiple of 8, one AVX-512 register, two AVX2 ones or four SSE2 ones; the
// same operations on every lane either way, so the values do not depend on the width.
template <class V>
constexpr int kLanesOf = sizeof(V) / sizeof(double);

template <class V>
TAVO_SIMD_INLINE V vload(const double* p) {
  if constexpr (kLanesOf<V> == 8) {
    return simd::load8(p);
  } else {
    return load4(p);
  }
}
TAVO_SIMD_INLINE void vstore(double* p, const f64x4& v) { store4(p, v); }
TAVO_SIMD_INLINE void vstore(double* p, const f64x8& v) { simd::store8(p, v); }

// Four or eight complex values, real and imaginary parts in separate vectors.
template <class V>
struct Cv {
  V re, im;
};
using C4 = Cv<f64x4>;
using C8 = Cv<f64x8>;
template <class V>
TAVO_SIMD_INLINE Cv<V> operator+(Cv<V> a, Cv<V> b) {
  return {a.re + b.re, a.im + b.im};
}
template <class V>
TAVO_SIMD_INLINE Cv<V> operator-(Cv<V> a, Cv<V> b) {
  return {a.re - b.re, a.im - b.im};
}

template <class V>
TAVO_SIMD_INLINE Cv<V> load_split(const double* re, const double* im, int k) {
  return {vload<V>(re + k), vload<V>(im + k)};
}
template <class V>
TAVO_SIMD_INLINE void store_split(double* re, double* im, int k, Cv<V> x) {
  vstore(re + k, x.re);
  vstore(im + k, x.im);
}

// The halves of eight values, and eight from two fours.
TAVO_SIMD_INLINE C4 low(C8 x) { return {simd::low4(x.re), simd::low4(x.im)}; }
TAVO_SIMD_INLINE C4 high(C8 x) { return {simd::high4(x.re), simd::high4(x.im)}; }
TAVO_SIMD_INLINE C8 joined(C4 lo, C4 hi) { return {simd::join4(lo.re, hi.re), simd::join4(lo.im, hi.im)}; }

// Four frames (channel 0, channel 1 interleaved) as the complex values channel 0 + i channel 1.
TAVO_SIMD_INLINE C4 load_frames(const double* f) {
  // frames 0, 2 and 1, 3 as two halves each, then shuffles within the halves
  const f64x4 a = simd::load2x2(f, f + 4), b = simd::load2x2(f + 2, f + 6);
  return {simd::shuffle<0, 4, 2, 6>(a, b), simd::shuffle<1, 5, 3, 7>(a, b)};
}

// Output frames 2m and 2m + 1 for four m: the block's input frames (even, four interleaved
// frames) and the odd values just computed.
TAVO_SIMD_INLINE void store_doubled(double* y, const double* even, C4 odd) {
  const f64x4 a = load4(even), b = load4(even + 4);  // even frames m, m + 1 and m + 2, m + 3
  // odd frames m, m + 2 and m + 1, m + 3: shuffles within 128-bit halves, then halves joined
  const f64x4 lo = simd::shuffle<0, 4, 2, 6>(odd.re, odd.im);
  const f64x4 hi = simd::shuffle<1, 5, 3, 7>(odd.re, odd.im);
  store4(y, simd::shuffle<0, 1, 4, 5>(a, lo));
  store4(y + 4, simd::shuffle<2, 3, 4, 5>(a, hi));
  store4(y + 8, simd::shuffle<0, 1, 6, 7>(b, lo));
  store4(y + 12, simd::shuffle<2, 3, 6, 7>(b, hi));
}

// x w with w = (w[0 .. L - 1], w[L .. 2L - 1]), as the forward stages write it: (xr wr - xi wi,
// xr wi + xi wr).
template <class V>
TAVO_SIMD_INLINE Cv<V> twiddled(Cv<V> x, const double* w) {
  const V wr = vload<V>(w), wi = vload<V>(w + kLanesOf<V>);
  return {x.re * wr - x.im * wi, x.re * wi + x.im * wr};
}

// x conj(w), as the inverse stages write it (see dit_run).
template <class V>
TAVO_SIMD_INLINE Cv<V> twiddled_conj(Cv<V> x, const double* w) {
  const V wr = vload<V>(w), wi = vload<V>(w + kLanesOf<V>);
  return {x.re * wr + x.im * wi, x.im * wr - x.re * wi};
}

// Two decimation-in-frequency stages on the values k, k + q, k + 2q, k + 3q of a group of 4q:
// half-length 2q pairs (x0, x2) with w1[k] and (x1, x3) with w1[k + q], then half-length q
// pairs (x0, x1) and (x2, x3) with w2[k]. tw: 6 L doubles, w1[k], w1[k + q], w2[k] for the L
// lanes (see make_fast_tables).
template <class V>
TAVO_SIMD_INLINE void dif_quad(Cv<V>& x0, Cv<V>& x1, Cv<V>& x2, Cv<V>& x3, const double* tw) {
  constexpr int L = kLanesOf<V>;
  const Cv<V> a0 = x0 + x2, a2 = twiddled(x0 - x2, tw);
  const Cv<V> a1 = x1 + x3, a3 = twiddled(x1 - x3, tw + 2 * L);
  x0 = a0 + a1;
  x1 = twiddled(a0 - a1, tw + 4 * L);
  x2 = a2 + a3;
  x3 = twiddled(a2 - a3, tw + 4 * L);
}

// The inverse of that pair: half-length q pairs (x0, x1) and (x2, x3), then half-length 2q pairs
// (x0, x2) and (x1, x3), with the conjugates of the same twiddles.
template <class V>
TAVO_SIMD_INLINE void dit_quad(Cv<V>& x0, Cv<V>& x1, Cv<V>& x2, Cv<V>& x3, const double* tw) {
  constexpr int L = kLanesOf<V>;
  const Cv<V> t1 = twiddled_conj(x1, tw + 4 * L), t3 = twiddled_conj(x3, tw + 4 * L);
  const Cv<V> a0 = x0 + t1, a1 = x0 - t1, a2 = x2 + t3, a3 = x2 - t3;
  const Cv<V> u2 = twiddled_conj(a2, tw), u3 = twiddled_conj(a3, tw + 2 * L);
  x0 = a0 + u2;
  x2 = a0 - u2;
  x1 = a1 + u3;
  x3 = a1 - u3;
}

// The block's tables (see make_fast_tables): the stage pairs' twiddles (by four lanes and by
// eight), the forward twiddles by stage (for the lone stages of odd sizes), the half-sample
// shift factors of the odd output frames and, precise, the even output frames' factors (stored
// as the shift factors are).
struct Tables {
  const double *pairs, *pairs8;
  const double *fwd_re, *fwd_im, *shift_re, *shift_im;
  int n;
  const double *even_re = nullptr, *even_im = nullptr;  ///< precise: the even phase's factors
  /// Precise: the output frame pairs (2m, 2m + 1) stored, m in [keep_from, keep_to), both
  /// multiples of 4; the others are computed and dropped. The classic block stores all.
  int keep_from = 0, keep_to = 1 << 30;
  /// The twiddles of the stage pair on groups of 4q, 6 L doubles for each k = 0, L, ... q - L:
  /// L = 4 for any q, L = 8 for q a multiple of 8 and, for q = 4, the four twiddles twice (the
  /// lanes of two groups of 16 side by side).
  template <class V>
  const double* pair(int q) const {
    return (kLanesOf<V> == 8 ? pairs8 : pairs) + 2 * (n - 4 * q);
  }
};

// Forward stage pairs on each group of g values (g = 4q, q >= 4) of the first s.
template <class V>
TAVO_SIMD_INLINE void dif_pairs(double* re, double* im, int s, int g, const Tables& t) {
  constexpr int L = kLanesOf<V>;
  const int q = g / 4;
  const double* tw = t.pair<V>(q);
  for (int j = 0; j < s; j += g) {
    double* r = re + j;
    double* i = im + j;
    for (int k = 0; k < q; k += L) {
      Cv<V> x0 = load_split<V>(r, i, k), x1 = load_split<V>(r, i, k + q);
      Cv<V> x2 = load_split<V>(r, i, k + 2 * q), x3 = load_split<V>(r, i, k + 3 * q);
      dif_quad(x0, x1, x2, x3, tw + 6 * k);
      store_split(r, i, k, x0);
      store_split(r, i, k + q, x1);
      store_split(r, i, k + 2 * q, x2);
      store_split(r, i, k + 3 * q, x3);
    }
  }
}
// By the widest vectors W that the half-length allows.
template <class W>
TAVO_SIMD_INLINE void dif_pass(double* re, double* im, int s, int g, const Tables& t) {
  if (kLanesOf<W> == 8 && g % 32 == 0) {
    dif_pairs<W>(re, im, s, g, t);
  } else {
    dif_pairs<f64x4>(re, im, s, g, t);
  }
}

// Inverse stage pairs on each group of g values of the first s.
template <class V>
TAVO_SIMD_INLINE void dit_pairs(double* re, double* im, int s, int g, const Tables& t) {
  constexpr int L = kLanesOf<V>;
  const int q = g / 4;
  const double* tw = t.pair<V>(q);
  for (int j = 0; j < s; j += g) {
    double* r = re + j;
    double* i = im + j;
    for (int k = 0; k < q; k += L) {
      Cv<V> x0 = load_split<V>(r, i, k), x1 = load_split<V>(r, i, k + q);
      Cv<V> x2 = load_split<V>(r, i, k + 2 * q), x3 = load_split<V>(r, i, k + 3 * q);
      dit_quad(x0, x1, x2, x3, tw + 6 * k);
      store_split(r, i, k, x0);
      store_split(r, i, k + q, x1);
      store_split(r, i, k + 2 * q, x2);
      store_split(r, i, k + 3 * q, x3);
    }
  }
}
// By the widest vectors W that the half-length allows.
template <class W>
TAVO_SIMD_INLINE void dit_pass(double* re, double* im, int s, int g, const Tables& t) {
  if (kLanesOf<W> == 8 && g % 32 == 0) {
    dit_pairs<W>(re, im, s, g, t);
  } else {
    dit_pairs<f64x4>(re, im, s, g, t);
  }
}

TAVO_SIMD_INLINE void transpose(C4& x0, C4& x1, C4& x2, C4& x3) {
  simd::transpose4(x0.re, x1.re, x2.re, x3.re);
  simd::transpose4(x0.im, x1.im, x2.im, x3.im);
}
// Two groups of 16 side by side: each half transposed on its own.
TAVO_SIMD_INLINE void transpose(C8& x0, C8& x1, C8& x2, C8& x3) {
  simd::transpose4_halves(x0.re, x1.re, x2.re, x3.re);
  simd::transpose4_halves(x0.im, x1.im, x2.im, x3.im);
}

// Vector t of a run of groups of 16 (see radix16_runs): with four lanes, values 4t .. 4t + 3 of
// the group at p; with eight, those of the groups at p and p + 16 side by side.
template <class V>
TAVO_SIMD_INLINE V group_load(const double* p, int t) {
  if constexpr (kLanesOf<V> == 8) {
    return simd::join4(load4(p + 4 * t), load4(p + 16 + 4 * t));
  } else {
    return load4(p + 4 * t);
  }
}
TAVO_SIMD_INLINE void group_store(double* p, int t, const f64x4& v) { store4(p + 4 * t, v); }
TAVO_SIMD_INLINE void group_store(double* p, int t, const f64x8& v) {
  store4(p + 4 * t, simd::low4(v));
  store4(p + 16 + 4 * t, simd::high4(v));
}
template <class V>
TAVO_SIMD_INLINE Cv<V> group_load(const double* r, const double* i, int t) {
  return {group_load<V>(r, t), group_load<V>(i, t)};
}
template <class V>
TAVO_SIMD_INLINE void group_store(double* r, double* i, int t, Cv<V> x) {
  group_store(r, t, x.re);
  group_store(i, t, x.im);
}

// b times the factors of vector t (s, f: real and imaginary parts, stored as the group is).
template <class V>
TAVO_SIMD_INLINE Cv<V> factored(Cv<V> b, const double* sr, const double* si, int t) {
  const V fr = group_load<V>(sr, t), fi = group_load<V>(si, t);
  return {b.re * fr - b.im * fi, b.re * fi + b.im * fr};
}

// The second half of a group of 16 in registers (see radix16_runs): the bins b0 .. b3 times their
// factors (value t of run u at 4t + u of sr, si), the inverse stages of half-lengths 1, 2, 4
// and 8, stored at r, i.
template <class V>
TAVO_SIMD_INLINE void radix16_tail(Cv<V> b0, Cv<V> b1, Cv<V> b2, Cv<V> b3, const double* sr, const double* si,
                                   const double* tw, double* r, double* i) {
  const Cv<V> c0 = factored(b0, sr, si, 0), c1 = factored(b1, sr, si, 1);
  const Cv<V> c2 = factored(b2, sr, si, 2), c3 = factored(b3, sr, si, 3);
  // inverse, h = 1 and h = 2 (twiddles 1 and +i)
  const Cv<V> d0 = c0 + c1, d1 = c0 - c1, d2 = c2 + c3, d3 = c2 - c3;
  Cv<V> x0 = d0 + d2;
  Cv<V> x2 = d0 - d2;
  Cv<V> x1 = {d1.re - d3.im, d1.im + d3.re};
  Cv<V> x3 = {d1.re + d3.im, d1.im - d3.re};
  transpose(x0, x1, x2, x3);
  dit_quad(x0, x1, x2, x3, tw);
  group_store(r, i, 0, x0);
  group_store(r, i, 1, x1);
  group_store(r, i, 2, x2);
  group_store(r, i, 3, x3);
}

// Each group of 16 values of the first s (by pairs of groups with eight lanes): the forward
// stages of half-lengths 8 and 4, the middle of middle_run and the inverse stages of
// half-lengths 4 and 8, all in registers. The middle combines values within runs of four, so it
// runs on the transposed group (vector t holding value t of the four runs) with its shift
// factors stored transposed the same way. With re2 (precise), the same spectrum also goes
// through the factors er, ei into re2, im2: the second output phase, for one forward transform.
template <class V>
TAVO_SIMD_INLINE void radix16_runs(double* re, double* im, int s, const double* sr, const double* si, const Tables& t,
                                   double* re2, double* im2, const double* er, const double* ei) {
  const double* tw = t.pair<V>(4);
  for (int j = 0; j < s; j += 4 * kLanesOf<V>) {
    double* r = re + j;
    double* i = im + j;
    Cv<V> x0 = group_load<V>(r, i, 0), x1 = group_load<V>(r, i, 1);
    Cv<V> x2 = group_load<V>(r, i, 2), x3 = group_load<V>(r, i, 3);
    dif_quad(x0, x1, x2, x3, tw);
    transpose(x0, x1, x2, x3);
    // forward, h = 2 (twiddles 1 and -i) and h = 1
    const Cv<V> a0 = x0 + x2, a2 = x0 - x2, a1 = x1 + x3;
    const Cv<V> a3 = {x1.im - x3.im, x3.re - x1.re};
    const Cv<V> b0 = a0 + a1, b1 = a0 - a1, b2 = a2 + a3, b3 = a2 - a3;
    radix16_tail(b0, b1, b2, b3, sr + j, si + j, tw, r, i);
    if (re2 != nullptr) radix16_tail(b0, b1, b2, b3, er + j, ei + j, tw, re2 + j, im2 + j);
  }
}
template <class W>
TAVO_SIMD_INLINE void radix16_pass(double* re, double* im, int s, const double* sr, const double* si, const Tables& t,
                                   double* re2 = nullptr, double* im2 = nullptr, const double* er = nullptr,
                                   const double* ei = nullptr) {
  if (kLanesOf<W> == 8 && s % 32 == 0) {
    radix16_runs<W>(re, im, s, sr, si, t, re2, im2, er, ei);
  } else {
    radix16_runs<f64x4>(re, im, s, sr, si, t, re2, im2, er, ei);
  }
}

// The factors of a block's output phases at the bins of one group (see Tables).
struct PhaseFactors {
  const double *odd_re, *odd_im;    // the odd output frames: the half-sample shift (and response)
  const double *even_re, *even_im;  // precise: the even output frames' response; null classic
};

// The transform of s values (a power of two, at least 4) from the forward stage of half-length
// s / 2 to the inverse one of the same half-length, into the odd phase at re, im and, where the
// factors have an even phase, into re2, im2 too.
template <class W>
TAVO_SIMD_INLINE void transform_group(double* re, double* im, int s, PhaseFactors f, const Tables& t,
                                      double* re2 = nullptr, double* im2 = nullptr) {
  const bool two = f.even_re != nullptr;
  int log2s = 0;
  while ((1 << log2s) < s) ++log2s;
  const int base = log2s % 2 != 0 ? 8 : s >= 16 ? 16 : 4;
  for (int g = s; g > base; g /= 4) dif_pass<W>(re, im, s, g, t);
  if (base == 16) {
    if (two) {
      radix16_pass<W>(re, im, s, f.odd_re, f.odd_im, t, re2, im2, f.even_re, f.even_im);
    } else {
      radix16_pass<W>(re, im, s, f.odd_re, f.odd_im, t);
    }
  } else {
    const double* w4r = t.fwd_re + (t.n - 8);
    const double* w4i = t.fwd_im + (t.n - 8);
    if (base == 8) {
      for (int j = 0; j < s; j += 8) dif_run(re + j, im + j, re + j + 4, im + j + 4, w4r, w4i, 4);
    }
    if (two) {  // the sizes other than powers of 16: the last two forward stages done twice
      std::memcpy(re2, re, sizeof(double) * static_cast<std::size_t>(s));
      std::memcpy(im2, im, sizeof(double) * static_cast<std::size_t>(s));
      middle_run(re2, im2, f.even_re, f.even_im, s);
    }
    middle_run(re, im, f.odd_re, f.odd_im, s);
    if (base == 8) {
      for (int j = 0; j < s; j += 8) dit_run(re + j, im + j, re + j + 4, im + j + 4, w4r, w4i, 4);
      if (two) {
        for (int j = 0; j < s; j += 8) dit_run(re2 + j, im2 + j, re2 + j + 4, im2 + j + 4, w4r, w4i, 4);
      }
    }
  }
  for (int g = 4 * base; g <= s; g *= 4) {
    dit_pass<W>(re, im, s, g, t);
    if (two) dit_pass<W>(re2, im2, s, g, t);
  }
}

// Output frames 2m and 2m + 1 for four m, both computed (precise): even and odd values.
TAVO_SIMD_INLINE void store_phases(double* y, C4 even, C4 odd) {
  const f64x4 elo = simd::shuffle<0, 4, 2, 6>(even.re, even.im);  // even frames m, m + 2
  const f64x4 ehi = simd::shuffle<1, 5, 3, 7>(even.re, even.im);  // m + 1, m + 3
  const f64x4 lo = simd::shuffle<0, 4, 2, 6>(odd.re, odd.im);
  const f64x4 hi = simd::shuffle<1, 5, 3, 7>(odd.re, odd.im);
  store4(y, simd::shuffle<0, 1, 4, 5>(elo, lo));
  store4(y + 4, simd::shuffle<0, 1, 4, 5>(ehi, hi));
  store4(y + 8, simd::shuffle<2, 3, 6, 7>(elo, lo));
  store4(y + 12, simd::shuffle<2, 3, 6, 7>(ehi, hi));
}

// Four or eight frames as complex values (see load_frames).
template <class V>
TAVO_SIMD_INLINE Cv<V> frames_at(const double* f) {
  if constexpr (kLanesOf<V> == 8) {
    return joined(load_frames(f), load_frames(f + 8));
  } else {
    return load_frames(f);
  }
}

// The block's first stage pair: the quarters' frames from src, into the split arrays r, i.
template <class V>
TAVO_SIMD_INLINE void first_pair(const double* const* src, double* const* r, double* const* i, int q,
                                 const Tables& t) {
  constexpr int L = kLanesOf<V>;
  const double* tw = t.pair<V>(q);
  for (int k = 0; k < q; k += L) {
    Cv<V> x0 = frames_at<V>(src[0] + 2 * k), x1 = frames_at<V>(src[1] + 2 * k);
    Cv<V> x2 = frames_at<V>(src[2] + 2 * k), x3 = frames_at<V>(src[3] + 2 * k);
    dif_quad(x0, x1, x2, x3, tw + 6 * k);
    store_split(r[0], i[0], k, x0);
    store_split(r[1], i[1], k, x1);
    store_split(r[2], i[2], k, x2);
    store_split(r[3], i[3], k, x3);
  }
}

// Output frames of four bins m = k + c q of quarters c: precise both phases (e, where kept),
// classic the input frames and the odd values x.
TAVO_SIMD_INLINE void store_quarters(const double* const* src, int k, int q, double* y, const Tables& t, C4 x0, C4 x1,
                                     C4 x2, C4 x3, C4 e0, C4 e1, C4 e2, C4 e3, bool two) {
  if (two) {
    const auto kept = [&](int m) { return m >= t.keep_from && m < t.keep_to; };
    if (kept(k)) store_phases(y + 4 * k, e0, x0);
    if (kept(k + q)) store_phases(y + 4 * (k + q), e1, x1);
    if (kept(k + 2 * q)) store_phases(y + 4 * (k + 2 * q), e2, x2);
    if (kept(k + 3 * q)) store_phases(y + 4 * (k + 3 * q), e3, x3);
  } else {
    store_doubled(y + 4 * k, src[0] + 2 * k, x0);
    store_doubled(y + 4 * (k + q), src[1] + 2 * k, x1);
    store_doubled(y + 4 * (k + 2 * q), src[2] + 2 * k, x2);
    store_doubled(y + 4 * (k + 3 * q), src[3] + 2 * k, x3);
  }
}

// The block's last stage pair, from the split arrays into the output frames y.
template <class V>
TAVO_SIMD_INLINE void last_pair(const double* const* src, double* const* r, double* const* i, double* const* r2,
                                double* const* i2, int q, double* __restrict y, const Tables& t) {
  constexpr int L = kLanesOf<V>;
  const bool two = t.even_re != nullptr;
  const double* tw = t.pair<V>(q);
  for (int k = 0; k < q; k += L) {
    Cv<V> x0 = load_split<V>(r[0], i[0], k), x1 = load_split<V>(r[1], i[1], k);
    Cv<V> x2 = load_split<V>(r[2], i[2], k), x3 = load_split<V>(r[3], i[3], k);
    dit_quad(x0, x1, x2, x3, tw + 6 * k);
    Cv<V> e0 = x0, e1 = x1, e2 = x2, e3 = x3;  // classic: not stored
    if (two) {
      e0 = load_split<V>(r2[0], i2[0], k);
      e1 = load_split<V>(r2[1], i2[1], k);
      e2 = load_split<V>(r2[2], i2[2], k);
      e3 = load_split<V>(r2[3], i2[3], k);
      dit_quad(e0, e1, e2, e3, tw + 6 * k);
    }
    if constexpr (L == 8) {
      store_quarters(src, k, q, y, t, low(x0), low(x1), low(x2), low(x3), low(e0), low(e1), low(e2), low(e3), two);
      store_quarters(src, k + 4, q, y, t, high(x0), high(x1), high(x2), high(x3), high(e0), high(e1), high(e2),
                     high(e3), two);
    } else {
      store_quarters(src, k, q, y, t, x0, x1, x2, x3, e0, e1, e2, e3, two);
    }
  }
}

// One block: the forward transform of its N frames (quarter i from src[i], interleaved), the
// shift and the inverse transform, into the output frames y. The first stage pair reads the
// frames and the last one writes y, so no pass only copies; in between, each quarter is a
// transform of its own, in re + i stride and im + i stride. Classic, the even output frames are
// the block's input; precise, they are a second inverse of the same spectrum (through the even
// factors), in re2, im2 laid out as re, im.
template <class W>
TAVO_SIMD_INLINE void block_kernel(const double* const* src, double* re, double* im, double* re2, double* im2,
                                   int stride, double* __restrict y, const Tables& t) {
  const int n = t.n;
  const bool two = t.even_re != nullptr;
  if (n < 16) {  // too short for stage pairs of whole vectors (classic only): the values in one run
    for (int k = 0; k < n; ++k) {
      const double* f = src[k / (n / 4)] + 2 * (k % (n / 4));
      re[k] = f[0];
      im[k] = f[1];
    }
    transform_group<W>(re, im, n, PhaseFactors{t.shift_re, t.shift_im, nullptr, nullptr}, t);
    for (int m = 0; m < n; ++m) {
      const double* f = src[m / (n / 4)] + 2 * (m % (n / 4));
      y[4 * m] = f[0];
      y[4 * m + 1] = f[1];
      y[4 * m + 2] = re[m];
      y[4 * m + 3] = im[m];
    }
    return;
  }
  const int q = n / 4;
  double* const r[4] = {re, re + stride, re + 2 * stride, re + 3 * stride};
  double* const i[4] = {im, im + stride, im + 2 * stride, im + 3 * stride};
  double* const e = two ? re2 : re;  // the classic block has no second set (and uses none)
  double* const ei = two ? im2 : im;
  double* const r2[4] = {e, e + stride, e + 2 * stride, e + 3 * stride};
  double* const i2[4] = {ei, ei + stride, ei + 2 * stride, ei + 3 * stride};
  if (kLanesOf<W> == 8 && q % 8 == 0) {
    first_pair<W>(src, r, i, q, t);
  } else {
    first_pair<f64x4>(src, r, i, q, t);
  }
  for (int c = 0; c < 4; ++c) {
    int g = q;
    for (; g > kCacheValues; g /= 4) dif_pass<W>(r[c], i[c], q, g, t);
    for (int j = 0; j < q; j += g) {
      const int at = c * q + j;
      if (two) {
        transform_group<W>(r[c] + j, i[c] + j, g,
                        PhaseFactors{t.shift_re + at, t.shift_im + at, t.even_re + at, t.even_im + at}, t, r2[c] + j,
                        i2[c] + j);
      } else {
        transform_group<W>(r[c] + j, i[c] + j, g, PhaseFactors{t.shift_re + at, t.shift_im + at, nullptr, nullptr}, t);
      }
    }
    for (g *= 4; g <= q; g *= 4) {
      dit_pass<W>(r[c], i[c], q, g, t);
      if (two) dit_pass<W>(r2[c], i2[c], q, g, t);
    }
  }
  if (kLanesOf<W> == 8 && q % 8 == 0) {
    last_pair<W>(src, r, i, r2, i2, q, y, t);
  } else {
    last_pair<f64x4>(src, r, i, r2, i2, q, y, t);
  }
}

// The block's kernel by eight lanes where one register holds them, else by four.
#if defined(TAVO_SIMD_WIDTH_VARIANTS)
TAVO_SIMD_FOR_AVX512 void block_transform(const double* const* src, double* re, double* im, double* re2, double* im2,
                                          int stride, double* __restrict y, Tables t) {
  block_kernel<f64x8>(src, re, im, re2, im2, stride, y, t);
}
TAVO_SIMD_FOR_AVX2 void block_transform(const double* const* src, double* re, double* im, double* re2, double* im2,
                                        int stride, double* __restrict y, Tables t) {
  block_kernel<f64x4>(src, re, im, re2, im2, stride, y, t);
}
TAVO_SIMD_FOR_BASELINE void block_transform(const double* const* src, double* re, double* im, double* re2,
                                            double* im2, int stride, double* __restrict y, Tables t) {
  block_kernel<f64x4>(src, re, im, re2, im2, stride, y, t);
}
#else
void block_transform(const double* const* src, double* re, double* im, double* re2, double* im2, int stride,
                     double* __restrict y, Tables t) {
  block_kernel<f64x4>(src, re, im, re2, im2, stride, y, t);
}
#endif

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
    // rate (stop - band, as a fraction of the output's Nyquist frequency, which is the input
    // rate), beta from the attenuation; the cut-off c midway, in cycles per input frame. Tap j
    // at the output rate is sin(pi c j) / (pi j) w(j / m): the pass band's gain 1 for the input
    // zero-filled and taken twice (the half-band's taps at c = 1/2).
    const double order = kaiser::order(kPreciseAttenDb, kPreciseStop - kPreciseBand);
    const int m = static_cast<int>(std::ceil(order / 2.0));
    const kaiser::Window window(kaiser::beta(kPreciseAttenDb), kaiser::bessel_i0_full);
    const double cut = (kPreciseBand + kPreciseStop) / 2.0;
    precise_half_taps.assign(static_cast<std::size_t>(m) + 1, 0.0);
    precise_half_taps[0] = cut;
    for (int j = 1; j <= m; ++j) {
      const double x = kPi * cut * j;
      precise_half_taps[static_cast<std::size_t>(j)] = std::sin(x) / (kPi * j) * window(static_cast<double>(j) / m);
    }
    precise_half_order = m;
    // The kernel must fit in the frames a block discards at each end (N2 / 6).
    if ((1 << (log2n_arg + 1)) / 6 < m) throw std::invalid_argument("TFFT2_class: log2n too small for precise");
    hop = ((1 << log2n_arg) - m) / 8 * 8;
  }
  log2n = log2n_arg;
  make_w_fwd(log2n);
  make_bitrev(log2n, 0);
  log2n2 = log2n + 1;
  make_w_inv(log2n2);
  make_bitrev(log2n2, 1);
  const int n2 = get_len2();
  scale2 = (1.0 / n2) * 2.0;
  edge_len = n2 / 6;  // the output block in six parts: one discarded at each end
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
  if (hop > 0) {
    tail.assign(2 * static_cast<size_t>(get_len()), 0.0);
    stages.assign(2 * static_cast<size_t>(get_len()), 0.0);
  }
  make_fast_tables();
}

int TFFT2_class::two_pow(int a) { return a < 0 ? 1 : 1 << a; }

int TFFT2_class::output_frames(int len, int mode) const {
  if (len <= 0) return 0;
  const int n = get_len();
  if (mode == kFirstCall) return 2 * len - n;
  if (mode == kLastCall) return 2 * len + n;
  return 2 * len;
}

void TFFT2_class::make_w_fwd(int log2) {
  if (!radix2::make_twiddles(w_fwd, log2, -1.0)) throw std::bad_alloc();
}

void TFFT2_class::make_w_inv(int log2) {
  if (!radix2::make_twiddles(w_inv, log2, +1.0)) throw std::bad_alloc();
}

void TFFT2_class::make_bitrev(int log2, int which) {
  if (!radix2::make_bit_reversal(which == 0 ? bitrev : bitrev2, log2)) throw std::bad_alloc();
}

void TFFT2_class::make_fast_tables() {
  const int n = get_len();
  const int half = n / 2;
  stage_fwd_re.assign(n, 0.0);
  stage_fwd_im.assign(n, 0.0);
  // Forward stage with half-length h uses w_fwd[k (N / 2h)], stored at N - 2h + k. The inverse
  // (time-decimated, N points) stage with half-length h uses e^(+2 pi i k / 2h) = w_inv[k (N2 /
  // 2h)], the conjugate of that entry: its angle 2k (N / 2h) 2 pi / N2 rounds as k (N / 2h) 2 pi
  // / N does, the factors of 2 being exact.
  for (int h = half; h >= 1; h /= 2) {
    const int g = n / (2 * h);
    for (int k = 0; k < h; ++k) {
      stage_fwd_re[n - 2 * h + k] = w_fwd[2 * (k * g)];
      stage_fwd_im[n - 2 * h + k] = w_fwd[2 * (k * g) + 1];
    }
  }
  // The stage pair on groups of 4q (half-lengths 2q and q) reads, for k = 0, 4, ... q - 4,
  // the 24 doubles w1[k .. k + 3] (re, im), w1[k + q .. k + q + 3] (re, im) and w2[k .. k + 3]
  // (re, im), w1 and w2 the stages' twiddles: one run per pair, in the order it is read, at
  // 2 (N - 4q) for q = N / 4, N / 16, ... down to 4.
  pair_tw.assign(2 * static_cast<size_t>(n), 0.0);
  for (int q = n / 4; q >= 4; q /= 4) {
    double* p = pair_tw.data() + 2 * (n - 4 * q);
    const int w1 = n - 4 * q, w2 = n - 2 * q;
    for (int k = 0; k < q; k += 4, p += 24) {
      for (int l = 0; l < 4; ++l) {
        p[l] = stage_fwd_re[w1 + k + l];
        p[4 + l] = stage_fwd_im[w1 + k + l];
        p[8 + l] = stage_fwd_re[w1 + q + k + l];
        p[12 + l] = stage_fwd_im[w1 + q + k + l];
        p[16 + l] = stage_fwd_re[w2 + k + l];
        p[20 + l] = stage_fwd_im[w2 + k + l];
      }
    }
  }
  // The same by eight lanes, 48 doubles for k = 0, 8, ... q - 8, for q a multiple of 8; for
  // q = 4 the 24 doubles of the four lanes with each run of four twice, for the groups of 16
  // taken two at a time.
  pair_tw8.assign(2 * static_cast<size_t>(n) + 16, 0.0);
  for (int q = n / 4; q >= 4; q /= 4) {
    double* p = pair_tw8.data() + 2 * (n - 4 * q);
    const int w1 = n - 4 * q, w2 = n - 2 * q;
    const int lanes = q % 8 == 0 ? 8 : 4;
    for (int k = 0; k < q; k += lanes, p += 48) {
      for (int l = 0; l < 8; ++l) {
        const int at = k + l % lanes;
        p[l] = stage_fwd_re[w1 + at];
        p[8 + l] = stage_fwd_im[w1 + at];
        p[16 + l] = stage_fwd_re[w1 + q + at];
        p[24 + l] = stage_fwd_im[w1 + q + at];
        p[32 + l] = stage_fwd_re[w2 + at];
        p[40 + l] = stage_fwd_im[w2 + at];
      }
    }
  }
  // Odd output samples of the widened block: y[2m + 1] = (1/N) sum_k c[k] e^(2 pi i k m / N)
  // with c[k] = X[k] e^(i pi k / N) below the Nyquist bin, -X[k] e^(i pi k / N) above it and 0 at
  // it (its two halves cancel). The forward transform leaves X in bit-reversed order, so the
  // factors are stored that way and the inverse takes them without reordering.
  // The precise response replaces the sign by the low-pass's smooth odd-sample factor, and
  // makes the even samples a second inverse of the same spectrum, through its even factor.
  const std::vector<double> odd = precise_phase_factors(1);
  const std::vector<double> even = precise_phase_factors(0);
  shift_re.assign(n, 0.0);
  shift_im.assign(n, 0.0);
  even_re.assign(even.empty() ? 0 : n, 0.0);
  even_im.assign(even.empty() ? 0 : n, 0.0);
  for (int i = 0; i < n; ++i) {
    const int k = bitrev[i];
    const double sign = !odd.empty() ? odd[k] : k < half ? 1.0 : k == half ? 0.0 : -1.0;
    shift_re[i] = sign * w_inv[2 * k] * scale2;
    shift_im[i] = sign * w_inv[2 * k + 1] * scale2;
    if (!even.empty()) even_re[i] = even[k] * scale2;
  }
  // Where the block's middle runs on transposed groups of 16 (N = 4^k, N >= 64), the factors
  // of each group are stored as it reads them: value 4u + t at 4t + u.
  if (log2n % 2 == 0 && n >= 64) {
    for (std::vector<double>* v : {&shift_re, &shift_im, &even_re, &even_im}) {
      if (v->empty()) continue;
      const std::vector<double> plain = *v;
      for (int j = 0; j < n; j += 16) {
        for (int u = 0; u < 4; ++u) {
          for (int t = 0; t < 4; ++t) (*v)[j + 4 * t + u] = plain[j + 4 * u + t];
        }
      }
    }
  }
  scratch = make_scratch();
}

TFFT2_class::Scratch TFFT2_class::make_scratch() const {
  // Quarters kScratchPad doubles apart beyond their length, the imaginary parts 4 pads beyond
  // the real ones, so that the first and last stage pairs' eight streams (quarter lengths are
  // multiples of 4 KB) fall in different cache sets; 8 more doubles to start on a cache line.
  // A precise block keeps a second copy of them, for its even output frames, laid out alike.
  Scratch s;
  s.stride = get_len() / 4 + kScratchPad;
  s.phases = is_precise() ? 2 : 1;
  s.values.assign(8 * static_cast<size_t>(s.phases) * s.stride + (8 * s.phases - 4) * kScratchPad + 8, 0.0);
  return s;
}

double* TFFT2_class::Scratch::re() {
  const auto misaligned = reinterpret_cast<std::uintptr_t>(values.data()) % 64;
  return values.data() + (misaligned == 0 ? 0 : (64 - misaligned) / sizeof(double));
}

double* TFFT2_class::Scratch::im() { return re() + 4 * stride + 4 * kScratchPad; }

double* TFFT2_class::Scratch::re2() { return phases > 1 ? im() + 4 * stride + 4 * kScratchPad : nullptr; }

double* TFFT2_class::Scratch::im2() { return phases > 1 ? re2() + 4 * stride + 4 * kScratchPad : nullptr; }

void TFFT2_class::set_pool(WorkerPool* p) { pool = p; }
std::vector<double> TFFT2_class::precise_phase_factors(int parity) {
  std::vector<double> d;
  if (precise_half_order == 0) return d;
  const int n = get_len();
  const int n2 = get_len2();
  d.assign(n, 0.0);
  // Twice the taps of one parity, h[j] at j = 2m + parity, make the phase's filter at the input
  // rate; its N-point transform, with the odd phase's half-sample shift taken out, is
  // 4 sum over j > 0 of that parity of h[j] cos(2 pi k j / N2), plus 2 h[0] for the even one.
  // The cosines are the inverse twiddles, indexed exactly, and the sum is long so it is kept in
  // extended precision.
  for (int k = 0; k < n; ++k) {
    if (parity == 1 && 2 * k == n) continue;  // the input's Nyquist bin: its odd sum is 0
    long double acc = parity == 0 ? 2.0L * precise_half_taps[0] : 0.0L;
    for (int j = parity == 0 ? 2 : 1; j <= precise_half_order; j += 2) {
      const long long at = (static_cast<long long>(k) * j) % n2;
      acc += 4.0L * static_cast<long double>(precise_half_taps[static_cast<std::size_t>(j)]) *
             w_inv[2 * static_cast<std::size_t>(at)];
    }
    d[k] = static_cast<double>(acc);
  }
  return d;
}

double TFFT2_class::response(double hz, double rate) const {
  const double f = hz / rate;  // cycles per input frame
  if (precise_half_order == 0) return f < 0.5 ? 1.0 : f == 0.5 ? 0.5 : 0.0;
  // H(f) = h[0] + 2 sum h[j] cos(2 pi f j / 2) over j > 0: the taps at the output rate.
  long double acc = precise_half_taps[0];
  for (int j = 1; j <= precise_half_order; ++j)
    acc += 2.0L * precise_half_taps[static_cast<std::size_t>(j)] * std::cos(kPi * f * j);
  return static_cast<double>(acc);
}

int TFFT2_class::fft(int log2, double* data, int inverse) const {
  if (log2 != (inverse ? log2n2 : log2n)) return -1;
  radix2::transform(data, log2, (inverse ? w_inv : w_fwd).data(), (inverse ? bitrev2 : bitrev).data(),
                    inverse ? scale2 : 1.0);
  return 0;
}

void TFFT2_class::double_block(const double* in, int f, Scratch& s, double* out) const {
  const int n = get_len();
  // Block frame k is stream frame f + k; frames before the call's first come from hist. Those
  // are none or the first half (f is 0 or a multiple of N / 2), so each quarter has one source.
  const int from_hist = f < 0 ? -f : 0;
  const double* src[4];
  for (int i = 0; i < 4; ++i) {
    const int k = i * (n / 4);
    src[i] = k < from_hist ? hist.data() + 2 * k : in + 2 * (f + k);
  }
  Tables t{pair_tw.data(), pair_tw8.data(), stage_fwd_re.data(), stage_fwd_im.data(), shift_re.data(), shift_im.data(), n};
  if (!even_re.empty()) {
    t.even_re = even_re.data();
    t.even_im = even_im.data();
  }
  block_transform(src, s.re(), s.im(), s.re2(), s.im2(), s.stride, out, t);
}

void TFFT2_class::precise_block(long long k, const double* in, long long from, long long to, Scratch& s, double* stage,
                                double* out, long long out0, long long end) const {
  const int n = get_len();
  const long long d = (n - hop) / 2;
  const long long first = k * hop - d;  // the block's first input frame
  const double* frames = in + 2 * (first - from);
  if (first < from || first + n > to) {
    // Across the call's start (the frames before it kept in tail) or past the stream's end
    // (silence): gathered into the thread's stage.
    long long f = first;
    double* dst = stage;
    if (f < from) {
      const long long c = std::min(from, first + n) - f;
      std::memcpy(dst, tail.data() + 2 * (f - tail_from), sizeof(double) * 2 * static_cast<std::size_t>(c));
      dst += 2 * c;
      f += c;
    }
    if (f < to && f < first + n) {
      const long long c = std::min(to, first + n) - f;
      std::memcpy(dst, in + 2 * (f - from), sizeof(double) * 2 * static_cast<std::size_t>(c));
      dst += 2 * c;
      f += c;
    }
    std::fill(dst, stage + 2 * n, 0.0);
    frames = stage;
  }
  const double* src[4];
  for (int i = 0; i < 4; ++i) src[i] = frames + 2 * (i * (n / 4));
  Tables t{pair_tw.data(), pair_tw8.data(), stage_fwd_re.data(), stage_fwd_im.data(), shift_re.data(), shift_im.data(), n};
  t.even_re = even_re.data();
  t.even_im = even_im.data();
  t.keep_from = static_cast<int>(d);
  t.keep_to = static_cast<int>(d + std::min<long long>(hop, (end - 2 * k * hop) / 2));
  // Block frame 2d is the stream's output frame 2kH, at out + 2 (2kH - out0); the block writes
  // only its kept frames, so the pointer to its frame 0 is never read or written through.
  double* y = out + 2 * (2 * k * hop - out0 - 2 * d);
  block_transform(src, s.re(), s.im(), s.re2(), s.im2(), s.stride, y, t);
}

void TFFT2_class::precise_call(const double* in, double* out, int len, int mode, const HopDone* done) {
  const int n = get_len();
  const long long d = (n - hop) / 2;
  if (mode == kFirstCall || !open) {
    // The stream follows silence: the first block's frames before frame 0.
    open = true;
    taken = 0;
    next_block = 0;
    tail_from = -d;
    std::fill(tail.begin(), tail.begin() + 2 * d, 0.0);
  }
  const long long from = taken, to = taken + len;
  const bool last = mode == kLastCall;
  // Blocks whose input has all come (the last call: every block whose output starts before
  // twice the input's end, the input followed by silence).
  long long k_end = last ? (to + hop - 1) / hop : to + d - n >= 0 ? (to + d - n) / hop + 1 : 0;
  k_end = std::max(k_end, next_block);
  const long long out0 = 2 * next_block * hop;
  const long long end = last ? 2 * to : std::numeric_limits<long long>::max() / 4;
  const long long nblk = k_end - next_block;
  auto one = [&](long long b, int thread) {
    const long long k = next_block + b;
    Scratch& s = thread < 0 ? scratch : piece_scratch[static_cast<std::size_t>(thread)];
    double* stage = stages.data() + 2 * static_cast<std::size_t>(n) * static_cast<std::size_t>(std::max(thread, 0));
    precise_block(k, in, from, to, s, stage, out, out0, end);
    if (done) {
      (*done)(static_cast<int>(2 * k * hop - out0), static_cast<int>(std::min(2 * (k + 1) * hop, end) - out0));
    }
  };
  if (pool != nullptr && pool->threads() > 1 && nblk > 1) {
    while (piece_scratch.size() < static_cast<std::size_t>(pool->threads())) piece_scratch.push_back(make_scratch());
    const auto need = 2 * static_cast<std::size_t>(n) * static_cast<std::size_t>(pool->threads());
    if (stages.size() < need) stages.resize(need);
    pool->for_each_on(static_cast<std::size_t>(nblk),
                      [&](std::size_t b, int thread) { one(static_cast<long long>(b), thread); });
  } else {
    for (long long b = 0; b < nblk; ++b) one(b, -1);
  }
  written = static_cast<int>((last ? end : 2 * k_end * hop) - out0);
  if (last) {
    open = false;
  } else {
    // The frames the next blocks start from, fewer than N: from the tail and the call's input.
    const long long keep = k_end * hop - d;
    if (keep < from) {
      std::memmove(tail.data(), tail.data() + 2 * (keep - tail_from),
                   sizeof(double) * 2 * static_cast<std::size_t>(from - keep));
      std::memcpy(tail.data() + 2 * (from - keep), in, sizeof(double) * 2 * static_cast<std::size_t>(len));
    } else {
      std::memcpy(tail.data(), in + 2 * (keep - from), sizeof(double) * 2 * static_cast<std::size_t>(to - keep));
    }
    tail_from = keep;
  }
  taken = to;
  next_block = k_end;
}

namespace {

// A cross-fade shared by two blocks made on different threads: each adds its faded frames, and
// the one that comes second sums them. The sum is the one-thread join's: the later block's term
// first, then the earlier one's.
class Junction {
 public:
  explicit Junction(int& state) : state_(state) {}
  /// Brings one block's faded frames (its own[t] x fade[k] for t = from + k, k < c) to the
  /// fade at o: true when this block came second and the fade is complete.
  bool meet(double* o, const double* own, const double* fade, int from, int c, bool later) {
    std::atomic_ref<int> state(state_);
    int seen = 0;
    if (state.compare_exchange_strong(seen, 1, std::memory_order_acq_rel)) {
      for (int k = 0; k < c; ++k) {
        const int t = from + k;
        o[2 * t] = own[2 * t] * fade[k];
        o[2 * t + 1] = own[2 * t + 1] * fade[k];
      }
      state.store(2, std::memory_order_release);
      return false;
    }
    // The other block is writing its frames, or has: they take about a microsecond.
    while (state.load(std::memory_order_acquire) != 2) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    for (int k = 0; k < c; ++k) {
      const int t = from + k;
      const double a0 = own[2 * t] * fade[k], a1 = own[2 * t + 1] * fade[k];
      o[2 * t] = later ? a0 + o[2 * t] : o[2 * t] + a0;
      o[2 * t + 1] = later ? a1 + o[2 * t + 1] : o[2 * t + 1] + a1;
    }
    return true;
  }

 private:
  int& state_;
};

}  // namespace

void TFFT2_class::pooled_blocks(const double* in, int f0, int nblk, double* out, bool first, bool last,
                                const HopDone* done) {
  const int n = get_len();
  const int h2 = n;
  const int x = edge_len;
  const int c = fade_len;
  const auto stride = 4 * static_cast<std::size_t>(n);
  const auto threads = static_cast<std::size_t>(pool->threads());
  if (blocks.size() < stride * threads) blocks.resize(stride * threads);
  while (piece_scratch.size() < threads) piece_scratch.push_back(make_scratch());
  junctions.assign(static_cast<std::size_t>(nblk), 0);
  if (next_overlap.size() < overlap.size()) next_overlap.resize(overlap.size());
  const double* fin = fade_in.data();
  const double* fout = fade_out.data();
  // One block a piece, so that a thread the machine holds back delays no others, made in the
  // thread's own buffer and put in place from there: its hop but for the frames that blend with
  // the block before (and the first x, that block's), the next hop's first x frames, and its
  // halves of the two blends, which the second of the two blocks to come completes. Hop b is
  // complete when the blend at its start is (by the block whose frames are all there by then).
  pool->for_each_on(static_cast<std::size_t>(nblk), [&](std::size_t piece, int thread) {
    const int b = static_cast<int>(piece);
    double* y = blocks.data() + stride * static_cast<std::size_t>(thread);
    double_block(in, f0 + b * (n / 2), piece_scratch[static_cast<std::size_t>(thread)], y);
    const double* y2 = y + 2 * h2;
    double* o = out + 2 * static_cast<std::size_t>(h2) * b;
    const int to = (b + 1) * h2 + (last && b == nblk - 1 ? h2 : 0);
    if (first && b == 0) {
      copy_frames(o, y, h2);
    } else {
      copy_frames(o + 2 * (x + c), y + 2 * (x + c), h2 - x - c);
    }
    if (b + 1 < nblk) {
      double* o1 = o + 2 * h2;
      copy_frames(o1, y2, x);
      if (Junction(junctions[static_cast<std::size_t>(b) + 1]).meet(o1, y2, fout, x, c, false) && done) {
        (*done)((b + 1) * h2, (b + 2) * h2 + (last && b + 2 == nblk ? h2 : 0));
      }
    } else if (last) {
      copy_frames(o + 2 * h2, y2, h2);
    } else {
      // The blend partner of the next call (the first block still reads this call's).
      double* ov = next_overlap.data();
      copy_frames(ov, y2, x);
      for (int k = 0; k < c; ++k) {
        const int t = x + k;
        ov[2 * t] = y2[2 * t] * fout[k];
        ov[2 * t + 1] = y2[2 * t + 1] * fout[k];
      }
    }
    if (first && b == 0) {
      if (done) (*done)(0, to);
    } else if (b == 0) {
      const double* ov = overlap.data();
      copy_frames(o, ov, x);
      for (int k = 0; k < c; ++k) {
        const int t = x + k;
        o[2 * t] = y[2 * t] * fin[k] + ov[2 * t];
        o[2 * t + 1] = y[2 * t + 1] * fin[k] + ov[2 * t + 1];
      }
      if (done) (*done)(0, to);
    } else if (Junction(junctions[static_cast<std::size_t>(b)]).meet(o, y, fin, x, c, true) && done) {
      (*done)(b * h2, to);
    }
  });
  if (!last) overlap.swap(next_overlap);
}

int TFFT2_class::f_fft_overlap_2times(const double* in, double* out, int nch, int len, int mode) {
  return f_fft_overlap_2times(in, out, nch, len, mode, HopDone());
}

int TFFT2_class::f_fft_overlap_2times(const double* in, double* out, int nch, int len, int mode, const HopDone& done) {
  if (nch != 2) return -1;
  const int n = get_len();
  if (len < 0 || len % n != 0) return -2;
  if (len == 0) {
    written = 0;
    return 0;
  }
  if (is_precise()) {
    precise_call(in, out, len, mode, done ? &done : nullptr);
    return 0;
  }
  written = output_frames(len, mode);

  const int half = n / 2;  // H, input hop
  const int h2 = n;        // H2, output hop
  const int x = edge_len;  // X
  const int c = fade_len;  // C
  // The classic stream's first block goes out from its first frame, as it is (circular: its
  // start has its end's tail wrapped round).
  const bool first = mode == kFirstCall;
  const bool last = mode == kLastCall;
  const int nblk = len / half - (first ? 1 : 0);
  int f = first ? 0 : -half;
  double* ov = overlap.data();
  const double* fin = fade_in.data();
  const double* fout = fade_out.data();

  if (pool != nullptr && pool->threads() > 1 && nblk > 1) {
    pooled_blocks(in, f, nblk, out, first, last, done ? &done : nullptr);
  } else {
    for (int b = 0; b < nblk; ++b, f += half) {
      // A block other than the call's last is made where its hop goes: the hop's frames are the
      // block's own from x + c on, and its second half lands on the next hop, which is not
      // written yet (its blend partner is taken from there below, before the next block).
      double* o = out + 2 * static_cast<std::size_t>(h2) * b;
      const bool in_place = b + 1 < nblk;
      double* y = in_place ? o : work.data();
      double_block(in, f, scratch, y);
      if (first && b == 0) {
        if (!in_place) copy_frames(o, y, h2);
      } else {
        copy_frames(o, ov, x);  // the block's first x frames are not kept
        for (int k = 0; k < c; ++k) {
          const int t = x + k;
          o[2 * t] = y[2 * t] * fin[k] + ov[2 * t];
          o[2 * t + 1] = y[2 * t + 1] * fin[k] + ov[2 * t + 1];
        }
        if (!in_place) copy_frames(o + 2 * (x + c), y + 2 * (x + c), h2 - x - c);
      }
      if (last && b == nblk - 1) copy_frames(o + 2 * h2, y + 2 * h2, h2);
      if (done) done(b * h2, (b + 1) * h2 + (last && b == nblk - 1 ? h2 : 0));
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
  if (mode == kFirstCall || mode == kNextCall) copy_frames(hist.data(), in + 2 * (len - half), half);
  return 0;
}

}  // namespace tavo
