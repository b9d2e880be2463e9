// The output conversion one sample at a time, written the plain scalar way: the reference the
// run encoder (encode_run and the job's encode_output) must match byte for byte, levels
// included. Internal scale: one 16-bit step is 1.0.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "job/Dither.h"

namespace tavo::test {

struct ReferenceSamples {
  double gain = 1.0;
  /// With a dither, 16- and 24-bit samples get its next noise added after the gain.
  std::optional<TpdfDither> dither = std::nullopt;
  /// put_sample writes 4-byte samples as IEEE float instead of 32-bit integers.
  bool float_output = false;
  /// Levels in 16-bit steps: the largest magnitude before clipping (a NaN counts as full scale),
  /// the largest written, and the samples clipped.
  double peak_unclipped = 0.0;
  double peak = 0.0;
  long long clipped = 0;

  /// 16-bit with gain, clipped, halves rounded away from zero; NaN -> -32768.
  int to_int16(double x) noexcept {
    const double y = x * gain;
    note_level(y);
    const int r = round_clipped(y, 32767.0);
    note_written(r < 0 ? -r : r);
    return r;
  }
  /// to_int16 with the dither's next noise added after the gain: the levels are those of the
  /// dithered value.
  int to_int16_dithered(double x) noexcept {
    double y = x * gain;
    y += dither->take();
    note_level(y);
    const int r = round_clipped(y, 32767.0);
    note_written(r < 0 ? -r : r);
    return r;
  }
  /// 24-bit with the dither's next noise of one 24-bit step, 3 bytes to `place`.
  std::int32_t to_int24_dithered(std::uint8_t* place, double x) noexcept {
    return put_int24((x * gain) * 256.0 + dither->take(), place);
  }
  /// 32-bit (full scale 32768 -> 2^31) with gain; 4 bytes little-endian to `place`, the value
  /// returned.
  std::int32_t to_int32(std::uint8_t* place, double x) noexcept {
    const std::int32_t v = to_int32_bytes(place, x);
    note_written((v < 0 ? -static_cast<double>(v) : v) * (1.0 / 65536.0));
    return v;
  }
  /// 24-bit (full scale 32768 -> 2^23) with gain, 3 bytes to `place`: clipped, halves rounded
  /// away from zero.
  std::int32_t to_int24(std::uint8_t* place, double x) noexcept { return put_int24((x * gain) * 256.0, place); }
  /// 32-bit IEEE float (full scale +-1.0) with gain; not finite -> 0; beyond the largest finite
  /// float held there and counted as clipped.
  void to_float32(std::uint8_t* place, double x) noexcept {
    const double y = x * gain;
    note_level(y);
    const double s = y * (1.0 / 32768.0);
    const double most = std::numeric_limits<float>::max();
    float f = 0.0F;
    if (std::isfinite(y)) {
      if (std::fabs(s) > most) ++clipped;
      f = static_cast<float>(std::fabs(s) > most ? (s > 0.0 ? most : -most) : s);
    }
    note_written((f < 0.0F ? -static_cast<double>(f) : f) * 32768.0);
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    place[0] = static_cast<std::uint8_t>(u);
    place[1] = static_cast<std::uint8_t>(u >> 8);
    place[2] = static_cast<std::uint8_t>(u >> 16);
    place[3] = static_cast<std::uint8_t>(u >> 24);
  }
  /// One sample of `out_bytes` (2, 3 or 4) bytes at `place`, dithered at 2 and 3 bytes when
  /// there is a dither.
  void put_sample(std::uint8_t* place, double x, int out_bytes) noexcept {
    if (out_bytes == 4 && float_output) {
      to_float32(place, x);
    } else if (out_bytes == 2) {
      const auto u = static_cast<std::uint16_t>(dither ? to_int16_dithered(x) : to_int16(x));
      place[0] = static_cast<std::uint8_t>(u);
      place[1] = static_cast<std::uint8_t>(u >> 8);
    } else if (out_bytes == 3) {
      if (dither) {
        to_int24_dithered(place, x);
      } else {
        to_int24(place, x);
      }
    } else {
      to_int32(place, x);
    }
  }

 private:
  void note_level(double y) noexcept {
    const double a = y < 0.0 ? -y : y;
    if (a > peak_unclipped || a != a) peak_unclipped = a != a ? 32768.0 : a;
  }
  void note_written(double a) noexcept {
    if (a > peak) peak = a;
  }
  /// y clipped to [-hi - 1, hi] (a NaN to the lower limit, either counted), halves rounded away
  /// from zero.
  int round_clipped(double y, double hi) noexcept {
    int r;
    if (y >= 0.0) {
      if (y > hi) {
        y = hi;
        ++clipped;
      }
      r = static_cast<int>(y + 0.5);
    } else {
      if (!(y >= -hi - 1.0)) {
        y = -hi - 1.0;
        ++clipped;
      }
      r = static_cast<int>(y - 0.5);
    }
    return r;
  }
  /// A 24-bit sample of `y` 24-bit steps: levels, rounding and clipping, 3 bytes to `place`.
  std::int32_t put_int24(double y, std::uint8_t* place) noexcept {
    note_level(y * (1.0 / 256.0));
    const int s = round_clipped(y, 8388607.0);
    const auto u = static_cast<std::uint32_t>(s);
    place[0] = static_cast<std::uint8_t>(u);
    place[1] = static_cast<std::uint8_t>(u >> 8);
    place[2] = static_cast<std::uint8_t>(u >> 16);
    note_written((s < 0 ? -static_cast<double>(s) : s) * (1.0 / 256.0));
    return s;
  }
  /// to_int32 without the written level.
  std::int32_t to_int32_bytes(std::uint8_t* place, double x) noexcept {
    double y = (x * gain) * 65536.0;
    note_level(y * (1.0 / 65536.0));
    std::int32_t v;
    if (y >= 0.0) {
      if (y > 2147483647.0) {
        y = 2147483647.0;
        ++clipped;
      }
      v = static_cast<std::int32_t>(y + 0.5);
    } else {
      if (!(y >= -2147483648.0)) {
        y = -2147483648.0;
        ++clipped;
      }
      v = static_cast<std::int32_t>(y - 0.5);
    }
    const auto u = static_cast<std::uint32_t>(v);
    place[0] = static_cast<std::uint8_t>(u);
    place[1] = static_cast<std::uint8_t>(u >> 8);
    place[2] = static_cast<std::uint8_t>(u >> 16);
    place[3] = static_cast<std::uint8_t>(u >> 24);
    return v;
  }
};

}  // namespace tavo::test
