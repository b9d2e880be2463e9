// TPDF dither of the 16- and 24-bit outputs (CheckBox22): the noise, what it does to levels
// between the output steps and at full scale, and the passes with it on and off.
#include "job/Dither.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/PassJob.h"
#include "support/ReferenceSamples.h"

using namespace tavo;
using namespace tavo::test;

namespace {

constexpr double kPi = 3.141592653589793;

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

struct Quantizer {
  ReferenceSamples ref{.gain = 1.0, .dither = TpdfDither{}};
  // One dithered sample of `bytes` (2 or 3) at `level` output steps, read back in steps.
  long long put(double level, int bytes) {
    std::uint8_t b[4] = {};
    ref.put_sample(b, bytes == 2 ? level : level / 256.0, bytes);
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
      Quantizer j;
      double sum = 0.0, sq = 0.0;
      for (int i = 0; i < kN; ++i) {
        const double e = static_cast<double>(j.put(level, bytes)) - level;
        sum += e;
        sq += e * e;
      }
      EXPECT_NEAR(sum / kN, 0.0, 0.01);
      EXPECT_NEAR(sq / kN, 0.25, 0.01);
      EXPECT_EQ(j.ref.clipped, 0);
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
    Quantizer loud;
    for (int i = 0; i < kN; ++i) ASSERT_EQ(loud.put(1.5 * top, bytes), top);
    EXPECT_EQ(loud.ref.clipped, kN);
    EXPECT_EQ(loud.ref.peak, top * step);
    EXPECT_NEAR(loud.ref.peak_unclipped, 1.5 * top * step, step);

    // At the negative limit about half the noise lies below it.
    Quantizer edge;
    for (int i = 0; i < kN; ++i) {
      const long long v = edge.put(-top - 1.0, bytes);
      ASSERT_TRUE(v == -top - 1 || v == -top) << v;
    }
    EXPECT_NEAR(static_cast<double>(edge.ref.clipped), kN / 2.0, kN / 20.0);
    EXPECT_EQ(edge.ref.peak, (top + 1) * step);
  }
}

// Amplitude of the tone `hz` in the channel `c` of interleaved stereo samples at `rate`.
double tone_level(const std::vector<long long>& s, int c, double hz, double rate) {
  double re = 0.0, im = 0.0;
  const std::size_t frames = s.size() / 2;
  for (std::size_t m = 0; m < frames; ++m) {
    const double w = 2.0 * kPi * hz * static_cast<double>(m) / rate;
    re += static_cast<double>(s[2 * m + c]) * std::cos(w);
    im += static_cast<double>(s[2 * m + c]) * std::sin(w);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(frames);
}

// A -100 dBFS tone of a 24-bit file lies below half a 16-bit step: the 16-bit stereo output of
// the FFT 2x pass (its run encoder) is silence without dither, and carries the tone at its level
// with it, far above what the noise leaves at another frequency.
TEST(DitherPass, ToneBelowTheLastBitSurvivesOnlyWithDither) {
  const double amplitude = 32768.0 * 1e-5;  // 16-bit steps
  PassJob p;
  p.input(layout(44100, 2, 24, sine(44100, 2, 1000.0, 44100.0, 256.0 * amplitude)));
  ASSERT_TRUE(p.convert());
  const std::vector<long long> plain = samples_of(read_wav(p.out).data, 2);
  ASSERT_EQ(plain.size(), 2u * 88200u);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), 0LL), static_cast<long>(plain.size()));

  p.win.checks["CheckBox22"] = true;
  ASSERT_TRUE(p.convert());
  const std::vector<long long> dithered = samples_of(read_wav(p.out).data, 2);
  ASSERT_EQ(dithered.size(), plain.size());
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    EXPECT_NEAR(tone_level(dithered, c, 1000.0, 88200.0), amplitude, 0.02);
    EXPECT_LT(tone_level(dithered, c, 1370.0, 88200.0), 0.02);
  }
}

