/*
 * Sums the power series of the Bessel function I0 in two ways: over a fixed number of terms, or
 * until a term is negligible beside the sum.
 */
#include "dsp/Kaiser.h"

namespace tavo::kaiser {

double bessel_i0(double x) {
  // A fixed 40 terms, no convergence test.
  const double h = x / 2.0;
  // Terms 0 and 1 are already in here, so the loop starts at 2.
  double sum = 1.0 + h * h;
  double power = h;
  double factorial = 1.0;
  for (int k = 2; k < 40; ++k) {
    power *= h;
    factorial *= k;
    const double term = power / factorial;
    sum += term * term;
  }
  return sum;
}

double bessel_i0_full(double x) {
  const double q = x * x / 4.0;
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 500 && term > sum * 1e-20; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

}  // namespace tavo::kaiser
