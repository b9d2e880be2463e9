#include "dsp/TWINDOWS_class.h"

#include <cmath>
#include <new>

#include "dsp/Kaiser.h"
#include "dsp/Pi.h"
#include "platform/Text.h"

namespace tavo {
namespace {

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

double TWINDOWS_class::sinc(double x) { return x == 0 ? 1.0 : std::sin(x) / x; }

int TWINDOWS_class::half_order_for(float atten_db, float trans_width) {
  // Kaiser's whole order estimate, plus one, is the half order: the filter is twice the length
  // the estimate asks for.
  const double half = kaiser::order(atten_db, trans_width) + 1;
  // A negative, infinite or NaN half order has no filter; refuse instead of truncating it.
  if (!(half >= 0 && half <= kMaxHalfOrder)) return -1;
  // Nor has a beta whose I0 overflows (millions of dB): the window would be NaN.
  if (!std::isfinite(kaiser::bessel_i0(kaiser::beta(atten_db)))) return -1;
  return static_cast<int>(half);
}

int TWINDOWS_class::kaiser_window(float atten_db, float trans_width) {
  const int order2 = half_order_for(atten_db, trans_width);
  if (order2 < 0) return 0;
  const int order = 2 * order2 + 1;
  const kaiser::Window window(kaiser::beta(atten_db), kaiser::bessel_i0);
  const double alfa0 = window.beta();

  if (!allocate(win, order + 4)) return 0;
  com_order2 = order2;
  norder = order;
  win_owned = true;
  write_log("norder=" + int_to_str(norder) + " alfa0=" + float_to_str(alfa0));

  win[com_order2] = 1.0;
  for (int i = 0; i < com_order2; ++i) {
    win[i] = window(static_cast<double>(com_order2 - i) / com_order2);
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
