// Kaiser's window design: the window's beta and the filter's length from the stop band's
// attenuation and the transition width (Kaiser's empirical formulas), the window itself and the
// Bessel function I0 it is made of. Every Kaiser design of the engines takes them from here.
#pragma once

#include <cmath>

#include "dsp/Pi.h"

namespace tavo::kaiser {

/// Beta for a stop band atten_db down, the formula for attenuations above 50 dB.
constexpr double beta(double atten_db) { return (atten_db - 8.7) * 0.1102; }

/// The order estimate N - 1 = (A - 8) / (2.285 delta omega) for a transition of delta omega =
/// width x pi radians per sample: width is a fraction of the Nyquist frequency.
constexpr double order(double atten_db, double width) { return (atten_db - 8.0) / (width * (2.285 * kPi)); }

/// The length estimate N = (A - 7.95) / (14.36 width), width in cycles per sample (a fraction
/// of the sampling rate).
constexpr double length(double atten_db, double width) { return (atten_db - 7.95) / (14.36 * width); }

/// I0, the modified Bessel function of the first kind of order 0, from the first 40 terms of its
/// power series, the sum of ((x / 2)^k / k!)^2: the classic designs' window.
double bessel_i0(double x);
/// The same series summed until its terms no longer count (to full double precision for any
/// beta the precise designs use).
double bessel_i0_full(double x);

/// The window w(r) = I0(beta sqrt(1 - r^2)) / I0(beta) at r = distance from the centre / half
/// length (|r| <= 1), with the I0 a design chose.
class Window {
 public:
  using BesselI0 = double (*)(double);
  Window(double beta, BesselI0 i0) : beta_(beta), i0_(i0), i0_beta_(i0(beta)) {}

  double beta() const { return beta_; }
  /// I0(beta), not finite where beta is out of reach (millions of dB).
  double i0_beta() const { return i0_beta_; }
  /// I0(beta sqrt(1 - r^2)): the window before its division by I0(beta).
  double unscaled(double r) const { return i0_(beta_ * std::sqrt(1.0 - r * r)); }
  double operator()(double r) const { return unscaled(r) / i0_beta_; }

 private:
  double beta_;
  BesselI0 i0_;
  double i0_beta_;
};

}  // namespace tavo::kaiser
