#include "job/Encode.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <type_traits>

#include "dsp/Simd.h"

namespace tavo {

namespace {

using v4d = simd::f64x4;
using v4l = simd::i64x4;
using v4i = simd::i32x4;
using v4u = simd::u64x4;

constexpr std::size_t kStretch = 512;  // samples converted into a local buffer, then stored
constexpr float kFloatMax = std::numeric_limits<float>::max();

// The integer forms: full scale, and the factor from 16-bit steps to output steps (a power of
// two, so that the levels scale back exactly).
struct IntForm {
  double hi;     // largest value; the smallest is -hi - 1
  double scale;  // output steps per 16-bit step
};
constexpr IntForm int_form(OutForm f) {
  return f == OutForm::Int16   ? IntForm{32767.0, 1.0}
         : f == OutForm::Int24 ? IntForm{8388607.0, 256.0}
                               : IntForm{2147483647.0, 65536.0};
}

// One sample the scalar way, for the tail of a stretch; the same selects as the vector loop.
// Levels stay in output steps here; the caller scales them back.
inline std::int32_t one(double x, double gain, double scale, double hi, double& peak, double& written,
                        long long& clipped) {
  const double y = (x * gain) * scale;
  const double a = y != y ? 32768.0 * scale : (y < 0.0 ? -y : y);
  peak = a > peak ? a : peak;
  clipped += static_cast<long long>((y > hi) | !(y >= -hi - 1.0));
  double c = y >= -hi - 1.0 ? y : -hi - 1.0;
  c = c > hi ? hi : c;
  const auto r = static_cast<std::int32_t>(c + (c >= 0.0 ? 0.5 : -0.5));
  const double w = r < 0 ? -static_cast<double>(r) : r;
  written = w > written ? w : written;
  return r;
}

// Four samples per step with branch-free selects: y = (x gain) scale, clip (a NaN to the
// negative limit), then add +-0.5 by the sign and truncate, which is rounding halves away from
// zero. peak_io and written_io are in output steps.
TAVO_SIMD_CLONES void convert_stretch(const double* x, std::size_t n, double gain, double scale, double hi_v,
                                      std::int32_t* v, double& peak_io, double& written_io,
                                      long long& clipped_io) noexcept {
  const v4d g = {gain, gain, gain, gain};
  const v4d sc = {scale, scale, scale, scale};
  const v4d lo = {-hi_v - 1.0, -hi_v - 1.0, -hi_v - 1.0, -hi_v - 1.0};
  const v4d hi = {hi_v, hi_v, hi_v, hi_v};
  const v4d half = {0.5, 0.5, 0.5, 0.5};
  const v4d zero = {0.0, 0.0, 0.0, 0.0};
  const double nan_level = 32768.0 * scale;
  const v4d full = {nan_level, nan_level, nan_level, nan_level};
  v4d peak = {peak_io, peak_io, peak_io, peak_io};
  v4d written = {0.0, 0.0, 0.0, 0.0};  // |c| after the half is added: its truncation is written
  v4l over = {0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4d y;
    std::memcpy(&y, x + i, sizeof y);
    y *= g;
    y *= sc;
    const v4d mag = y < zero ? -y : y;
    const v4d a = y != y ? full : mag;
    peak = a > peak ? a : peak;
    const v4l in_range = (y >= lo) & (y <= hi);  // false for a NaN
    over -= ~in_range;                           // -1 per sample out of range
    v4d c = y >= lo ? y : lo;
    c = c > hi ? hi : c;
    c += c >= zero ? half : -half;
    const v4d mc = c < zero ? -c : c;
    written = mc > written ? mc : written;
    const v4i r = __builtin_convertvector(c, v4i);
    std::memcpy(v + i, &r, sizeof r);
  }
  double p = peak_io;
  for (int k = 0; k < 4; ++k) p = peak[k] > p ? peak[k] : p;
  // Truncation is monotonic, so the largest |c| truncated is the largest magnitude written.
  double w = written_io;
  for (int k = 0; k < 4; ++k) {
    const double t = std::trunc(written[k]);
    w = t > w ? t : w;
  }
  long long clipped = over[0] + over[1] + over[2] + over[3];
  for (; i < n; ++i) v[i] = one(x[i], gain, scale, hi_v, p, w, clipped);
  peak_io = p;
  written_io = w;
  clipped_io += clipped;
}

using v8s = simd::i16x8;

// The 16- and 24-bit conversions are written once for vectors of four or of eight doubles (V):
// eight in the AVX-512 variant, four in the others (which lower eight-double comparisons and
// conversions poorly). Either way every sample goes through the same operations.
template <class V>
constexpr int kLanes = sizeof(V) / sizeof(double);
template <class V>
using MaskOf = std::conditional_t<kLanes<V> == 8, simd::i64x8, v4l>;
template <class V>
using IntsOf = std::conditional_t<kLanes<V> == 8, simd::i32x8, v4i>;

template <class V>
TAVO_SIMD_INLINE V splat(double v) {
  V r;
  for (int k = 0; k < kLanes<V>; ++k) r[k] = v;
  return r;
}

// Round halves away from zero, as convert_stretch: c + 0.5 with c's sign, truncated. (For c = -0
// this adds -0.5 where convert_stretch adds 0.5; both truncate to 0.)
template <class V>
TAVO_SIMD_INLINE IntsOf<V> round_away(V c) {
  MaskOf<V> bits;
  std::memcpy(&bits, &c, sizeof bits);
  bits = (bits & LLONG_MIN) | 0x3FE0000000000000LL;
  V h;
  std::memcpy(&h, &bits, sizeof h);
  return __builtin_convertvector(c + h, IntsOf<V>);
}

// Two vectors of integers in the 16-bit range as eight 16-bit samples.
TAVO_SIMD_INLINE v8s narrow16(v4i a, v4i b) {
#if defined(__x86_64__) || defined(__i386__)
  return reinterpret_cast<v8s>(__builtin_ia32_packssdw128(a, b));  // no value saturates
#else
  return __builtin_convertvector(__builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7), v8s);
#endif
}

// The clipping and level bookkeeping of the 16- and 24-bit conversions, by vectors V. y is
// clipped to [lo, hi] (a NaN to lo); the levels come from the extremes of the stretch.
template <class V>
struct Clipper {
  V lo, hi;
  V most, least;     // of y, a NaN left out
  V least_c;         // of the clipped values
  MaskOf<V> over{};  // -1 per sample clipped
  TAVO_SIMD_INLINE IntsOf<V> operator()(V y) {
    most = y > most ? y : most;
    least = y < least ? y : least;
    V c = y > lo ? y : lo;  // a NaN to the negative limit
    c = c < hi ? c : hi;
    least_c = c < least_c ? c : least_c;
    over -= c != y;
    return round_away(c);
  }
  /// The stretch's levels into p, w and the count of clipped samples.
  TAVO_SIMD_INLINE void finish(double lo_v, double hi_v, double& p, double& w, long long& clipped) const {
    double hi_y = most[0], lo_y = least[0], lo_c = least_c[0];
    for (int k = 1; k < kLanes<V>; ++k) {
      hi_y = most[k] > hi_y ? most[k] : hi_y;
      lo_y = least[k] < lo_y ? least[k] : lo_y;
      lo_c = least_c[k] < lo_c ? least_c[k] : lo_c;
    }
    for (const double a : {hi_y, -lo_y, -lo_c}) p = a > p ? a : p;
    const v4d ends = {hi_y > lo_v ? (hi_y < hi_v ? hi_y : hi_v) : lo_v, lo_c, 0.0, 0.0};
    const v4i r = round_away(ends);
    for (int k = 0; k < 2; ++k) {
      const double m = r[k] < 0 ? -static_cast<double>(r[k]) : r[k];
      w = m > w ? m : w;
    }
    for (int k = 0; k < kLanes<V>; ++k) clipped += over[k];
  }
};

// A clipper to [l, h] before its first sample. (A factory, not a constructor: Clang 14 leaves
// the constructor of a class template undefined where only the width variants call it.)
template <class V>
TAVO_SIMD_INLINE Clipper<V> clipper(double l, double h) {
  return Clipper<V>{splat<V>(l), splat<V>(h), splat<V>(-HUGE_VAL), splat<V>(HUGE_VAL), splat<V>(h), {}};
}

// Eight samples at x (times gain and scale unless 1) through the clipper, as two vectors of
// four integers.
template <class V, bool kUnitGain, bool kUnitScale>
TAVO_SIMD_INLINE void eight(const double* x, const V& g, const V& sc, Clipper<V>& clip, v4i& r0, v4i& r1) {
  const auto scaled = [&](const double* at) {
    V y;
    std::memcpy(&y, at, sizeof y);
    if constexpr (!kUnitGain) y *= g;
    if constexpr (!kUnitScale) y *= sc;
    return y;
  };
  if constexpr (kLanes<V> == 8) {
    const simd::i32x8 r = clip(scaled(x));
    r0 = __builtin_shufflevector(r, r, 0, 1, 2, 3);
    r1 = __builtin_shufflevector(r, r, 4, 5, 6, 7);
  } else {
    r0 = clip(scaled(x));
    r1 = clip(scaled(x + 4));
  }
}

// convert_stretch for 16-bit output (scale 1) on a little-endian host, storing each sample's two
// bytes at once; the same values and levels. Eight samples per step, read before their 16 bytes
// are stored, so that `out` may lie at or before `x` in one buffer. The levels come from the
// extremes of the stretch, which give the same numbers: the largest |x| is the larger of the
// largest x and minus the smallest (a NaN counts 32768: its clipped value is -32768, which the
// smallest clipped value then is), and as clipping and rounding never decrease, the largest
// magnitude written is that of the rounded largest x or of the rounded smallest clipped value.
// A sample is clipped where its clipped value differs from it (a NaN too).
template <class V, bool kUnitGain>
TAVO_SIMD_INLINE void convert16_n(const double* x, std::size_t n, double gain, std::uint8_t* out, double& peak_io,
                                  double& written_io, long long& clipped_io) noexcept {
  const V g = splat<V>(gain);
  Clipper<V> clip = clipper<V>(-32768.0, 32767.0);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    v4i r0, r1;
    eight<V, kUnitGain, true>(x + i, g, g, clip, r0, r1);
    const v8s s = narrow16(r0, r1);
    std::memcpy(out + 2 * i, &s, sizeof s);
  }
  double p = peak_io;
  double w = written_io;
  long long clipped = 0;
  if (i > 0) clip.finish(-32768.0, 32767.0, p, w, clipped);
  for (; i < n; ++i) {
    const auto u = static_cast<std::int16_t>(one(x[i], gain, 1.0, 32767.0, p, w, clipped));
    std::memcpy(out + 2 * i, &u, 2);
  }
  peak_io = p;
  written_io = w;
  clipped_io += clipped;
}