struct PassCase {
  const char* name;
  std::map<std::string, bool> checks;
  std::string rate;  ///< Edit3
  int channels;
  int bytes;            ///< output bytes per sample
  bool dithered;        ///< 16 and 24 bits are, 32-bit and float samples not
  int lo = -1, hi = 1;  ///< range of dithered minus plain samples
};
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class DitherPasses : public ::testing::TestWithParam<PassCase> {};

// Each pass with dither: the same length and header as without, every sample within one step of
// the plain one (24-bit: the plain truncation is up to a step below the rounding), the same bytes
// again for the next file; 32-bit and float outputs are left as they are.
TEST_P(DitherPasses, StayWithinAStepOfThePlainOutputAndRepeatPerFile) {
  const PassCase& c = GetParam();
  PassJob p;
  p.input(layout(44100, static_cast<std::uint16_t>(c.channels), 16, noise(30000u * c.channels, 20000)));
  p.win.texts["Edit3"] = c.rate;
  for (const auto& [box, on] : c.checks) p.win.checks[box] = on;
  auto run = [&](const char* name, bool dither) {
    p.win.texts["Edit2"] = p.dir.file(name);
    p.win.checks["CheckBox22"] = dither;
    p.win.logs.clear();
    EXPECT_TRUE(p.convert()) << name;
    EXPECT_EQ(p.job.report.dithered, dither && c.dithered) << name;
    return read_wav(p.dir.file(name));
  };
  const WavInfo plain = run("plain.wav", false);
  EXPECT_FALSE(p.logged("dither: TPDF 1 LSB"));
  const WavInfo first = run("first.wav", true);
  EXPECT_TRUE(p.logged(c.dithered ? "dither: TPDF 1 LSB" : "dither: none, the output has 32-bit samples"));
  const WavInfo again = run("again.wav", true);
  ASSERT_TRUE(plain.ok && first.ok);
  EXPECT_EQ(first.bits, plain.bits);
  EXPECT_EQ(first.bits, 8 * c.bytes);
  EXPECT_EQ(first.data_size, plain.data_size);
  EXPECT_EQ(again.data, first.data);
  if (!c.dithered) {
    EXPECT_EQ(first.data, plain.data);
    return;
  }
  const std::vector<long long> a = samples_of(plain.data, c.bytes);
  const std::vector<long long> b = samples_of(first.data, c.bytes);
  ASSERT_EQ(a.size(), b.size());
  std::size_t changed = 0, outside = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    changed += a[i] != b[i];
    outside += b[i] - a[i] < c.lo || b[i] - a[i] > c.hi;
  }
  EXPECT_EQ(outside, 0u);
  EXPECT_GT(changed, a.size() / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DitherPasses,
    ::testing::Values(PassCase{"Fft2xStereo16", {}, "88200", 2, 2, true},
                      PassCase{"Fft2xMono16", {{"CheckBox1", true}}, "88200", 2, 2, true},
                      PassCase{"Fft2xStereo24", {{"CheckBox11", true}}, "88200", 2, 3, true, -1, 2},
                      PassCase{"Fft2x32", {{"CheckBox15", true}}, "88200", 2, 4, false},
                      PassCase{"Fft2xFloat", {{"CheckBox20", true}}, "88200", 1, 4, false},
                      PassCase{"OverlapAdd4x16", {{"CheckBox16", false}}, "176400", 2, 2, true},
                      PassCase{
                          "OverlapAdd4x24", {{"CheckBox16", false}, {"CheckBox11", true}}, "176400", 1, 3, true, -1, 2},
                      PassCase{"Sinc16", {{"CheckBox16", false}}, "48000", 2, 2, true},
                      PassCase{"Sinc24Mono",
                               {{"CheckBox16", false}, {"CheckBox11", true}, {"CheckBox1", true}},
                               "48000",
                               2,
                               3,
                               true,
                               -1,
                               2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
