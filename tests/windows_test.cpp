/*
 * Checks the low-pass filter design against worked examples, and its measured frequency response
 * against the attenuation asked for. The parameterised test runs a design, then compares the
 * returned length, the log lines passed to the callback, and the taps and window read back from
 * the same object. Further tests sum the taps into a response at chosen frequencies, and confirm
 * that impossible parameters leave the object without a design. Taps and window are read only
 * after design_lpf has run, since that call fills them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dsp/Pi.h"
#include "dsp/TWINDOWS_class.h"

namespace tavo {
namespace {

struct LogLine {
  int worker;
  std::string text;
};

// Amplitude response of taps at f (fraction of Nyquist), summed directly.
double amplitude(std::span<const double> taps, double f) {
  std::complex<double> h = 0;
  // At f = 0 every factor is 1 and the sum is the plain total of the taps; at f = 1 the signs
  // alternate. The delay of the symmetric taps only turns the phase, which the absolute value
  // removes.
  for (std::size_t k = 0; k < taps.size(); ++k) h += taps[k] * std::polar(1.0, -kPi * f * k);
  return std::abs(h);
}

// One design's inputs and expected results. The length is always odd here, norder = 2 * com_order2
// + 1, as in 259 = 2 * 129 + 1, so com_order2 is also the index of the centre tap.
struct DesignCase {
  float atten_db;
  float trans_width;
  float scale;
  int norder;
  int com_order2;
  // The Kaiser beta, 0.1102 * (atten_db - 8.7): 100 dB gives 0.1102 * 91.3 = 10.06126.
  double alfa0;
  std::vector<std::string> log;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DesignCase.
void PrintTo(const DesignCase& c, std::ostream* os) {
  *os << c.atten_db << " dB, width " << c.trans_width << ", scale " << c.scale;
}

class DesignLpf : public ::testing::TestWithParam<DesignCase> {};

TEST_P(DesignLpf, LengthLogLinesSymmetryAndWindow) {
  const DesignCase& c = GetParam();
  std::vector<LogLine> lines;
  TWINDOWS_class d([&](int worker, const std::string& line) { lines.push_back({worker, line}); });

  ASSERT_EQ(d.design_lpf(c.atten_db, c.trans_width, c.scale), c.norder);
  EXPECT_EQ(d.order(), c.norder);
  EXPECT_EQ(d.half_order(), c.com_order2);
  EXPECT_TRUE(d.designed());

  // Must stop the test on a mismatch, because the loop indexes c.log by the position in lines.
  ASSERT_EQ(lines.size(), c.log.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].worker, 1) << "design lines belong to the first worker's log";
    EXPECT_EQ(lines[i].text, c.log[i]);
  }

  const auto taps = d.taps();
  const auto win = d.window();
  ASSERT_EQ(taps.size(), static_cast<std::size_t>(c.norder));
  ASSERT_EQ(win.size(), static_cast<std::size_t>(c.norder));
  // The centre tap is the cut-off itself: 0.9 of Nyquist as it survives single precision.
  EXPECT_NEAR(taps[c.com_order2], 0.899999998509884 * c.scale, 1e-15);
  EXPECT_EQ(win[c.com_order2], 1.0);
  for (int k = 0; k < c.norder; ++k) {
    // Compared exactly, not within a tolerance: both halves must hold identical values, tap 0
    // matching tap 258 when there are 259.
    ASSERT_EQ(taps[k], taps[c.norder - 1 - k]) << "tap " << k;
    ASSERT_EQ(win[k], win[c.norder - 1 - k]) << "window " << k;
  }
  // Window ends: I0(0) / I0(beta), with I0 from the standard library as the oracle.
  EXPECT_NEAR(win[0], 1.0 / std::cyl_bessel_i(0.0, c.alfa0), 1e-13 * win[0]);
  // Window values rise monotonically towards the centre.
  for (int k = 1; k <= c.com_order2; ++k) ASSERT_GT(win[k], win[k - 1]) << k;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedDesigns, DesignLpf,
    ::testing::Values(
        DesignCase{100.0f,
                   0.1f,
                   1.0f,
                   259,
                   129,
                   10.06126,
                   {"norder=259 alfa0=10.06126", "com_order=259 com_order2=129", "wc0=0.899999998509884"}},
        DesignCase{110.0f,
                   0.1f,
                   1.0f,
                   287,
                   143,
                   11.16326,
                   {"norder=287 alfa0=11.16326", "com_order=287 com_order2=143", "wc0=0.899999998509884"}},
        DesignCase{60.0f,
                   0.1f,
                   1.0f,
                   147,
                   73,
                   5.65326,
                   {"norder=147 alfa0=5.65326", "com_order=147 com_order2=73", "wc0=0.899999998509884"}},
        // Down-conversion 44100 -> 22050 scales the cut-off by 0.5.
        DesignCase{100.0f,
                   0.1f,
                   0.5f,
                   259,
                   129,
                   10.06126,
                   {"norder=259 alfa0=10.06126", "com_order=259 com_order2=129", "wc0=0.449999999254942"}}),
    [](const auto& info) {
      // Test names must be unique and may not contain a decimal point, so the scale is multiplied
      // by ten: 0.5 gives "100dB_scale5".
      return std::to_string(static_cast<int>(info.param.atten_db)) + "dB_scale" +
             std::to_string(static_cast<int>(info.param.scale * 10));
    });

TEST(DesignLpf, ResponseMeetsTheAttenuation) {
  struct Case {
    float atten_db;
    double stop_from;  // fraction of Nyquist
    double dc_gain;
  };
  for (const Case& c : {Case{100.0f, 0.93, 1.00000008}, Case{110.0f, 0.9265, 1.00000019}}) {
    SCOPED_TRACE(c.atten_db);
    TWINDOWS_class d;
    ASSERT_GT(d.design_lpf(c.atten_db, 0.1f, 1.0f), 0);
    const auto taps = d.taps();
    EXPECT_NEAR(amplitude(taps, 0.0), c.dc_gain, 1e-8);
    EXPECT_NEAR(amplitude(taps, 0.9), 0.5, 1e-5) << "half amplitude at the cut-off";
    for (double f = 0.0; f <= 0.85; f += 0.01) ASSERT_NEAR(amplitude(taps, f), 1.0, 1e-4) << f;
    // Decibels to amplitude: 100 dB gives 1e-5, and 110 dB about 3.16e-6.
    const double floor = std::pow(10.0, -c.atten_db / 20.0);
    // The step must be much finer than a side lobe, or a peak could slip between points. With 259
    // taps a lobe is about 2 / 259 = 0.0077 wide, some 15 steps.
    for (double f = c.stop_from; f <= 1.0; f += 0.0005) ASSERT_LT(amplitude(taps, f), floor) << f;
  }
}

TEST(DesignLpf, RefusesParametersWithoutALength) {
  struct Case {
    float atten_db;
    float trans_width;
  };
  // Mended: beyond 4194304 taps a side (gigabytes of taps), or with a beta whose I0 overflows
  // (a NaN window), the design is refused too.
  for (const Case& c : {Case{100.0f, 0.0f}, Case{0.0f, 0.1f}, Case{8.0f, 0.0f}, Case{1e12f, 1e-9f}, Case{100.0f, 3e-6f},
                        Case{3e6f, 0.1f}}) {
    SCOPED_TRACE(std::to_string(c.atten_db) + " dB, width " + std::to_string(c.trans_width));
    int lines = 0;
    TWINDOWS_class d([&](int, const std::string&) { ++lines; });
    EXPECT_EQ(d.design_lpf(c.atten_db, c.trans_width, 1.0f), 0);
    EXPECT_EQ(lines, 0);
    EXPECT_FALSE(d.designed());
    EXPECT_TRUE(d.taps().empty());
    // Refusal is -1 here but 0 from design_lpf, so callers must not mix the two tests.
    EXPECT_EQ(TWINDOWS_class::half_order_for(c.atten_db, c.trans_width), -1);
  }
  EXPECT_EQ(TWINDOWS_class::half_order_for(100.0f, 0.1f), 129);  // the shipped filter: 259 taps
}

TEST(WindowFunctions, Sinc) {
  // Zero needs its own case, since sin(x) / x would be 0 / 0 there.
  EXPECT_EQ(TWINDOWS_class::sinc(0.0), 1.0);
  EXPECT_NEAR(TWINDOWS_class::sinc(kPi / 2), 2 / kPi, 1e-16);
  // The tolerance is needed because kPi is rounded, so its sine is about 1.2e-16 and not zero.
  EXPECT_NEAR(TWINDOWS_class::sinc(-kPi), 0.0, 1e-16);
}

}  // namespace
}  // namespace tavo
