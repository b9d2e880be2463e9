#include "dsp/Kaiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace tavo {
namespace {

TEST(KaiserFormulas, TextbookDesignAndBothLengthEstimatesAgree) {
  // Oppenheim & Schafer's worked low-pass: 60 dB, transition 0.2 pi -> beta 5.653, order 37.
  EXPECT_NEAR(kaiser::beta(60.0), 5.653, 5e-4);
  EXPECT_EQ(std::ceil(kaiser::order(60.0, 0.2)), 37.0);
  // The same transition in cycles per sample (half the fraction of Nyquist) gives the other
  // estimate of the length: the two forms of Kaiser's formula agree to a fraction of a tap.
  for (const double atten : {50.0, 100.0, 170.0}) {
    for (const double width : {0.01, 0.1, 0.2}) {
      SCOPED_TRACE(testing::Message() << atten << " dB, width " << width);
      const double order = kaiser::order(atten, width);
      EXPECT_NEAR(kaiser::length(atten, width / 2.0), order, 2e-3 * order);
    }
  }
}

TEST(KaiserBesselI0, MatchesKnownValues) {
  EXPECT_DOUBLE_EQ(kaiser::bessel_i0(0.0), 1.0);
  EXPECT_NEAR(kaiser::bessel_i0(1.0), 1.2660658777520082, 1e-15);
  EXPECT_NEAR(kaiser::bessel_i0(10.06126), 2984.2185776558995, 1e-9);
  EXPECT_NEAR(kaiser::bessel_i0(5.0), 27.239871823604442, 1e-12);
}

TEST(KaiserBesselI0, BothSeriesMatchTheStandardLibrary) {
  EXPECT_EQ(kaiser::bessel_i0(0.0), 1.0);
  EXPECT_EQ(kaiser::bessel_i0_full(0.0), 1.0);
  for (double x : {0.5, 1.0, 5.65326, 10.06126, 11.16326, 20.0}) {
    SCOPED_TRACE(x);
    const double ref = std::cyl_bessel_i(0.0, x);
    EXPECT_NEAR(kaiser::bessel_i0(x), ref, 1e-14 * ref);
    EXPECT_NEAR(kaiser::bessel_i0_full(x), ref, 1e-14 * ref);
  }
  // Beyond the designs' betas forty terms fall short; the full series does not.
  for (double x : {100.0, 200.0}) {
    SCOPED_TRACE(x);
    const double ref = std::cyl_bessel_i(0.0, x);
    EXPECT_NEAR(kaiser::bessel_i0_full(x), ref, 1e-14 * ref);
    EXPECT_LT(kaiser::bessel_i0(x), 0.1 * ref);
  }
}

}  // namespace
}  // namespace tavo
