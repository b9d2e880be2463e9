/*
 * Fills the two tables that a power-of-two complex transform reads, then runs it in place over
 * them. The transform only reads the tables, so one pair can serve many arrays of that length. Its
 * butterflies leave the results in bit-reversed places, and the closing swaps undo that.
 */
#include "dsp/Radix2.h"

#include <cmath>
#include <cstddef>
#include <new>
#include <utility>

#include "dsp/Pi.h"

namespace tavo::radix2 {

bool make_twiddles(std::vector<double>& w, int log2, double sign) {
  const std::size_t n = std::size_t{1} << log2;
  try {
    w.assign(2 * n, 0.0);
  } catch (const std::bad_alloc&) {
    w.clear();
    return false;
  }
  for (std::size_t m = 0; m < n; ++m) {
    // Division by a power of two is exact here, so only the product rounds.
    const double angle = (static_cast<double>(m) * kTwoPi) / static_cast<double>(n);
    w[2 * m] = std::cos(angle);
    w[2 * m + 1] = sign * std::sin(angle);
  }
  return true;
}

bool make_bit_reversal(std::vector<std::int32_t>& r, int log2) {
  const std::size_t n = std::size_t{1} << log2;
  try {
    r.assign(n, 0);
  } catch (const std::bad_alloc&) {
    r.clear();
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::int32_t v = 0;
    // With log2 = 3, i = 3 (011) gives 6 (110).
    for (int b = 0; b < log2; ++b) v |= static_cast<std::int32_t>(((i >> b) & 1) << (log2 - 1 - b));
    r[i] = v;
  }
  return true;
}

void transform(double* v, int log2, const double* w, const std::int32_t* rev, double scale) {
  const std::size_t n = std::size_t{1} << log2;
  std::size_t half = n;
  for (int s = 0; s < log2; ++s) {
    half /= 2;
    const std::size_t groups = std::size_t{1} << s;
    for (std::size_t j = 0; j < groups; ++j) {
      const std::size_t base = 2 * half * j;
      for (std::size_t k = 0; k < half; ++k) {
        const std::size_t p = base + k;
        const std::size_t q = p + half;
        const double ar = v[2 * p], ai = v[2 * p + 1];
        const double br = v[2 * q], bi = v[2 * q + 1];
        // Later stages stride the same table by groups: for n = 8, s = 1, k = 1 reads entry 2, a
        // quarter turn.
        const double wr = w[2 * k * groups], wi = w[2 * k * groups + 1];
        const double dr = ar - br, di = ai - bi;
        v[2 * p] = ar + br;
        v[2 * p + 1] = ai + bi;
        v[2 * q] = dr * wr - di * wi;
        v[2 * q + 1] = dr * wi + di * wr;
      }
    }
  }
  if (scale != 1.0)
    for (std::size_t i = 0; i < 2 * n; ++i) v[i] *= scale;
  for (std::size_t i = 0; i < n; ++i) {
    const auto r = static_cast<std::size_t>(rev[i]);
    // Reversal is its own inverse, so swapping at both i and r would undo the exchange.
    if (i < r) {
      std::swap(v[2 * i], v[2 * r]);
      std::swap(v[2 * i + 1], v[2 * r + 1]);
    }
  }
}

}  // namespace tavo::radix2
