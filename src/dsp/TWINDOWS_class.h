// Kaiser-window FIR low-pass design for the sinc-interpolation converter.
#pragma once

#include <span>
#include <vector>

#include "dsp/RunLog.h"

namespace tavo {

/// Designs one odd-length, linear-phase low-pass by the window method: an ideal sinc cut off at
/// wc0 = (1 - trans_width) x scale of the Nyquist frequency, shaped by a Kaiser window. The design
/// writes its parameters to the first worker's run log, whichever thread runs it.
///
/// Use: construct, design_lpf once, copy taps() out, destroy. The object owns both arrays; the
/// taps are symmetric about half_order(), so the filter delays by half_order() samples.
class TWINDOWS_class {
 public:
  /// log may be empty (no lines are written then).
  explicit TWINDOWS_class(RunLog log = {});
  virtual ~TWINDOWS_class() = default;
  TWINDOWS_class(const TWINDOWS_class&) = delete;
  TWINDOWS_class& operator=(const TWINDOWS_class&) = delete;

  /// Sets the length from the attenuation (dB) and the transition width (fraction of Nyquist),
  /// logs it and fills the window. Returns norder, or 0 (nothing allocated, nothing logged) when
  /// half_order_for refuses the parameters.
  int kaiser_window(float atten_db, float trans_width);

  /// The half order that kaiser_window gives these parameters, or -1 when they give no filter:
  /// attenuation below 8 dB for a positive width, width 0 or negative, a half order above
  /// 4194304 taps, or a beta whose I0 is not finite.
  static int half_order_for(float atten_db, float trans_width);

  /// sin(x)/x, exactly 1.0 at 0.
  static double sinc(double x);

  /// Designs the low-pass; returns the number of taps norder (odd), or 0 as kaiser_window.
  int design_lpf(float atten_db, float trans_width, float scale);

  /// The norder taps; empty before a successful design.
  std::span<const double> taps() const;
  /// The norder window values (1 at the centre); empty before a successful design.
  std::span<const double> window() const;
  int order() const { return norder; }           ///< taps, 2 x half_order() + 1
  int half_order() const { return com_order2; }  ///< taps on each side of the centre tap
  bool designed() const { return win_owned && coef_owned; }

 private:
  void write_log(const std::string& line) const;

  RunLog log_;
  std::vector<double> win;   ///< Kaiser window, norder values used, norder + 4 allocated
  std::vector<double> coef;  ///< filter taps, norder values used, norder + 4 allocated
  bool win_owned = false;
  bool coef_owned = false;
  int norder = 0;      ///< number of taps, always odd
  int com_order2 = 0;  ///< half order: taps on each side of the centre tap
};

}  // namespace tavo
