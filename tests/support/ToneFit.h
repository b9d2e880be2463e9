// ToneFit: how cleanly a converted file carries a known sine. The sine of the known frequency
// (and a constant) is fitted by least squares to a stretch of the output; what is left over is
// the error: its power against the sine's gives the SNR, and the largest line of its windowed
// spectrum the worst spur or image.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace tavo::test {

struct ToneFit {
  double amplitude = 0.0;       ///< of the fitted sine, in the samples' units
  double snr_db = 0.0;          ///< fitted sine's power against the residual's
  double worst_spur_dbc = 0.0;  ///< largest residual line against the sine (Blackman-Harris window)
  double worst_spur_hz = 0.0;
  std::vector<double> residual;  ///< y less the fitted sine over [from, to), from index 0
};

/// In-place radix-2 transform (forward), size a power of two.
inline void fft_in_place(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2.0 * 3.141592653589793 / static_cast<double>(len);
    for (std::size_t i = 0; i < n; i += len)
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> w = std::polar(1.0, ang * static_cast<double>(k));
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
  }
}

/// Fits a sin + b cos + c of `hz` at `rate` to y[from, to) and measures what is left.
inline ToneFit fit_tone(const std::vector<double>& y, double hz, double rate, std::size_t from, std::size_t to) {
  const double w = 2.0 * 3.141592653589793 * hz / rate;
  // Normal equations of the three basis functions.
  double m[3][4] = {};
  for (std::size_t t = from; t < to; ++t) {
    const double b[3] = {std::sin(w * static_cast<double>(t)), std::cos(w * static_cast<double>(t)), 1.0};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] += b[i] * b[j];
      m[i][3] += b[i] * y[t];
    }
  }
  for (int i = 0; i < 3; ++i)  // Gauss-Jordan, the matrix is well conditioned
    for (int r = 0; r < 3; ++r) {
      if (r == i) continue;
      const double f = m[r][i] / m[i][i];
      for (int c = 0; c < 4; ++c) m[r][c] -= f * m[i][c];
    }
  const double a = m[0][3] / m[0][0], bc = m[1][3] / m[1][1], c0 = m[2][3] / m[2][2];
  ToneFit fit;
  fit.amplitude = std::hypot(a, bc);
  std::vector<double> res(to - from);
  double e = 0.0;
  for (std::size_t t = from; t < to; ++t) {
    const double x = static_cast<double>(t);
    res[t - from] = y[t] - (a * std::sin(w * x) + bc * std::cos(w * x) + c0);
    e += res[t - from] * res[t - from];
  }
  fit.snr_db = 10.0 * std::log10(fit.amplitude * fit.amplitude / 2.0 * static_cast<double>(to - from) / e);

  std::size_t n = 1;
  while (2 * n <= res.size()) n *= 2;
  std::vector<std::complex<double>> bins(n);
  double wsum = 0.0;
  for (std::size_t t = 0; t < n; ++t) {
    const double p = 2.0 * 3.141592653589793 * static_cast<double>(t) / static_cast<double>(n);
    const double win = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
    wsum += win;
    bins[t] = res[t] * win;
  }
  fft_in_place(bins);
  std::size_t worst = 1;
  for (std::size_t k = 1; k < n / 2; ++k)
    if (std::abs(bins[k]) > std::abs(bins[worst])) worst = k;
  fit.worst_spur_dbc = 20.0 * std::log10(std::abs(bins[worst]) * 2.0 / wsum / fit.amplitude);
  fit.worst_spur_hz = static_cast<double>(worst) * rate / static_cast<double>(n);
  fit.residual = std::move(res);
  return fit;
}

}  // namespace tavo::test
