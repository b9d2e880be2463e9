// The codings of input samples and their conversion to the internal scale (one 16-bit step is
// 1.0). Called once per sample in every decode loop: keep them inline.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tavo {

/// How the input's samples are coded: the 16- and 24-bit PCM the window reads, and, with the
/// extended forms read (RunSettings::more_formats), the 8-bit unsigned, 32-bit integer and 32-
/// and 64-bit float samples real tools also write.
enum class SampleCoding { Int16, Int24, Int32, Float32, UInt8, Float64 };
constexpr int coding_bytes(SampleCoding c) {
  switch (c) {
    case SampleCoding::UInt8: return 1;
    case SampleCoding::Int16: return 2;
    case SampleCoding::Int24: return 3;
    case SampleCoding::Float64: return 8;
    case SampleCoding::Int32:
    case SampleCoding::Float32: break;
  }
  return 4;
}

/// 24-bit little-endian sample -> internal scale (units of one 16-bit step).
inline double from_int24(const std::uint8_t* b) noexcept {
  const auto v =
      static_cast<std::int32_t>((std::uint32_t{b[0]} << 8) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 24));
  return static_cast<double>(v) * (1.0 / 65536.0);
}
/// 16-bit little-endian sample -> internal scale.
inline double from_int16(const std::uint8_t* b) noexcept {
  return static_cast<double>(static_cast<std::int16_t>(std::uint16_t(b[0] | (b[1] << 8))));
}
/// 32-bit little-endian integer sample -> internal scale (2^31 is full scale, as for output).
inline double from_int32(const std::uint8_t* b) noexcept {
  const auto v = static_cast<std::int32_t>(std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) |
                                           (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24));
  return static_cast<double>(v) * (1.0 / 65536.0);
}
/// 32-bit little-endian IEEE float sample (full scale +-1.0) -> internal scale. A value that is
/// not finite would spread through every filter, so it is read as silence.
inline double from_float32(const std::uint8_t* b) noexcept {
  const std::uint32_t u =
      std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return std::isfinite(f) ? static_cast<double>(f) * 32768.0 : 0.0;
}
/// 8-bit sample, unsigned with 128 as zero -> internal scale: one 8-bit step is 256 16-bit steps.
inline double from_uint8(const std::uint8_t* b) noexcept { return (static_cast<double>(b[0]) - 128.0) * 256.0; }
/// 64-bit little-endian IEEE float sample (full scale +-1.0) -> internal scale; what is not
/// finite on that scale is read as silence, as for float32.
inline double from_float64(const std::uint8_t* b) noexcept {
  std::uint64_t u = 0;
  for (int k = 7; k >= 0; --k) u = (u << 8) | b[k];
  double d;
  std::memcpy(&d, &u, sizeof d);
  const double x = d * 32768.0;
  return std::isfinite(x) ? x : 0.0;
}
/// One input sample of the coding C.
template <SampleCoding C>
double decode_sample(const std::uint8_t* b) noexcept {
  if constexpr (C == SampleCoding::Int16) return from_int16(b);
  if constexpr (C == SampleCoding::Int24) return from_int24(b);
  if constexpr (C == SampleCoding::Int32) return from_int32(b);
  if constexpr (C == SampleCoding::Float32) return from_float32(b);
  if constexpr (C == SampleCoding::UInt8) return from_uint8(b);
  if constexpr (C == SampleCoding::Float64) return from_float64(b);
}
/// Calls f(std::integral_constant<SampleCoding, C>{}) for the coding c, so that a sample loop is
/// compiled once per coding.
template <class F>
void with_coding(SampleCoding c, F&& f) {
  switch (c) {
    case SampleCoding::Int16: f(std::integral_constant<SampleCoding, SampleCoding::Int16>{}); break;
    case SampleCoding::Int24: f(std::integral_constant<SampleCoding, SampleCoding::Int24>{}); break;
    case SampleCoding::Int32: f(std::integral_constant<SampleCoding, SampleCoding::Int32>{}); break;
    case SampleCoding::Float32: f(std::integral_constant<SampleCoding, SampleCoding::Float32>{}); break;
    case SampleCoding::UInt8: f(std::integral_constant<SampleCoding, SampleCoding::UInt8>{}); break;
    case SampleCoding::Float64: f(std::integral_constant<SampleCoding, SampleCoding::Float64>{}); break;
  }
}

}  // namespace tavo
