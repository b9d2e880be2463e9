#include "dsp/TWINDOWS_class.h"

#include <cmath>
#include <new>

#include "dsp/Pi.h"
#include "platform/Text.h"

namespace tavo {
namespace {

// 2.285 x pi: Kaiser's length estimate N - 1 = (A - 8) / (2.285 x delta omega), with the width
// given as a fraction of Nyquist (delta omega = pi x width); halved for the half order.
constexpr double kKaiserLength = 7.1785392134526775;
// Largest half order designed: 8 million taps already cost 8 million products per sample, and
// beyond it the arrays run to gigabytes (the overlap-add engine's designs stop at the same order).
constexpr double kMaxHalfOrder = 4194304.0;

// Sizes v to n zeros; false when the memory cannot be had.
bool allocate(std::vector<double>& v, int n) {
  try {
    v.assign(static_cast<std::size_t>(n), 0.0);
    return true;
  } catch (const std::bad_alloc&) {
    v.clear();
    return false;
  }
}

}  // namespace

TWINDOWS_class::TWINDOWS_class(RunLog log) : log_(std::move(log)) {}

void TWINDOWS_class::write_log(const std::string& line) const {
  // Design lines always go to the first worker's log.
  if (log_) log_(1, line);
}

double TWINDOWS_class::bessel_i0(double x) {
  // I0(x) = sum (h^k / k!)^2, h = x / 2; a fixed 40 terms, no convergence test.
  const double h = x / 2;
  double sum = 1 + std::pow(h, 2.0);
  double p = h;
  double d = 1;
  for (int k = 2; k <= 39; ++k) {
    d = d * k;
    p = p * h;
    sum = sum + std::pow(p / d, 2.0);
  }
  return sum;
}

double TWINDOWS_class::bessel_i0_full(double x) {
  const double q = x * x / 4.0;
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 500 && term > sum * 1e-20; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

double TWINDOWS_class::sinc(double x) { return x == 0 ? 1.0 : std::sin(x) / x; }

int TWINDOWS_class::half_order_for(float atten_db, float trans_width) {
  const double half = (static_cast<double>(atten_db) - 8) / (static_cast<double>(trans_width) * kKaiserLength) + 1;
  // A negative, infinite or NaN half order has no filter; refuse instead of truncating it.
  if (!(half >= 0 && half <= kMaxHalfOrder)) return -1;
  // Nor has a beta whose I0 overflows (millions of dB): the window would be NaN.
  if (!std::isfinite(bessel_i0(kaiser_beta(atten_db)))) return -1;
  return static_cast<int>(half);
}

double TWINDOWS_class::kaiser_beta(float atten_db) {
  // Kaiser's beta for attenuations above 50 dB.
  return (static_cast<double>(atten_db) - 8.7) * 0.1102;
}

int TWINDOWS_class::kaiser_window(float atten_db, float trans_width) {
  const int order2 = half_order_for(atten_db, trans_width);
  if (order2 < 0) return 0;
  const int order = 2 * order2 + 1;
  const double alfa0 = kaiser_beta(atten_db);

  if (!allocate(win, order + 4)) return 0;
  com_order2 = order2;
  norder = order;
  win_owned = true;
  write_log("norder=" + int_to_str(norder) + " alfa0=" + float_to_str(alfa0));

  const double i0_beta = bessel_i0(alfa0);
  win[com_order2] = 1.0;
  for (int i = 0; i < com_order2; ++i) {
    const double e = static_cast<double>(com_order2 - i) / com_order2;
    win[i] = bessel_i0(alfa0 * std::sqrt(1 - e * e)) / i0_beta;
    win[2 * com_order2 - i] = win[i];
  }
  return norder;
}

int TWINDOWS_class::design_lpf(float atten_db, float trans_width, float scale) {
  if (kaiser_window(atten_db, trans_width) == 0) return 0;
  if (!allocate(coef, norder + 4)) return 0;
  coef_owned = true;
  write_log("com_order=" + int_to_str(norder) + " com_order2=" + int_to_str(com_order2));

  // Cut-off (half-amplitude point) as a fraction of Nyquist.
  const double wc0 = (1 - static_cast<double>(trans_width)) * static_cast<double>(scale);
  write_log("wc0=" + float_to_str(wc0));

  for (int i = 0; i < com_order2; ++i) {
    const int n = com_order2 - i;
    coef[i] = coef[norder - 1 - i] = sinc(n * kPi * wc0) * wc0 * win[i];
  }
  coef[com_order2] = wc0;
  return norder;
}

std::span<const double> TWINDOWS_class::taps() const {
  if (!coef_owned) return {};
  return {coef.data(), static_cast<std::size_t>(norder)};
}

std::span<const double> TWINDOWS_class::window() const {
  if (!win_owned) return {};
  return {win.data(), static_cast<std::size_t>(norder)};
}

}  // namespace tavo