// Four samples of at most 24 bits as their 12 little-endian bytes, in one 8-byte and one 4-byte
// store (on a little-endian host).
TAVO_SIMD_INLINE void pack24(v4i r, std::uint8_t* out) {
  const auto b = [&](int k) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(r[k]) & 0xFFFFFFu); };
  const std::uint64_t w0 = b(0) | b(1) << 24 | b(2) << 48;
  const auto w1 = static_cast<std::uint32_t>(b(2) >> 16 | b(3) << 8);
  std::memcpy(out, &w0, sizeof w0);
  std::memcpy(out + 8, &w1, sizeof w1);
}

// Eight such samples as their 24 bytes, picked out of the integers' 32 in one shuffle.
TAVO_SIMD_INLINE void pack24(simd::i32x8 r, std::uint8_t* out) {
  typedef unsigned char u8x32 __attribute__((vector_size(32)));
  u8x32 b;
  std::memcpy(&b, &r, sizeof b);
  const u8x32 p = __builtin_shufflevector(b, b, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25,
                                          26, 28, 29, 30, 0, 0, 0, 0, 0, 0, 0, 0);
  std::memcpy(out, &p, 24);
}

// convert_stretch for 24-bit output on a little-endian host, storing each sample's three bytes
// as it goes (no stretch of integers between), with the levels from the extremes as convert16
// finds them: the same values and levels. y = (x gain) scale, scale 256 (1 for dithered
// values, which carry it). Eight samples per step, read before their 24 bytes are stored.
template <class V, bool kUnitGain>
TAVO_SIMD_INLINE void convert24_n(const double* x, std::size_t n, double gain, double scale, std::uint8_t* out,
                                  double& peak_io, double& written_io, long long& clipped_io) noexcept {
  constexpr double kHi = 8388607.0, kLo = -8388608.0;
  const V g = splat<V>(gain);
  const V sc = splat<V>(scale);
  Clipper<V> clip = clipper<V>(kLo, kHi);
  std::size_t i = 0;
  if constexpr (kLanes<V> == 8) {
    for (; i + 8 <= n; i += 8) {
      V y;
      std::memcpy(&y, x + i, sizeof y);
      if constexpr (!kUnitGain) y *= g;
      y *= sc;
      pack24(clip(y), out + 3 * i);
    }
  } else {
    for (; i + 8 <= n; i += 8) {
      v4i r0, r1;
      eight<V, kUnitGain, false>(x + i, g, sc, clip, r0, r1);
      pack24(r0, out + 3 * i);
      pack24(r1, out + 3 * i + 12);
    }
  }
  double p = peak_io;
  double w = written_io;
  long long clipped = 0;
  if (i > 0) clip.finish(kLo, kHi, p, w, clipped);
  for (; i < n; ++i) {
    const auto u = static_cast<std::uint32_t>(one(x[i], gain, scale, kHi, p, w, clipped));
    for (int k = 0; k < 3; ++k) out[3 * i + k] = static_cast<std::uint8_t>(u >> (8 * k));
  }
  peak_io = p;
  written_io = w;
  clipped_io += clipped;
}

