// The codings of input samples and their conversion to the internal scale (one 16-bit step is
// 1.0). Called once per sample in every decode loop: keep them inline.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tavo {

/// How the input's samples are coded: the 16- and 24-bit PCM the window reads, and, with the
/// extended forms read (RunSettings::more_formats), the 32-bit integer and float samples real
/// tools also write.
enum class SampleCoding { Int16, Int24, Int32, Float32 };
constexpr int coding_bytes(SampleCoding c) { return c == SampleCoding::Int16 ? 2 : c == SampleCoding::Int24 ? 3 : 4; }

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
/// One input sample of the coding C.
template <SampleCoding C>
double decode_sample(const std::uint8_t* b) noexcept {
  if constexpr (C == SampleCoding::Int16) return from_int16(b);
  if constexpr (C == SampleCoding::Int24) return from_int24(b);
  if constexpr (C == SampleCoding::Int32) return from_int32(b);
  if constexpr (C == SampleCoding::Float32) return from_float32(b);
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
  }
}

}  // namespace tavo
