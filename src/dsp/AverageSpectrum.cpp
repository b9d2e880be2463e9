#include "dsp/AverageSpectrum.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>

#include "dsp/Pi.h"
#include "dsp/Radix2.h"

namespace tavo {

namespace {

constexpr double kWidestBinHz = 6.0;

}  // namespace

AverageSpectrum::AverageSpectrum(int length) : length_(length) {
  if (length < kMinLength || length > kMaxLength || (length & (length - 1)) != 0)
    throw std::invalid_argument("AverageSpectrum: the length must be a power of two from 16 to 65536");
  while ((1 << log2_) < length) ++log2_;
  const double step = kTwoPi / length;
  if (!radix2::make_twiddles(twiddle_, log2_, -1.0) || !radix2::make_bit_reversal(bitrev_, log2_))
    throw std::bad_alloc();
  // The periodic form: half-overlapping frames of it add up to a constant, so every sample of a
  // stream weighs the same in the average.
  window_.resize(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) window_[i] = 0.5 - 0.5 * std::cos(step * i);
  work_.resize(2 * static_cast<std::size_t>(length));
  power_sum_.assign(static_cast<std::size_t>(bins()), 0.0);
}

int AverageSpectrum::length_for_rate(double rate_hz) {
  int n = kMinLength;
  while (n < kMaxLength && rate_hz / n > kWidestBinHz) n *= 2;
  return n;
}

void AverageSpectrum::fft(double* data) const { radix2::transform(data, log2_, twiddle_.data(), bitrev_.data(), 1.0); }

bool AverageSpectrum::add(const double* x, std::size_t count, std::size_t stride) {
  if (count < 1 || count > static_cast<std::size_t>(length_)) return false;
  // Two real frames share one complex transform: the first as the real part, the second as the
  // imaginary part; their spectra are separated by the symmetry of a real signal's transform.
  const int slot = pending_ ? 1 : 0;
  const bool whole = count == static_cast<std::size_t>(length_);
  const double step = kTwoPi / static_cast<double>(count);
  double window_sum = 0.0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(length_); ++i) {
    double v = 0.0;
    if (i < count) {
      // A frame of one sample has no Hann window (it would be all zero): it is taken as it is.
      const double w = whole ? window_[i] : count == 1 ? 1.0 : 0.5 - 0.5 * std::cos(step * static_cast<double>(i));
      const double s = x[i * stride];
      v = std::isfinite(s) ? s * w : 0.0;
      window_sum += w;
    }
    work_[2 * i + slot] = v;
    if (slot == 0) work_[2 * i + 1] = 0.0;
  }
  // A sine of amplitude A at a bin's centre gives |X| = A x (window sum) / 2 there.
  scale_[slot] = 4.0 / (window_sum * window_sum);
  ++frames_;
  pending_ = !pending_;
  if (!pending_) accumulate(work_, 2, power_sum_);
  return true;
}

void AverageSpectrum::accumulate(std::vector<double>& data, int frames, std::vector<double>& sums) const {
  fft(data.data());
  const std::size_t n = static_cast<std::size_t>(length_);
  for (std::size_t k = 0; k < sums.size(); ++k) {
    const double zr = data[2 * k], zi = data[2 * k + 1];
    const std::size_t m = (n - k) % n;
    const double mr = data[2 * m], mi = data[2 * m + 1];
    // Real part's spectrum (Z[k] + conj Z[n-k]) / 2, imaginary part's (Z[k] - conj Z[n-k]) / 2i.
    const double first = ((zr + mr) * (zr + mr) + (zi - mi) * (zi - mi)) * 0.25;
    const double second = ((zi + mi) * (zi + mi) + (zr - mr) * (zr - mr)) * 0.25;
    sums[k] += first * scale_[0] + (frames == 2 ? second * scale_[1] : 0.0);
  }
}

std::vector<double> AverageSpectrum::levels_db() const {
  std::vector<double> levels;
  if (frames_ == 0) return levels;
  std::vector<double> sums = power_sum_;
  if (pending_) {
    std::vector<double> data = work_;  // the last frame, its imaginary part still zero
    accumulate(data, 1, sums);
  }
  levels.reserve(sums.size());
  for (const double p : sums) {
    const double mean = p / static_cast<double>(frames_);
    levels.push_back(mean > 0.0 ? std::max(kSilenceDb, 10.0 * std::log10(mean)) : kSilenceDb);
  }
  return levels;
}

}  // namespace tavo