template <class V>
TAVO_SIMD_INLINE void convert16_by(const double* x, std::size_t n, double gain, std::uint8_t* out, double& peak_io,
                                   double& written_io, long long& clipped_io) noexcept {
  if (gain == 1.0) {
    convert16_n<V, true>(x, n, gain, out, peak_io, written_io, clipped_io);
  } else {
    convert16_n<V, false>(x, n, gain, out, peak_io, written_io, clipped_io);
  }
}

template <class V>
TAVO_SIMD_INLINE void convert24_by(const double* x, std::size_t n, double gain, double scale, std::uint8_t* out,
                                   double& peak_io, double& written_io, long long& clipped_io) noexcept {
  if (gain == 1.0) {
    convert24_n<V, true>(x, n, gain, scale, out, peak_io, written_io, clipped_io);
  } else {
    convert24_n<V, false>(x, n, gain, scale, out, peak_io, written_io, clipped_io);
  }
}

#if defined(TAVO_SIMD_WIDTH_VARIANTS)
TAVO_SIMD_FOR_AVX512 void convert16(const double* x, std::size_t n, double gain, std::uint8_t* out, double& peak_io,
                                    double& written_io, long long& clipped_io) noexcept {
  convert16_by<simd::f64x8>(x, n, gain, out, peak_io, written_io, clipped_io);
}
TAVO_SIMD_FOR_AVX2 void convert16(const double* x, std::size_t n, double gain, std::uint8_t* out, double& peak_io,
                                  double& written_io, long long& clipped_io) noexcept {
  convert16_by<v4d>(x, n, gain, out, peak_io, written_io, clipped_io);
}
TAVO_SIMD_FOR_BASELINE void convert16(const double* x, std::size_t n, double gain, std::uint8_t* out, double& peak_io,
                                      double& written_io, long long& clipped_io) noexcept {
  convert16_by<v4d>(x, n, gain, out, peak_io, written_io, clipped_io);
}
TAVO_SIMD_FOR_AVX512 void convert24(const double* x, std::size_t n, double gain, double scale, std::uint8_t* out,
                                    double& peak_io, double& written_io, long long& clipped_io) noexcept {
  convert24_by<simd::f64x8>(x, n, gain, scale, out, peak_io, written_io, clipped_io);
}
TAVO_SIMD_FOR_AVX2 void convert24(const double* x, std::size_t n, double gain, double scale, std::uint8_t* out,
                                  double& peak_io, double& written_io, long long& clipped_io) noexcept {
  convert24_by<v4d>(x, n, gain, scale, out, peak_io, written_io, clipped_io);
}
TAVO_SIMD_FOR_BASELINE void convert24(const double* x, std::size_t n, double gain, double scale, std::uint8_t* out,
                                      double& peak_io, double& written_io, long long& clipped_io) noexcept {
  convert24_by<v4d>(x, n, gain, scale, out, peak_io, written_io, clipped_io);
}
#else
void convert16(const double* x, std::size_t n, double gain, std::uint8_t* out, double& peak_io, double& written_io,
               long long& clipped_io) noexcept {
  convert16_by<v4d>(x, n, gain, out, peak_io, written_io, clipped_io);
}
void convert24(const double* x, std::size_t n, double gain, double scale, std::uint8_t* out, double& peak_io,
               double& written_io, long long& clipped_io) noexcept {
  convert24_by<v4d>(x, n, gain, scale, out, peak_io, written_io, clipped_io);
}
#endif

