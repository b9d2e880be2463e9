// TPDF dither of the 16- and 24-bit outputs: the noise, and what it does to levels between the
// output steps and at full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "job/Dither.h"
#include "support/PassJob.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// Triangular on (-1, 1): mean 0, variance 1/6, three quarters of it within +-0.5, reaching
// close to both ends; neighbouring positions (the two channels of a frame) uncorrelated.
TEST(DitherNoise, IsTriangularOverOneStepEitherWay) {
  constexpr std::uint64_t kN = 1'000'000;
  double sum = 0.0, sq = 0.0, lag = 0.0, prev = 0.0, lo = 0.0, hi = 0.0;
  std::uint64_t inner = 0;
  TpdfDither d;
  for (std::uint64_t k = 0; k < kN; ++k) {
    const double v = d.take();
    sum += v;
    sq += v * v;
    lag += v * prev;
    prev = v;
    inner += std::fabs(v) < 0.5;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(d.next, kN);
  EXPECT_NEAR(sum / kN, 0.0, 0.002);
  EXPECT_NEAR(sq / kN, 1.0 / 6.0, 0.002);
  EXPECT_NEAR(static_cast<double>(inner) / kN, 0.75, 0.003);
  EXPECT_NEAR(lag / sq, 0.0, 0.005);
  EXPECT_GT(lo, -1.0);
  EXPECT_LT(hi, 1.0);
  EXPECT_LT(lo, -0.99);
  EXPECT_GT(hi, 0.99);
}

struct Job {
  UiTaskQueue ui;
  FakeWindow win{ui};
  CFILTER job{ui, win};
  Job() {
    job.gain = 1.0;
    job.start_dither(true);
  }
  // One dithered sample of `bytes` (2 or 3) at `level` output steps, read back in steps.
  long long put(double level, int bytes) {
    std::uint8_t b[4] = {};
    job.put_sample(b, bytes == 2 ? level : level / 256.0, bytes);
    return samples_of(std::vector<std::uint8_t>(b, b + bytes), bytes)[0];
  }
};

// What dither is for: the mean of the rounded samples follows a constant level between the
// steps, and the error's power is a quarter step squared whatever the level (without dither
// 0.3 rounds to 0 every time). 24-bit samples are rounded to their nearest step, not truncated.
TEST(DitherQuantizer, MeanFollowsTheLevelAndTheErrorPowerDoesNot) {
  constexpr int kN = 200'000;
  for (const int bytes : {2, 3}) {
    for (const double level : {0.0, 0.3, 0.5, -0.75, 1234.4, -20000.1}) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes, level " << level);
      Job j;
      double sum = 0.0, sq = 0.0;
      for (int i = 0; i < kN; ++i) {
        const double e = static_cast<double>(j.put(level, bytes)) - level;
        sum += e;
        sq += e * e;
      }
      EXPECT_NEAR(sum / kN, 0.0, 0.01);
      EXPECT_NEAR(sq / kN, 0.25, 0.01);
      EXPECT_EQ(j.job.report.clipped, 0);
    }
  }
}

// Dither never writes past full scale: what the noise takes beyond it is clipped and counted,
// and the written peak stays that of the samples in the file.
TEST(DitherQuantizer, ClipsAtFullScaleAndCountsIt) {
  constexpr int kN = 10'000;
  for (const int bytes : {2, 3}) {
    SCOPED_TRACE(testing::Message() << bytes << " bytes");
    const long long top = bytes == 2 ? 32767 : 8388607;
    const double step = bytes == 2 ? 1.0 : 1.0 / 256.0;  // one output step in 16-bit steps
    Job loud;
    for (int i = 0; i < kN; ++i) ASSERT_EQ(loud.put(1.5 * top, bytes), top);
    EXPECT_EQ(loud.job.report.clipped, kN);
    EXPECT_EQ(loud.job.report.peak, top * step);
    EXPECT_NEAR(loud.job.report.peak_unclipped, 1.5 * top * step, step);

    // At the negative limit about half the noise lies below it.
    Job edge;
    for (int i = 0; i < kN; ++i) {
      const long long v = edge.put(-top - 1.0, bytes);
      ASSERT_TRUE(v == -top - 1 || v == -top) << v;
    }
    EXPECT_NEAR(static_cast<double>(edge.job.report.clipped), kN / 2.0, kN / 20.0);
    EXPECT_EQ(edge.job.report.peak, (top + 1) * step);
  }
}

}  // namespace
