#include "job/Encode16.h"

#include <cmath>
#include <cstring>

#include "dsp/Simd.h"

namespace tavo {

namespace {

typedef double v4d __attribute__((vector_size(32)));
typedef long long v4l __attribute__((vector_size(32)));
typedef int v4i __attribute__((vector_size(16)));
typedef unsigned long long v4u __attribute__((vector_size(32)));

constexpr std::size_t kStretch = 512;  // samples converted into a local buffer, then stored

// One sample the scalar way, for the tail of a stretch; the same selects as the vector loop.
inline std::int16_t one(double x, double gain, double& peak, double& written, long long& clipped) {
  const double y = x * gain;
  const double a = y != y ? 32768.0 : (y < 0.0 ? -y : y);
  peak = a > peak ? a : peak;
  clipped += static_cast<long long>((y > 32767.0) | !(y >= -32768.0));
  double c = y >= -32768.0 ? y : -32768.0;
  c = c > 32767.0 ? 32767.0 : c;
  const int r = static_cast<int>(c + (c >= 0.0 ? 0.5 : -0.5));
  const double w = r < 0 ? -r : r;
  written = w > written ? w : written;
  return static_cast<std::int16_t>(r);
}

// Four samples per step with branch-free selects: clip (a NaN to the negative limit), then add
// +-0.5 by the sign and truncate, which is rounding halves away from zero.
TAVO_SIMD_CLONES void convert_stretch(const double* x, std::size_t n, double gain, std::int16_t* v,
                                      double& peak_io, double& written_io, long long& clipped_io) noexcept {
  const v4d g = {gain, gain, gain, gain};
  const v4d lo = {-32768.0, -32768.0, -32768.0, -32768.0};
  const v4d hi = {32767.0, 32767.0, 32767.0, 32767.0};
  const v4d half = {0.5, 0.5, 0.5, 0.5};
  const v4d zero = {0.0, 0.0, 0.0, 0.0};
  const v4d full = {32768.0, 32768.0, 32768.0, 32768.0};
  v4d peak = {peak_io, peak_io, peak_io, peak_io};
  v4d written = {0.0, 0.0, 0.0, 0.0};  // |c| after the half is added: its truncation is written
  v4l over = {0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4d y;
    std::memcpy(&y, x + i, sizeof y);
    y *= g;
    const v4d mag = y < zero ? -y : y;
    const v4d a = y != y ? full : mag;
    peak = a > peak ? a : peak;
    const v4l in_range = (y >= lo) & (y <= hi);  // false for a NaN
    over -= ~in_range;                            // -1 per sample out of range
    v4d c = y >= lo ? y : lo;
    c = c > hi ? hi : c;
    c += c >= zero ? half : -half;
    const v4d mc = c < zero ? -c : c;
    written = mc > written ? mc : written;
    const v4i r = __builtin_convertvector(c, v4i);
    for (int k = 0; k < 4; ++k) v[i + k] = static_cast<std::int16_t>(r[k]);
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
  for (; i < n; ++i) v[i] = one(x[i], gain, p, w, clipped);
  peak_io = p;
  written_io = w;
  clipped_io += clipped;
}

// t[i] = x[i] x gain + tpdf_noise(seed, pos + i), four positions per step; the tail the scalar
// way. The product and the sum stay two roundings, as in the per-sample conversion.
TAVO_SIMD_CLONES void add_dither(const double* x, std::size_t n, double gain, std::uint64_t seed, std::uint64_t pos,
                                 double* t) noexcept {
  constexpr unsigned long long kGamma = 0x9E3779B97F4A7C15ULL;
  const v4d g = {gain, gain, gain, gain};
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
    y += da - db;
    std::memcpy(t + i, &y, sizeof y);
  }
  for (; i < n; ++i) {
    double y = x[i] * gain;
    y += tpdf_noise(seed, pos + i);
    t[i] = y;
  }
}

}  // namespace

void encode_int16_dithered(const double* x, std::size_t n, double gain, TpdfDither& dither, std::uint8_t* out,
                           double& peak, double& written, long long& clipped) noexcept {
  // The dithered values go through the plain conversion at gain 1, which is exact: one clipping,
  // rounding and level bookkeeping for both.
  double t[kStretch];
  std::int16_t v[kStretch];
  for (std::size_t done = 0; done < n; done += kStretch) {
    const std::size_t m = n - done < kStretch ? n - done : kStretch;
    add_dither(x + done, m, gain, dither.seed, dither.next, t);
    dither.next += m;
    convert_stretch(t, m, 1.0, v, peak, written, clipped);
    for (std::size_t i = 0; i < m; ++i) {
      const auto u = static_cast<std::uint16_t>(v[i]);
      out[2 * (done + i)] = static_cast<std::uint8_t>(u);
      out[2 * (done + i) + 1] = static_cast<std::uint8_t>(u >> 8);
    }
  }
}

void encode_int16(const double* x, std::size_t n, double gain, std::uint8_t* out, double& peak,
                  double& written, long long& clipped) noexcept {
  std::int16_t v[kStretch];
  for (std::size_t done = 0; done < n; done += kStretch) {
    const std::size_t m = n - done < kStretch ? n - done : kStretch;
    convert_stretch(x + done, m, gain, v, peak, written, clipped);
    for (std::size_t i = 0; i < m; ++i) {  // little-endian whatever the host
      const auto u = static_cast<std::uint16_t>(v[i]);
      out[2 * (done + i)] = static_cast<std::uint8_t>(u);
      out[2 * (done + i) + 1] = static_cast<std::uint8_t>(u >> 8);
    }
  }
}

}  // namespace tavo