// t[i] = (x[i] x gain) x scale + tpdf_noise(seed, pos + i), four positions per step; the tail
// the scalar way. The products and the sum round as in the per-sample conversion.
TAVO_SIMD_CLONES void add_dither(const double* x, std::size_t n, double gain, double scale, std::uint64_t seed,
                                 std::uint64_t pos, double* t) noexcept {
  constexpr unsigned long long kGamma = 0x9E3779B97F4A7C15ULL;
  const v4d g = {gain, gain, gain, gain};
  const v4d sc = {scale, scale, scale, scale};
  const v4u one = {0x3FF0000000000000ULL, 0x3FF0000000000000ULL, 0x3FF0000000000000ULL, 0x3FF0000000000000ULL};
  const v4u low = {0xFFFFFFFFULL, 0xFFFFFFFFULL, 0xFFFFFFFFULL, 0xFFFFFFFFULL};
  const v4u m1 = {0xBF58476D1CE4E5B9ULL, 0xBF58476D1CE4E5B9ULL, 0xBF58476D1CE4E5B9ULL, 0xBF58476D1CE4E5B9ULL};
  const v4u m2 = {0x94D049BB133111EBULL, 0x94D049BB133111EBULL, 0x94D049BB133111EBULL, 0x94D049BB133111EBULL};
  const v4u step = {4 * kGamma, 4 * kGamma, 4 * kGamma, 4 * kGamma};
  v4u ctr = {seed + (pos + 1) * kGamma, seed + (pos + 2) * kGamma, seed + (pos + 3) * kGamma,
             seed + (pos + 4) * kGamma};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4u z = ctr;
    ctr += step;
    z = (z ^ (z >> 30)) * m1;
    z = (z ^ (z >> 27)) * m2;
    z ^= z >> 31;
    const v4u a = ((z >> 32) << 20) | one;
    const v4u b = ((z & low) << 20) | one;
    v4d da, db, y;
    std::memcpy(&da, &a, sizeof da);
    std::memcpy(&db, &b, sizeof db);
    std::memcpy(&y, x + i, sizeof y);
    y *= g;
    y *= sc;
    y += da - db;
    std::memcpy(t + i, &y, sizeof y);
  }
  for (; i < n; ++i) {
    double y = (x[i] * gain) * scale;
    y += tpdf_noise(seed, pos + i);
    t[i] = y;
  }
}

