#include "dsp/TCDFT_HIBERT.h"

#include <cmath>
#include <new>
#include <utility>

#include "dsp/Radix2.h"

namespace tavo {
namespace {

// The rate sets the length, and a header may give any rate up to 2^31 Hz: a 2^30-point transform
// would want tens of gigabytes. 2^20 points serve every rate below 2^21 Hz.
constexpr int kMaxLog2 = 20;

template <typename T>
bool allocate(std::vector<T>& v, std::size_t n) {
  try {
    v.assign(n, T{});
    return true;
  } catch (const std::bad_alloc&) {
    v.clear();
    return false;
  }
}

}  // namespace

int TCDFT_HIBERT::two_pow(int k) { return k < 0 ? 1 : 1 << k; }

int TCDFT_HIBERT::make_w_fwd(int m) { return radix2::make_twiddles(w_fwd, m, -1.0) ? 0 : -1; }
int TCDFT_HIBERT::make_w_inv(int m) { return radix2::make_twiddles(w_inv, m, +1.0) ? 0 : -1; }

int TCDFT_HIBERT::make_bitrev(int m) { return radix2::make_bit_reversal(bitrev, m) ? 0 : -1; }

bool TCDFT_HIBERT::init_fft(int a) {
  tables_ok = false;
  if (a < 1) return false;  // ln(a) has no length to give
  const int bits = static_cast<int>(std::log(static_cast<double>(a)) / std::log(2.0));
  if (bits > kMaxLog2) return false;
  n_bits = bits;
  n_fft = two_pow(n_bits);
  if (make_w_inv(n_bits) != 0 || make_w_fwd(n_bits) != 0 || make_bitrev(n_bits) != 0) return false;
  tables_ok = true;
  return true;
}

bool TCDFT_HIBERT::alloc_arrays(int n) {
  arrays_ok = false;
  converted_ = false;
  n_points = 0;
  if (n < 0) return false;
  const auto entries = static_cast<std::size_t>(n) + 2;
  if (!allocate(work, 2 * entries) || !allocate(mag, entries) || !allocate(log_mag, entries) ||
      !allocate(fold, entries))
    return false;
  n_points = n;
  arrays_ok = true;
  return true;
}

int TCDFT_HIBERT::fft(std::span<double> x, int mode) {
  const auto n = static_cast<std::size_t>(n_fft);
  if (!tables_ok || x.size() < 2 * n) return -1;
  // Only the inverse is scaled, so forward then mode 3 is the identity.
  const bool inverse = mode == kInverseScaled;
  radix2::transform(x.data(), n_bits, (inverse ? w_inv : w_fwd).data(), bitrev.data(), inverse ? 1.0 / n_fft : 1.0);
  return 0;
}

bool TCDFT_HIBERT::make_fold() {
  if (!arrays_ok) return false;
  const int n = n_points;
  for (int i = 0; i < n; ++i) fold[i] = 0;
  if (n > 0) fold[0] = 1;
  // Folding the real cepstrum onto its causal half gives the minimum-phase cepstrum.
  if (n % 2 == 1) {
    for (int i = 1; i < n / 2 + 1; ++i) fold[i] = 2;
  } else if (n > 0) {
    fold[n / 2] = 1;
    for (int i = 1; i < n / 2; ++i) fold[i] = 2;
  }
  return true;
}

bool TCDFT_HIBERT::log_magnitude(int mode) {
  if (!arrays_ok) return false;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n_points); ++i) {
    const double b =
        mode == kLogOfLogMag ? log_mag[i] * log_mag[i] : work[2 * i] * work[2 * i] + work[2 * i + 1] * work[2 * i + 1];
    if (b > 0) {
      log_mag[i] = std::log(std::sqrt(b));
      work[2 * i] = log_mag[i];
      work[2 * i + 1] = 0;
    } else {
      // A zero bin stays (0, 0) in work, so it enters the cepstrum as log magnitude 0.
      log_mag[i] = -1e-200;
    }
  }
  return true;
}

bool TCDFT_HIBERT::min_phase(int a, std::span<const double> taps) {
  converted_ = false;
  if (!init_fft(a)) return false;
  // The taps must fit into one transform; more would run past the work array.
  if (taps.size() > static_cast<std::size_t>(n_fft)) return false;
  if (!alloc_arrays(n_fft)) return false;
  const auto n = static_cast<std::size_t>(n_fft);
  const std::size_t count = taps.size();

  for (std::size_t i = 0; i < n; ++i) {
    work[2 * i] = i < count ? taps[i] : 0.0;
    work[2 * i + 1] = 0.0;
  }
  std::span<double> x(work);
  fft(x, kForward);
  for (std::size_t i = 0; i < n; ++i) mag[i] = std::sqrt(work[2 * i] * work[2 * i] + work[2 * i + 1] * work[2 * i + 1]);
  make_fold();
  log_magnitude(kLogOfWork);
  fft(x, kInverseScaled);  // real cepstrum
  for (std::size_t i = 0; i < n; ++i) {
    work[2 * i] *= fold[i];
    work[2 * i + 1] *= fold[i];
  }
  fft(x, kForward);  // imaginary part: the minimum phase of each bin
  for (std::size_t i = 0; i < n; ++i) {
    const double phi = work[2 * i + 1];
    work[2 * i] = mag[i] * std::cos(phi);
    work[2 * i + 1] = mag[i] * std::sin(phi);
  }
  fft(x, kInverseScaled);  // real parts: the minimum-phase impulse response
  converted_ = true;
  return true;
}

bool TCDFT_HIBERT::copy_result(std::span<double> out) const {
  if (!converted_ || out.size() > static_cast<std::size_t>(n_fft)) return false;
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = work[2 * k];
  return true;
}

std::span<double> TCDFT_HIBERT::work_values() {
  if (!arrays_ok) return {};
  return {work.data(), 2 * static_cast<std::size_t>(n_points)};
}

std::span<const double> TCDFT_HIBERT::magnitudes() const {
  if (!arrays_ok) return {};
  return {mag.data(), static_cast<std::size_t>(n_points)};
}

std::span<const double> TCDFT_HIBERT::log_magnitudes() const {
  if (!arrays_ok) return {};
  return {log_mag.data(), static_cast<std::size_t>(n_points)};
}

std::span<const double> TCDFT_HIBERT::fold_weights() const {
  if (!arrays_ok) return {};
  return {fold.data(), static_cast<std::size_t>(n_points)};
}

}  // namespace tavo
