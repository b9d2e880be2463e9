// TPDF dither of the integer outputs narrower than the computation: noise of one output step
// added before the rounding, so that what lies below the last bit stays in the file as a level
// in noise instead of vanishing (or turning into distortion).
#pragma once

#include <cstdint>
#include <cstring>

namespace tavo {

/// The noise of output sample k (counted from 0 over the interleaved samples of one file):
/// triangular on (-1, 1) output steps, the difference of two independent uniform values on
/// [0, 1), i.e. the sum of two of +-0.5. The position is hashed by splitmix64's finaliser, so any
/// position's value is at hand without stepping a state, and the 16-bit run encoder makes four
/// at a time with the same values.
inline double tpdf_noise(std::uint64_t seed, std::uint64_t k) noexcept {
  std::uint64_t z = seed + (k + 1) * 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  // Each 32-bit half as the fraction of a double in [1, 2): both exact, and so is the difference.
  const std::uint64_t a = ((z >> 32) << 20) | 0x3FF0000000000000ULL;
  const std::uint64_t b = ((z & 0xFFFFFFFFULL) << 20) | 0x3FF0000000000000ULL;
  double da, db;
  std::memcpy(&da, &a, sizeof da);
  std::memcpy(&db, &b, sizeof db);
  return da - db;
}

/// The dither of one output: a fixed seed and the position of the next sample. Every file starts
/// from the same seed at position 0, so a file converts to the same bytes alone, in a list or on
/// either worker.
struct TpdfDither {
  static constexpr std::uint64_t kSeed = 0x7461766F64697468ULL;  // "tavodith"
  std::uint64_t seed = kSeed;
  std::uint64_t next = 0;
  double take() noexcept { return tpdf_noise(seed, next++); }
};

}  // namespace tavo