// Float samples: y = x gain, y / 32768 as a float, a value that is not finite as 0. Beyond the
// largest finite float a sample would be infinite: it is held there and counted as clipped.
void encode_float(const double* x, std::size_t n, double gain, std::uint8_t* out, OutLevels& lv) noexcept {
  for (std::size_t done = 0; done < n; done += kStretch) {
    const std::size_t m = n - done < kStretch ? n - done : kStretch;
    float f[kStretch];
    for (std::size_t i = 0; i < m; ++i) {
      const double y = x[done + i] * gain;
      const double a = y != y ? 32768.0 : (y < 0.0 ? -y : y);
      lv.peak_unclipped = a > lv.peak_unclipped ? a : lv.peak_unclipped;
      const double s = y * (1.0 / 32768.0);
      if (!std::isfinite(y)) {
        f[i] = 0.0F;
      } else if (s > kFloatMax || s < -kFloatMax) {
        f[i] = s > 0.0 ? kFloatMax : -kFloatMax;
        ++lv.clipped;
      } else {
        f[i] = static_cast<float>(s);
      }
      const double w = (f[i] < 0.0F ? -static_cast<double>(f[i]) : f[i]) * 32768.0;
      lv.peak = w > lv.peak ? w : lv.peak;
    }
    for (std::size_t i = 0; i < m; ++i) {
      std::uint32_t u;
      std::memcpy(&u, &f[i], sizeof u);
      std::uint8_t* o = out + 4 * (done + i);
      o[0] = static_cast<std::uint8_t>(u);
      o[1] = static_cast<std::uint8_t>(u >> 8);
      o[2] = static_cast<std::uint8_t>(u >> 16);
      o[3] = static_cast<std::uint8_t>(u >> 24);
    }
  }
}

