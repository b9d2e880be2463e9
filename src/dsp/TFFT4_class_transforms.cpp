// The engine's radix-2 transforms on split real/imaginary arrays. The forward transform is a
// decimation in frequency (natural order in, bit-reversed order out), the inverse a decimation in
// time (bit-reversed in, natural out), so spectra are never reordered; neither transform scales.
//
// Each pass below does two radix-2 stages on values held in registers (the arithmetic of every
// butterfly is the plain radix-2 one, in the same order), halving the trips through memory; the
// last forward pass does four (or three), the first inverse pass two (or three). The pointwise
// product with a filter spectrum rides on the first inverse pass and the output interleaving on
// the last, which forms only the half of the result that is kept. Stages that stay inside pieces
// of the array run piece by piece while a piece is in the L1 cache. Points are stored in blocks
// of four (four real parts, then four imaginary parts): point j of a block
// starting at index k lives at 2k + j and 2k + 4 + j. A spectrum of 16 points or more (the
// forward's output, the inverse's input) holds each group of sixteen transposed: lane b of its
// block j is point 4b + j of the group, so that the stages of span 1 and 2 run between whole
// vectors; the product with a filter spectrum, pointwise, does not mind.
#include <algorithm>
#include <type_traits>

#include "dsp/Simd.h"
#include "dsp/TFFT4_class.h"

