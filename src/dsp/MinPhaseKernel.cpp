#include "dsp/MinPhaseKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "dsp/Kaiser.h"
#include "dsp/Pi.h"
#include "dsp/Radix2.h"

namespace tavo {

namespace {

// The interpolator: a Kaiser-windowed sinc over +-kReach grid samples at 180 dB, tabulated at
// kSteps a grid sample and read by four-point Lagrange interpolation (its error is some 230 dB
// down).
constexpr int kSteps = 1024;
constexpr double kInterpolatorDb = 180.0;

// One forward transform serves both ways: the inverse is the conjugate's transform, conjugated
// and scaled.
struct Transform {
  int log2;
  std::vector<double> w;
  std::vector<std::int32_t> rev;
  bool ok;
  explicit Transform(int n_log2)
      : log2(n_log2), ok(radix2::make_twiddles(w, n_log2, -1.0) && radix2::make_bit_reversal(rev, n_log2)) {}
  void forward(std::vector<double>& v) const { radix2::transform(v.data(), log2, w.data(), rev.data(), 1.0); }
  void inverse(std::vector<double>& v) const {
    for (std::size_t i = 1; i < v.size(); i += 2) v[i] = -v[i];
    radix2::transform(v.data(), log2, w.data(), rev.data(), 1.0 / static_cast<double>(v.size() / 2));
    for (std::size_t i = 1; i < v.size(); i += 2) v[i] = -v[i];
  }
};

}  // namespace

std::vector<double> cepstral_min_phase(std::span<const double> taps, int n_log2, double floor_db, std::size_t keep) {
  const std::size_t n = std::size_t{1} << n_log2;
  if (taps.size() > n || keep > n) return {};
  std::vector<double> v;
  try {
    v.assign(2 * n, 0.0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  const Transform t(n_log2);
  if (!t.ok) return {};
  for (std::size_t i = 0; i < taps.size(); ++i) v[2 * i] = taps[i];
  t.forward(v);
  // The log magnitude, no lower than the floor.
  double peak = 0.0;
  for (std::size_t k = 0; k < n; ++k) peak = std::max(peak, std::hypot(v[2 * k], v[2 * k + 1]));
  const double floor = peak * std::pow(10.0, floor_db / 20.0);
  for (std::size_t k = 0; k < n; ++k) {
    v[2 * k] = std::log(std::max(std::hypot(v[2 * k], v[2 * k + 1]), floor));
    v[2 * k + 1] = 0.0;
  }
  t.inverse(v);  // the real cepstrum (real and even)
  // Folded onto the causal half, the quefrencies from N/8 faded out to none at N/4.
  const std::size_t fade0 = n / 8, fade1 = n / 4;
  v[1] = 0.0;
  for (std::size_t q = 1; q < n; ++q) {
    double w = 0.0;
    if (q < fade0) {
      w = 2.0;
    } else if (q < fade1) {
      w = 1.0 + std::cos(kPi * static_cast<double>(q - fade0) / static_cast<double>(fade1 - fade0));
    }
    v[2 * q] *= w;
    v[2 * q + 1] = 0.0;
  }
  t.forward(v);
  for (std::size_t k = 0; k < n; ++k) {
    const double a = std::exp(v[2 * k]);
    const double phi = v[2 * k + 1];
    v[2 * k] = a * std::cos(phi);
    v[2 * k + 1] = a * std::sin(phi);
  }
  t.inverse(v);
  std::vector<double> out(keep);
  for (std::size_t i = 0; i < keep; ++i) out[i] = v[2 * i];
  return out;
}

int MinPhaseKernel::transform_log2(long long taps) {
  int log2 = 12;
  while ((1LL << log2) < 128 * taps) ++log2;
  return log2;
}

long long MinPhaseKernel::design_doubles(long long taps) {
  // The transform's values and twiddles (two doubles a point each), its bit reversal (half a
  // double a point), the prototype, the result and the interpolator's table.
  const long long n = 1LL << transform_log2(taps);
  return 4 * n + n / 2 + 2 * taps + (kReach + 1) * kSteps + 4;
}

MinPhaseKernel::MinPhaseKernel(std::span<const double> proto, double rate, double floor_db)
    : rate_(rate), log2_(transform_log2(static_cast<long long>(proto.size()))) {
  // The response keeps the prototype's length: what lies beyond it is as far down as what the
  // transform aliases.
  h_ = cepstral_min_phase(proto, log2_, floor_db, proto.size());
  if (h_.empty()) throw std::bad_alloc();
  // The interpolator at x = (i - 1) / kSteps grid samples, i = 0 .. (kReach + 1) kSteps + 2; zero
  // from kReach on.
  const kaiser::Window window(kaiser::beta(kInterpolatorDb), kaiser::bessel_i0_full);
  g_.assign(static_cast<std::size_t>((kReach + 1) * kSteps + 4), 0.0);
  for (std::size_t i = 0; i < g_.size(); ++i) {
    const double x = std::fabs(static_cast<double>(i) - 1.0) / kSteps;
    if (x >= kReach) continue;
    const double a = kPi * x;
    g_[i] = (x == 0.0 ? 1.0 : std::sin(a) / a) * window(x / kReach);
  }
  // The peak: the largest grid value, then the interpolated kernel around it.
  std::size_t top = 0;
  for (std::size_t i = 1; i < h_.size(); ++i)
    if (std::fabs(h_[i]) > std::fabs(h_[top])) top = i;
  double best = std::fabs(h_[top]);
  peak_ = static_cast<double>(top) / rate_;
  for (int k = -64; k <= 64; ++k) {
    const double tau = (static_cast<double>(top) + k / 64.0) / rate_;
    if (const double a = std::fabs((*this)(tau)); a > best) {
      best = a;
      peak_ = tau;
    }
  }
}

double MinPhaseKernel::interpolator(double x) const {
  const double u = std::fabs(x) * kSteps;
  const auto i = static_cast<std::size_t>(u);
  if (i >= static_cast<std::size_t>(kReach) * kSteps) return 0.0;
  const double f = u - static_cast<double>(i);
  // Table entries i - 1 .. i + 2 of x are g_[i .. i + 3].
  const double* g = g_.data() + i;
  const double fm1 = f - 1.0, fm2 = f - 2.0, fp1 = f + 1.0;
  return -f * fm1 * fm2 / 6.0 * g[0] + fp1 * fm1 * fm2 / 2.0 * g[1] - fp1 * f * fm2 / 2.0 * g[2] +
         fp1 * f * fm1 / 6.0 * g[3];
}

double MinPhaseKernel::operator()(double tau) const {
  const double x = tau * rate_;
  if (!(x > -kReach && x < static_cast<double>(h_.size()) - 1.0 + kReach)) return 0.0;
  const auto n0 = static_cast<long long>(std::floor(x));
  const long long lo = std::max(n0 - kReach + 1, 0LL);
  const long long hi = std::min(n0 + kReach, static_cast<long long>(h_.size()) - 1);
  double s = 0.0;
  for (long long k = lo; k <= hi; ++k) s += h_[static_cast<std::size_t>(k)] * interpolator(x - static_cast<double>(k));
  return s;
}

}  // namespace tavo