// Double samples: y = x gain, y / 32768, a value that is not finite as 0. Every finite value has
// its double: nothing is clipped.
void encode_double(const double* x, std::size_t n, double gain, std::uint8_t* out, OutLevels& lv) noexcept {
  for (std::size_t done = 0; done < n; done += kStretch) {
    const std::size_t m = n - done < kStretch ? n - done : kStretch;
    double d[kStretch];
    for (std::size_t i = 0; i < m; ++i) {
      const double y = x[done + i] * gain;
      const double a = y != y ? 32768.0 : (y < 0.0 ? -y : y);
      lv.peak_unclipped = a > lv.peak_unclipped ? a : lv.peak_unclipped;
      d[i] = std::isfinite(y) ? y * (1.0 / 32768.0) : 0.0;
      const double w = std::isfinite(y) ? (y < 0.0 ? -y : y) : 0.0;
      lv.peak = w > lv.peak ? w : lv.peak;
    }
    for (std::size_t i = 0; i < m; ++i) {
      std::uint64_t u;
      std::memcpy(&u, &d[i], sizeof u);
      std::uint8_t* o = out + 8 * (done + i);
      for (int k = 0; k < 8; ++k) o[k] = static_cast<std::uint8_t>(u >> (8 * k));
    }
  }
}

// Stores m values of `bytes` bytes little-endian, whatever the host (on a little-endian host
// the 4-byte form is a plain copy, and 16-bit samples are stored by convert16 instead).
template <int Bytes>
void store(const std::int32_t* v, std::size_t m, std::uint8_t* out) noexcept {
  if constexpr (std::endian::native == std::endian::little && Bytes == 4) {
    std::memcpy(out, v, 4 * m);
  } else {
    for (std::size_t i = 0; i < m; ++i) {
      const auto u = static_cast<std::uint32_t>(v[i]);
      std::uint8_t* o = out + Bytes * i;
      o[0] = static_cast<std::uint8_t>(u);
      o[1] = static_cast<std::uint8_t>(u >> 8);
      if constexpr (Bytes > 2) o[2] = static_cast<std::uint8_t>(u >> 16);
      if constexpr (Bytes > 3) o[3] = static_cast<std::uint8_t>(u >> 24);
    }
  }
}

}  // namespace

void encode_run(const double* x, std::size_t n, OutForm form, double gain, TpdfDither* dither, std::uint8_t* out,
                OutLevels& lv) noexcept {
  if (form == OutForm::Float32) {
    encode_float(x, n, gain, out, lv);
    return;
  }
  if (form == OutForm::Float64) {
    encode_double(x, n, gain, out, lv);
    return;
  }
  const IntForm f = int_form(form);
  const bool dithered = dither != nullptr && form != OutForm::Int32;
  const int bytes = out_form_bytes(form);
  // Levels in output steps while converting; 16-bit steps are these times 1 / scale, exactly.
  const double inv = 1.0 / f.scale;
  double peak = lv.peak_unclipped * f.scale;
  double written = lv.peak * f.scale;
  double t[kStretch];
  std::int32_t v[kStretch];
  // 16-bit samples on a little-endian host are converted and stored in one pass.
  const bool plain16 = std::endian::native == std::endian::little && form == OutForm::Int16;
  // So are 24-bit ones.
  const bool plain24 = std::endian::native == std::endian::little && form == OutForm::Int24;
  for (std::size_t done = 0; done < n; done += kStretch) {
    const std::size_t m = n - done < kStretch ? n - done : kStretch;
    std::uint8_t* o = out + static_cast<std::size_t>(bytes) * done;
    const double* src = x + done;
    double g = gain, sc = f.scale;
    if (dithered) {
      // The dithered values go through the plain conversion at gain and scale 1, which is
      // exact: one clipping, rounding and level bookkeeping for both.
      add_dither(src, m, gain, f.scale, dither->seed, dither->next, t);
      dither->next += m;
      src = t;
      g = sc = 1.0;
    }
    if (plain16) {
      convert16(src, m, g, o, peak, written, lv.clipped);  // the 16-bit scale is 1
      continue;
    }
    if (plain24) {
      convert24(src, m, g, sc, o, peak, written, lv.clipped);
      continue;
    }
    convert_stretch(src, m, g, sc, f.hi, v, peak, written, lv.clipped);
    if (bytes == 2) {
      store<2>(v, m, o);
    } else if (bytes == 3) {
      store<3>(v, m, o);
    } else {
      store<4>(v, m, o);
    }
  }
  lv.peak_unclipped = peak * inv;
  lv.peak = written * inv;
}

}  // namespace tavo