namespace tavo {
namespace {

// Four points per vector (dsp/Simd.h): four butterflies at a time, without relying on the
// optimiser to find them. The passes are built three times on x86-64, for AVX-512 (one register
// per vector of four points), AVX2 (two) and the baseline (four SSE2 registers), and picked at
// load time; all do the same arithmetic, so the results do not depend on the machine.
using simd::f64x4;
using simd::load4;
using simd::store4;
constexpr int kLanes = 4;

// ---- literal radix-2 loops, for transforms shorter than 16 points ----

inline double& re_at(double* d, int j) { return d[(j >> 2) * 8 + (j & 3)]; }
inline double& im_at(double* d, int j) { return d[(j >> 2) * 8 + (j & 3) + 4]; }

// Twiddle of butterfly k at span s: w_table[k * n / (2s)].
void forward_plain(double* d, int n, const double* w_table) {
  for (int span = n / 2; span >= 1; span /= 2)
    for (int base = 0; base < n; base += 2 * span)
      for (int k = 0; k < span; ++k) {
        const int a = base + k, b = a + span, t = k * (n / (2 * span));
        const double wr = w_table[2 * t], wi = w_table[2 * t + 1];
        const double dr = re_at(d, a) - re_at(d, b), di = im_at(d, a) - im_at(d, b);
        re_at(d, a) += re_at(d, b);
        im_at(d, a) += im_at(d, b);
        re_at(d, b) = dr * wr - di * wi;
        im_at(d, b) = dr * wi + di * wr;
      }
}

void inverse_plain(double* d, int n, const double* w_table) {
  for (int span = 1; span < n; span *= 2)
    for (int base = 0; base < n; base += 2 * span)
      for (int m = 0; m < span; ++m) {
        const int a = base + m, b = a + span, t = m * (n / (2 * span));
        const double wr = w_table[2 * t], wi = w_table[2 * t + 1];
        const double ur = re_at(d, b) * wr + im_at(d, b) * wi;
        const double ui = im_at(d, b) * wr - re_at(d, b) * wi;
        re_at(d, b) = re_at(d, a) - ur;
        im_at(d, b) = im_at(d, a) - ui;
        re_at(d, a) += ur;
        im_at(d, a) += ui;
      }
}

// ---- vector passes ----

// The passes are written once for two forms of a vector of four points (C), with the same
// operations on each point:
//  - C4, the real parts and the imaginary parts in two vectors of four doubles (the AVX2 and
//    baseline variants); a twiddle vector is the same, read from 8 doubles (re, im) of a table.
//  - P4, the block's 8 doubles as they lie in memory (real parts in lanes 0 .. 3, imaginary
//    ones in 4 .. 7) in one eight-double vector: one AVX-512 register. x w is x t1 + swap(x)
//    t2, with t1 = (wr, wr) and t2 = (-wi, wi) for x w, (wi, -wi) for x conj(w): a wr - b wi
//    as a wr + b (-wi), which rounds the same. Its twiddles and filter spectra take 16 doubles
//    (t1, t2) a vector, kTw times the split form's 8 (the engine's *_wide tables).
struct C4 {
  f64x4 r, i;
};
struct P4 {
  simd::f64x8 v;
};
struct PTw {
  simd::f64x8 t1, t2;
};
template <class C>
constexpr int kTw = std::is_same_v<C, P4> ? 2 : 1;
template <class C>
using TwOf = std::conditional_t<std::is_same_v<C, P4>, PTw, C4>;

template <class C>
TAVO_SIMD_INLINE C ldc(const double* p) {
  if constexpr (std::is_same_v<C, P4>) {
    return {simd::load8(p)};
  } else {
    return {load4(p), load4(p + 4)};
  }
}
// A twiddle vector (or filter spectrum block) of the form C's tables.
template <class C>
TAVO_SIMD_INLINE TwOf<C> ldw(const double* p) {
  if constexpr (std::is_same_v<C, P4>) {
    return {simd::load8(p), simd::load8(p + 8)};
  } else {
    return ldc<C4>(p);
  }
}
TAVO_SIMD_INLINE void stc(double* p, const C4& c) {
  store4(p, c.r);
  store4(p + 4, c.i);
}
TAVO_SIMD_INLINE void stc(double* p, const P4& c) { simd::store8(p, c.v); }
TAVO_SIMD_INLINE C4 add(const C4& a, const C4& b) { return {a.r + b.r, a.i + b.i}; }
TAVO_SIMD_INLINE C4 sub(const C4& a, const C4& b) { return {a.r - b.r, a.i - b.i}; }
TAVO_SIMD_INLINE C4 mul(const C4& a, const C4& w) { return {a.r * w.r - a.i * w.i, a.r * w.i + a.i * w.r}; }
TAVO_SIMD_INLINE C4 mul_conj(const C4& a, const C4& w) { return {a.r * w.r + a.i * w.i, a.i * w.r - a.r * w.i}; }
TAVO_SIMD_INLINE P4 add(const P4& a, const P4& b) { return {a.v + b.v}; }
TAVO_SIMD_INLINE P4 sub(const P4& a, const P4& b) { return {a.v - b.v}; }
TAVO_SIMD_INLINE simd::f64x8 swapped(const simd::f64x8& v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3); }
// The twiddle's signs say which product it is.
TAVO_SIMD_INLINE P4 mul(const P4& a, const PTw& w) { return {a.v * w.t1 + swapped(a.v) * w.t2}; }
TAVO_SIMD_INLINE P4 mul_conj(const P4& a, const PTw& w) { return mul(a, w); }
// The split form of four points.
TAVO_SIMD_INLINE C4 split(const C4& c) { return c; }
TAVO_SIMD_INLINE C4 split(const P4& c) { return {simd::low4(c.v), simd::high4(c.v)}; }
// The real part of point j.
TAVO_SIMD_INLINE double real_part(const C4& c, int j) { return c.r[j]; }
TAVO_SIMD_INLINE double real_part(const P4& c, int j) { return c.v[j]; }

// Forward stages of span s and s/2 (s >= 8); w holds 24 kTw doubles per four butterflies.
template <class C>
TAVO_SIMD_INLINE void dif_radix4(double* __restrict d, int n, int s, const double* __restrict w) {
  constexpr int T = 8 * kTw<C>;
  const int q = s / 2;
  for (int base = 0; base < n; base += 2 * s) {
    double* x = d + 2 * static_cast<std::ptrdiff_t>(base);
    const double* t = w;
    for (int k = 0; k < q; k += kLanes, t += 3 * T) {
      double* p0 = x + 2 * k;
      double* p1 = p0 + 2 * q;
      double* p2 = p0 + 2 * s;
      double* p3 = p2 + 2 * q;
      const C x0 = ldc<C>(p0), x1 = ldc<C>(p1), x2 = ldc<C>(p2), x3 = ldc<C>(p3);
      const C a0 = add(x0, x2), a2 = mul(sub(x0, x2), ldw<C>(t));
      const C a1 = add(x1, x3), a3 = mul(sub(x1, x3), ldw<C>(t + T));
      const TwOf<C> wc = ldw<C>(t + 2 * T);
      stc(p0, add(a0, a1));
      stc(p1, mul(sub(a0, a1), wc));
      stc(p2, add(a2, a3));
      stc(p3, mul(sub(a2, a3), wc));
    }
  }
}
// The 4 x 4 transposes of the real and of the imaginary parts of four vectors: lane j of
// vector b goes to lane b of vector j.
TAVO_SIMD_INLINE void transpose(C4 (&x)[4]) {
  simd::transpose4(x[0].r, x[1].r, x[2].r, x[3].r);
  simd::transpose4(x[0].i, x[1].i, x[2].i, x[3].i);
}
TAVO_SIMD_INLINE void transpose(P4 (&x)[4]) { simd::transpose4_halves(x[0].v, x[1].v, x[2].v, x[3].v); }

// Twiddles of the stages of span 2 and 1, one per vector: 1 (multiplied like any other) and
// w3 = w_table[n / 4], for the forward products (f) and the inverse ones (i, conjugated).
template <class C>
struct LastTwiddles {
  TwOf<C> one_f, w3_f, one_i, w3_i;
};
// (A factory, not a constructor: Clang 14 leaves the constructor of a class template undefined
// where only the width variants call it.)
template <class C>
TAVO_SIMD_INLINE LastTwiddles<C> last_twiddles(double w3r, double w3i) {
  if constexpr (std::is_same_v<C, P4>) {
    const auto wide = [](double re, double im, double sign) {
      return PTw{simd::f64x8{re, re, re, re, re, re, re, re},
                 simd::f64x8{-sign * im, -sign * im, -sign * im, -sign * im, sign * im, sign * im, sign * im,
                             sign * im}};
    };
    return {wide(1.0, 0.0, 1.0), wide(w3r, w3i, 1.0), wide(1.0, 0.0, -1.0), wide(w3r, w3i, -1.0)};
  } else {
    const C4 one{{1.0, 1.0, 1.0, 1.0}, {0.0, 0.0, 0.0, 0.0}};
    const C4 w3{{w3r, w3r, w3r, w3r}, {w3i, w3i, w3i, w3i}};
    return {one, w3, one, w3};
  }
}

// The forward stages of span 2 and 1 of the four blocks of a group held transposed (z[j]: point j
// of each block): every twiddle 1 except the one at span 2, k = 1.
template <class C>
TAVO_SIMD_INLINE void dif_last2_group(C (&z)[4], const LastTwiddles<C>& t) {
  const C a0 = add(z[0], z[2]), a1 = add(z[1], z[3]);
  const C b0 = mul(a0, t.one_f), b1 = mul(a1, t.one_f);
  const C b2 = mul(sub(z[0], z[2]), t.one_f), b3 = mul(sub(z[1], z[3]), t.w3_f);
  z[0] = add(b0, b1);
  z[1] = sub(b0, b1);
  z[2] = add(b2, b3);
  z[3] = sub(b2, b3);
}

// Transposes the group's four blocks, takes them through the stages of span 2 and 1, and stores
// them at p0 transposed.
template <class C>
TAVO_SIMD_INLINE void dif_last2_store(double* p0, C (&z)[4], const LastTwiddles<C>& t) {
  transpose(z);
  dif_last2_group(z, t);
  stc(p0, z[0]);
  stc(p0 + 8, z[1]);
  stc(p0 + 16, z[2]);
  stc(p0 + 24, z[3]);
}

// The forward stages of span 8 and 4 (twiddles in t, as dif_radix4 reads them for its one
// butterfly group), then those of span 2 and 1, on each group of sixteen points in registers.
template <class C>
TAVO_SIMD_INLINE void dif_last4(double* __restrict d, int n, const double* __restrict t, double w3r, double w3i) {
  const LastTwiddles<C> lt = last_twiddles<C>(w3r, w3i);
  constexpr int T = 8 * kTw<C>;
  const TwOf<C> wa = ldw<C>(t), wb = ldw<C>(t + T), wc = ldw<C>(t + 2 * T);
  for (int base = 0; base < n; base += 16) {
    double* p0 = d + 2 * static_cast<std::ptrdiff_t>(base);
    const C x0 = ldc<C>(p0), x1 = ldc<C>(p0 + 8), x2 = ldc<C>(p0 + 16), x3 = ldc<C>(p0 + 24);
    const C a0 = add(x0, x2), a2 = mul(sub(x0, x2), wa);
    const C a1 = add(x1, x3), a3 = mul(sub(x1, x3), wb);
    C z[4] = {add(a0, a1), mul(sub(a0, a1), wc), add(a2, a3), mul(sub(a2, a3), wc)};
    dif_last2_store(p0, z, lt);
  }
}

// The forward stage of span 4 (twiddles in t), then those of span 2 and 1, on each group of
// sixteen points (two of eight) in registers.
template <class C>
TAVO_SIMD_INLINE void dif_last3(double* __restrict d, int n, const double* __restrict t, double w3r, double w3i) {
  const LastTwiddles<C> lt = last_twiddles<C>(w3r, w3i);
  const TwOf<C> w4 = ldw<C>(t);
  for (int base = 0; base < n; base += 16) {
    double* p0 = d + 2 * static_cast<std::ptrdiff_t>(base);
    const C x0 = ldc<C>(p0), x1 = ldc<C>(p0 + 8), x2 = ldc<C>(p0 + 16), x3 = ldc<C>(p0 + 24);
    C z[4] = {add(x0, x1), mul(sub(x0, x1), w4), add(x2, x3), mul(sub(x2, x3), w4)};
    dif_last2_store(p0, z, lt);
  }
}

// The group of sixteen points at `at`, held transposed, times the filter spectrum (h, in the
// form of C's twiddles); then the inverse stages of span 1 and 2, and the transpose back into
// blocks of four points.
template <class C>
TAVO_SIMD_INLINE void dit_first2_group(C (&x)[4], const double* spectrum, const double* h, std::ptrdiff_t at,
                                       const LastTwiddles<C>& t) {
  constexpr int S = kTw<C>;
  const double* hs = h + S * at;
  // Written out: a loop over an array of vectors is kept in memory at -O2.
  const C p0 = mul(ldc<C>(spectrum + at), ldw<C>(hs)), p1 = mul(ldc<C>(spectrum + at + 8), ldw<C>(hs + 8 * S));
  const C p2 = mul(ldc<C>(spectrum + at + 16), ldw<C>(hs + 16 * S));
  const C p3 = mul(ldc<C>(spectrum + at + 24), ldw<C>(hs + 24 * S));
  const C t0 = add(p0, p1), t1 = sub(p0, p1), t2 = add(p2, p3), t3 = sub(p2, p3);
  const C u2 = mul_conj(t2, t.one_i), u3 = mul_conj(t3, t.w3_i);
  x[0] = add(t0, u2);
  x[1] = add(t1, u3);
  x[2] = sub(t0, u2);
  x[3] = sub(t1, u3);
  transpose(x);
}

// Product with the filter spectrum, then the inverse stages of span 1 and 2 inside each group.
template <class C>
TAVO_SIMD_INLINE void dit_first2(double* __restrict d, const double* __restrict spectrum, const double* __restrict h,
                                 int n, double w3r, double w3i) {
  const LastTwiddles<C> lt = last_twiddles<C>(w3r, w3i);
  for (int base = 0; base < n; base += 16) {
    const std::ptrdiff_t at = 2 * static_cast<std::ptrdiff_t>(base);
    C x[4];
    dit_first2_group(x, spectrum, h, at, lt);
    stc(d + at, x[0]);
    stc(d + at + 8, x[1]);
    stc(d + at + 16, x[2]);
    stc(d + at + 24, x[3]);
  }
}

// dit_first2, then the inverse stage of span 4 (twiddles in t), on each group of sixteen points
// (two of eight).
template <class C>
TAVO_SIMD_INLINE void dit_first3(double* __restrict d, const double* __restrict spectrum, const double* __restrict h,
                                 int n, double w3r, double w3i, const double* __restrict t) {
  const LastTwiddles<C> lt = last_twiddles<C>(w3r, w3i);
  const TwOf<C> w4 = ldw<C>(t);
  for (int base = 0; base < n; base += 16) {
    const std::ptrdiff_t at = 2 * static_cast<std::ptrdiff_t>(base);
    C x[4];
    dit_first2_group(x, spectrum, h, at, lt);
    const C u = mul_conj(x[1], w4), v = mul_conj(x[3], w4);
    stc(d + at, add(x[0], u));
    stc(d + at + 8, sub(x[0], u));
    stc(d + at + 16, add(x[2], v));
    stc(d + at + 24, sub(x[2], v));
  }
}
// Inverse stages of span s and 2s (s >= 4); w holds 24 kTw doubles per four butterflies.
template <class C>
TAVO_SIMD_INLINE void dit_radix4(double* __restrict d, int n, int s, const double* __restrict w) {
  constexpr int T = 8 * kTw<C>;
  for (int base = 0; base < n; base += 4 * s) {
    double* x = d + 2 * static_cast<std::ptrdiff_t>(base);
    const double* t = w;
    for (int m = 0; m < s; m += kLanes, t += 3 * T) {
      double* p0 = x + 2 * m;
      double* p1 = p0 + 2 * s;
      double* p2 = p1 + 2 * s;
      double* p3 = p2 + 2 * s;
      const TwOf<C> wa = ldw<C>(t);
      const C x0 = ldc<C>(p0), u1 = mul_conj(ldc<C>(p1), wa);
      const C x2 = ldc<C>(p2), u3 = mul_conj(ldc<C>(p3), wa);
      const C a0 = add(x0, u1), a1 = sub(x0, u1), a2 = add(x2, u3), a3 = sub(x2, u3);
      const C v2 = mul_conj(a2, ldw<C>(t + T)), v3 = mul_conj(a3, ldw<C>(t + 2 * T));
      stc(p0, add(a0, v2));
      stc(p1, add(a1, v3));
      stc(p2, sub(a0, v2));
      stc(p3, sub(a1, v3));
    }
  }
}

// Points j = 0 .. 3 of c as (real, imaginary) pairs to o[j * stride], o[j * stride + 1].
TAVO_SIMD_INLINE void store_pairs(double* o, int stride, const C4& c) {
  // In-lane interleaves only: points 0 and 2, then 1 and 3.
  const f64x4 even = simd::shuffle<0, 4, 2, 6>(c.r, c.i);
  const f64x4 odd = simd::shuffle<1, 5, 3, 7>(c.r, c.i);
  simd::store2(o, simd::low2(even));
  simd::store2(o + stride, simd::low2(odd));
  simd::store2(o + 2 * stride, simd::high2(even));
  simd::store2(o + 3 * stride, simd::high2(odd));
}

// Last inverse stages (span n/4 and n/2), forming only the second half of the result, of the
// butterflies m0 .. m1 - 1 (multiples of four, below n/4): its points m and m + n/4 go to
// out[f * stride] (real part) and out[f * stride + 1] (imaginary part, stereo only).
template <class C>
TAVO_SIMD_INLINE void dit_last2_to_out(const double* __restrict d, int n, const double* __restrict w,
                                       double* __restrict out, int stride, bool stereo, int m0, int m1) {
  constexpr int T = 8 * kTw<C>;
  const int s = n / 4;
  const double* t = w + 6 * kTw<C> * static_cast<std::ptrdiff_t>(m0);
  for (int m = m0; m < m1; m += kLanes, t += 3 * T) {
    const double* p0 = d + 2 * static_cast<std::ptrdiff_t>(m);
    const double* p1 = p0 + 2 * s;
    const double* p2 = p1 + 2 * s;
    const double* p3 = p2 + 2 * s;
    const TwOf<C> wa = ldw<C>(t);
    const C x0 = ldc<C>(p0), u1 = mul_conj(ldc<C>(p1), wa);
    const C x2 = ldc<C>(p2), u3 = mul_conj(ldc<C>(p3), wa);
    const C a0 = add(x0, u1), a1 = sub(x0, u1), a2 = add(x2, u3), a3 = sub(x2, u3);
    const C y2 = sub(a0, mul_conj(a2, ldw<C>(t + T)));
    const C y3 = sub(a1, mul_conj(a3, ldw<C>(t + 2 * T)));
    double* o2 = out + static_cast<std::ptrdiff_t>(m) * stride;
    double* o3 = out + static_cast<std::ptrdiff_t>(m + s) * stride;
    if (stereo) {
      // Each frame's two channels are adjacent: one store of a pair per point.
      store_pairs(o2, stride, split(y2));
      store_pairs(o3, stride, split(y3));
    } else {
      for (int j = 0; j < kLanes; ++j) {
        o2[j * stride] = real_part(y2, j);
        o3[j * stride] = real_part(y3, j);
      }
    }
  }
}

// The same, forming the last three quarters of the result (points m + n/4, m + n/2 and
// m + 3n/4 of it, to out at m, m + n/4 and m + n/2): the blocks that keep three quarters.
template <class C>
TAVO_SIMD_INLINE void dit_last2_to_out3(const double* __restrict d, int n, const double* __restrict w,
                                        double* __restrict out, int stride, bool stereo, int m0, int m1) {
  constexpr int T = 8 * kTw<C>;
  const int s = n / 4;
  const double* t = w + 6 * kTw<C> * static_cast<std::ptrdiff_t>(m0);
  for (int m = m0; m < m1; m += kLanes, t += 3 * T) {
    const double* p0 = d + 2 * static_cast<std::ptrdiff_t>(m);
    const double* p1 = p0 + 2 * s;
    const double* p2 = p1 + 2 * s;
    const double* p3 = p2 + 2 * s;
    const TwOf<C> wa = ldw<C>(t);
    const C x0 = ldc<C>(p0), u1 = mul_conj(ldc<C>(p1), wa);
    const C x2 = ldc<C>(p2), u3 = mul_conj(ldc<C>(p3), wa);
    const C a0 = add(x0, u1), a1 = sub(x0, u1), a2 = add(x2, u3), a3 = sub(x2, u3);
    const C v3 = mul_conj(a3, ldw<C>(t + 2 * T));
    const C y1 = add(a1, v3);
    const C y2 = sub(a0, mul_conj(a2, ldw<C>(t + T)));
    const C y3 = sub(a1, v3);
    double* o1 = out + static_cast<std::ptrdiff_t>(m) * stride;
    double* o2 = out + static_cast<std::ptrdiff_t>(m + s) * stride;
    double* o3 = out + static_cast<std::ptrdiff_t>(m + 2 * s) * stride;
    if (stereo) {
      store_pairs(o1, stride, split(y1));
      store_pairs(o2, stride, split(y2));
      store_pairs(o3, stride, split(y3));
    } else {
      for (int j = 0; j < kLanes; ++j) {
        o1[j * stride] = real_part(y1, j);
        o2[j * stride] = real_part(y2, j);
        o3[j * stride] = real_part(y3, j);
      }
    }
  }
}

constexpr int kPlainBelow = 16;  // the vector passes need spans of at least kLanes
// Points of the pieces whose stages run one piece after another while it stays in the L1 cache
// (16 KB an array); a stage's butterflies are the same in any order, so the values are too.
constexpr int kCachePiece = 1024;
// Butterflies of the last inverse pass run for all phases before the next ones: 2 x 64 output
// frames, 8 KB of stereo 4x output lines.
constexpr int kOutStretch = 64;

// How the transforms below call their passes: the eight-double form inlines them all into one
// function per transform; the split form calls each pass as its own function (built for AVX2
// and the baseline), which GCC compiles better than the passes all inlined into one.
struct InlinedP4 {
  using C = P4;
  static TAVO_SIMD_INLINE void dif_radix4(double* d, int n, int s, const double* w) { tavo::dif_radix4<P4>(d, n, s, w); }
  static TAVO_SIMD_INLINE void dif_last4(double* d, int n, const double* t, double w3r, double w3i) {
    tavo::dif_last4<P4>(d, n, t, w3r, w3i);
  }
  static TAVO_SIMD_INLINE void dif_last3(double* d, int n, const double* t, double w3r, double w3i) {
    tavo::dif_last3<P4>(d, n, t, w3r, w3i);
  }
  static TAVO_SIMD_INLINE void dit_first2(double* d, const double* x, const double* h, int n, double w3r, double w3i) {
    tavo::dit_first2<P4>(d, x, h, n, w3r, w3i);
  }
  static TAVO_SIMD_INLINE void dit_first3(double* d, const double* x, const double* h, int n, double w3r, double w3i,
                         const double* t) {
    tavo::dit_first3<P4>(d, x, h, n, w3r, w3i, t);
  }
  static TAVO_SIMD_INLINE void dit_radix4(double* d, int n, int s, const double* w) { tavo::dit_radix4<P4>(d, n, s, w); }
  static TAVO_SIMD_INLINE void dit_last2_to_out(const double* d, int n, const double* w, double* out, int stride, bool stereo, int m0,
                               int m1) {
    tavo::dit_last2_to_out<P4>(d, n, w, out, stride, stereo, m0, m1);
  }
  static TAVO_SIMD_INLINE void dit_last2_to_out3(const double* d, int n, const double* w, double* out, int stride, bool stereo,
                                int m0, int m1) {
    tavo::dit_last2_to_out3<P4>(d, n, w, out, stride, stereo, m0, m1);
  }
};

TAVO_SIMD_CLONES void split_dif_radix4(double* __restrict d, int n, int s, const double* __restrict w) { dif_radix4<C4>(d, n, s, w); }
TAVO_SIMD_CLONES void split_dif_last4(double* __restrict d, int n, const double* __restrict t, double w3r, double w3i) {
  dif_last4<C4>(d, n, t, w3r, w3i);
}
TAVO_SIMD_CLONES void split_dif_last3(double* __restrict d, int n, const double* __restrict t, double w3r, double w3i) {
  dif_last3<C4>(d, n, t, w3r, w3i);
}
TAVO_SIMD_CLONES void split_dit_first2(double* __restrict d, const double* __restrict x, const double* __restrict h, int n,
                                       double w3r, double w3i) {
  dit_first2<C4>(d, x, h, n, w3r, w3i);
}
TAVO_SIMD_CLONES void split_dit_first3(double* __restrict d, const double* __restrict x, const double* __restrict h, int n,
                                       double w3r, double w3i, const double* __restrict t) {
  dit_first3<C4>(d, x, h, n, w3r, w3i, t);
}
TAVO_SIMD_CLONES void split_dit_radix4(double* __restrict d, int n, int s, const double* __restrict w) { dit_radix4<C4>(d, n, s, w); }
TAVO_SIMD_CLONES void split_dit_last2_to_out(const double* __restrict d, int n, const double* __restrict w,
                                             double* __restrict out, int stride,
                                             bool stereo, int m0, int m1) {
  dit_last2_to_out<C4>(d, n, w, out, stride, stereo, m0, m1);
}
TAVO_SIMD_CLONES void split_dit_last2_to_out3(const double* __restrict d, int n, const double* __restrict w,
                                              double* __restrict out, int stride,
                                              bool stereo, int m0, int m1) {
  dit_last2_to_out3<C4>(d, n, w, out, stride, stereo, m0, m1);
}
struct CalledC4 {
  using C = C4;
  static constexpr auto dif_radix4 = split_dif_radix4;
  static constexpr auto dif_last4 = split_dif_last4;
  static constexpr auto dif_last3 = split_dif_last3;
  static constexpr auto dit_first2 = split_dit_first2;
  static constexpr auto dit_first3 = split_dit_first3;
  static constexpr auto dit_radix4 = split_dit_radix4;
  static constexpr auto dit_last2_to_out = split_dit_last2_to_out;
  static constexpr auto dit_last2_to_out3 = split_dit_last2_to_out3;
};

// The forward transform of n >= 16 points, twiddles w of C's form.
template <class Passes>
TAVO_SIMD_INLINE void forward_passes(double* d, int n, const double* w, double w3r, double w3i) {
  using C = typename Passes::C;
  constexpr int S = kTw<C>;
  int span = n / 2;
  // Stages whose butterflies reach across pieces run over the whole array.
  for (; span > 8 && 2 * span > kCachePiece; span /= 4) {
    Passes::dif_radix4(d, n, span, w);
    w += 6 * S * (span / 2);
  }
  const int piece = std::min(n, kCachePiece);
  for (int at = 0; at < n; at += piece) {
    double* dp = d + 2 * static_cast<std::ptrdiff_t>(at);
    const double* wp = w;
    int s = span;
    for (; s > 8; s /= 4) {
      Passes::dif_radix4(dp, piece, s, wp);
      wp += 6 * S * (s / 2);
    }
    // The last pass takes the stages of span 2 and 1 along in registers.
    if (s == 8)
      Passes::dif_last4(dp, piece, wp, w3r, w3i);
    else
      Passes::dif_last3(dp, piece, wp, w3r, w3i);
  }
}

// The inverses of n >= 16 points for phases [p0, p1) into out (see inverse_to_out), with the
// tables of C's form.
template <class Passes>
TAVO_SIMD_INLINE void inverse_passes(const Fft4Tables& a, const double* spectrum, double* work, double* out,
                                     bool stereo) {
  using C = typename Passes::C;
  constexpr int S = kTw<C>;
  const int n = a.n;
  const int stride = stereo ? 2 * a.n_phase : a.n_phase;
  const auto phase_work = [&](int p) { return work + 2 * static_cast<std::ptrdiff_t>(n) * (p - a.phase_start); };
  const auto phase_out = [&](int p) { return out + (stereo ? 2 * p : p); };
  const double* const inv = S == 2 ? a.inv_wide : a.inv;
  // The first pass does the product and the stages of span 1 and 2 (and 4, when an odd number
  // of stages follows) in registers; taking those of span 4 and 8 along as well was slower, the
  // pass then holding more than the registers. The stages inside a piece run piece by piece; the
  // last pass's two always reach across the whole array.
  const int piece = std::min(n, kCachePiece);
  const double* w = nullptr;  // the last pass's twiddles, the same for every phase
  for (int p = a.phase_start; p < a.n_phase; ++p) {
    double* d = phase_work(p);
    const double* h = S == 2 ? a.phase_wide[p] : a.phase[p];
    int span = 4;
    int stages_left = 0;
    for (int at = 0; at < n; at += piece) {
      const std::ptrdiff_t off = 2 * static_cast<std::ptrdiff_t>(at);
      double* dp = d + off;
      w = inv;
      span = 4;
      stages_left = a.bits - 2;
      if (stages_left % 2 == 1) {
        Passes::dit_first3(dp, spectrum + off, h + S * off, piece, a.w3r, a.w3i, w);
        w += 8 * S;
        span = 8;
        --stages_left;
      } else {
        Passes::dit_first2(dp, spectrum + off, h + S * off, piece, a.w3r, a.w3i);
      }
      for (; stages_left > 2 && 4 * span <= piece; stages_left -= 2, span *= 4) {
        Passes::dit_radix4(dp, piece, span, w);
        w += 6 * S * span;
      }
    }
    for (; stages_left > 2; stages_left -= 2, span *= 4) {
      Passes::dit_radix4(d, n, span, w);
      w += 6 * S * span;
    }
  }
  // The last pass of all phases a stretch of frames at a time: each phase fills its part of the
  // same output lines while they are in the L1 cache (one phase after another over the whole
  // block had each line fetched once per phase).
  const int quarter = n / 4;
  for (int m0 = 0; m0 < quarter; m0 += kOutStretch) {
    const int m1 = std::min(quarter, m0 + kOutStretch);
    for (int p = a.phase_start; p < a.n_phase; ++p) {
      if (a.hop == n / 2) {
        Passes::dit_last2_to_out(phase_work(p), n, w, phase_out(p), stride, stereo, m0, m1);
      } else {
        Passes::dit_last2_to_out3(phase_work(p), n, w, phase_out(p), stride, stereo, m0, m1);
      }
    }
  }
}

// Each variant's passes: four points per vector in the AVX-512 variant as P4, else as C4.
#if defined(TAVO_SIMD_WIDTH_VARIANTS)
TAVO_SIMD_FOR_AVX512 void forward_run(double* d, Fft4Tables a) {
  forward_passes<InlinedP4>(d, a.n, a.fwd_wide, a.w3r, a.w3i);
}
TAVO_SIMD_FOR_AVX2 void forward_run(double* d, Fft4Tables a) {
  forward_passes<CalledC4>(d, a.n, a.fwd, a.w3r, a.w3i);
}
TAVO_SIMD_FOR_BASELINE void forward_run(double* d, Fft4Tables a) {
  forward_passes<CalledC4>(d, a.n, a.fwd, a.w3r, a.w3i);
}
TAVO_SIMD_FOR_AVX512 void inverse_run(Fft4Tables a, const double* spectrum, double* work, double* out,
                                      bool stereo) {
  inverse_passes<InlinedP4>(a, spectrum, work, out, stereo);
}
TAVO_SIMD_FOR_AVX2 void inverse_run(Fft4Tables a, const double* spectrum, double* work, double* out,
                                    bool stereo) {
  inverse_passes<CalledC4>(a, spectrum, work, out, stereo);
}
TAVO_SIMD_FOR_BASELINE void inverse_run(Fft4Tables a, const double* spectrum, double* work, double* out,
                                        bool stereo) {
  inverse_passes<CalledC4>(a, spectrum, work, out, stereo);
}
#else
void forward_run(double* d, Fft4Tables a) { forward_passes<CalledC4>(d, a.n, a.fwd, a.w3r, a.w3i); }
void inverse_run(Fft4Tables a, const double* spectrum, double* work, double* out, bool stereo) {
  inverse_passes<CalledC4>(a, spectrum, work, out, stereo);
}
#endif

}  // namespace

Fft4Tables TFFT4_class::transform_args() const {
  Fft4Tables a{};
  a.n = len0;
  a.bits = len0_bits;
  a.hop = hop;
  a.phase_start = phase_start;
  a.n_phase = n_phase;
  a.w3r = w_table[2 * static_cast<std::size_t>(len0 / 4)];
  a.w3i = w_table[2 * static_cast<std::size_t>(len0 / 4) + 1];
  a.fwd = fwd_twiddles.data();
  a.inv = inv_twiddles.data();
  a.fwd_wide = fwd_twiddles_wide.data();
  a.inv_wide = inv_twiddles_wide.data();
  for (int p = 0; p < 4; ++p) {
    a.phase[p] = phase_spectrum[p].data();
    a.phase_wide[p] = phase_spectrum_wide[p].data();
  }
  return a;
}

void TFFT4_class::forward(double* d) const {
  const int n = len0;
  if (n < kPlainBelow) {
    forward_plain(d, n, w_table.data());
    return;
  }
  forward_run(d, transform_args());
}

void TFFT4_class::inverse_to_out(const double* spectrum, double* work, double* out, bool stereo) const {
  const int n = len0;
  const int stride = stereo ? 2 * n_phase : n_phase;
  const auto phase_work = [&](int p) { return work + 2 * static_cast<std::ptrdiff_t>(n) * (p - phase_start); };
  const auto phase_out = [&](int p) { return out + (stereo ? 2 * p : p); };
  if (n < kPlainBelow) {
    for (int p = phase_start; p < n_phase; ++p) {
      double* d = phase_work(p);
      double* o = phase_out(p);
      const double* h = phase_spectrum[p].data();
      for (int k = 0; k < n; ++k) {
        const std::size_t a = slot(k), b = a + 4;
        d[a] = spectrum[a] * h[a] - spectrum[b] * h[b];
        d[b] = spectrum[a] * h[b] + spectrum[b] * h[a];
      }
      inverse_plain(d, n, w_table.data());
      for (int m = 0; m < hop; ++m) {
        o[m * stride] = d[slot(n - hop + m)];
        if (stereo) o[m * stride + 1] = d[slot(n - hop + m) + 4];
      }
    }
    return;
  }
  inverse_run(transform_args(), spectrum, work, out, stereo);
}

}  // namespace tavo
