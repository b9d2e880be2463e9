#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

#include "dsp/AverageSpectrum.h"
#include "dsp/Pi.h"

namespace tavo {
namespace {

std::vector<double> sine(int count, double cycles_per_sample, double amplitude, double phase = 0.3) {
  std::vector<double> x(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) x[i] = amplitude * std::sin(2 * kPi * cycles_per_sample * i + phase);
  return x;
}

std::size_t loudest_bin(const std::vector<double>& levels) {
  return static_cast<std::size_t>(std::max_element(levels.begin(), levels.end()) - levels.begin());
}

TEST(AverageSpectrum, TransformIsTheDirectDft) {
  AverageSpectrum s(64);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> data(128);
  for (double& v : data) v = dist(gen);
  const std::vector<double> x = data;
  s.fft(data.data());
  for (int k = 0; k < 64; ++k) {
    std::complex<double> want;
    for (int j = 0; j < 64; ++j)
      want += std::complex<double>(x[2 * j], x[2 * j + 1]) * std::polar(1.0, -2 * kPi * j * k / 64);
    EXPECT_NEAR(data[2 * k], want.real(), 1e-12) << k;
    EXPECT_NEAR(data[2 * k + 1], want.imag(), 1e-12) << k;
  }
}

// A sine of amplitude A reads 20 log10(A) in its bin, at any frame length down to a frame
// shorter than the transform, and at most 1.42 dB less half-way between two bins.
TEST(AverageSpectrum, SineReadsItsAmplitudeInItsBin) {
  struct Case {
    int length, count;
    double bin;  // the sine's frequency in bins of the transform
    double amplitude, low_by_at_most_db;
  } cases[] = {
      {8192, 8192, 93.0, 1.0, 1e-9},    // full scale: 0 dB
      {8192, 8192, 1000.0, 0.5, 1e-9},  // -6.02 dB
      {1024, 512, 100.0, 0.25, 1e-9},   // a short frame, windowed over its own length
      {8192, 8192, 93.5, 1.0, 1.43},    // half-way: the Hann window's scalloping
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.length << " " << c.count << " " << c.bin);
    AverageSpectrum s(c.length);
    const std::vector<double> x = sine(c.count, c.bin / c.length, c.amplitude);
    ASSERT_TRUE(s.add(x.data(), x.size()));
    const std::vector<double> levels = s.levels_db();
    ASSERT_EQ(levels.size(), static_cast<std::size_t>(c.length / 2 + 1));
    EXPECT_NEAR(static_cast<double>(loudest_bin(levels)), c.bin, 0.5);
    const double want = 20 * std::log10(c.amplitude);
    EXPECT_LE(levels[loudest_bin(levels)], want + 1e-9);
    EXPECT_GE(levels[loudest_bin(levels)], want - c.low_by_at_most_db);
  }
}

// The mean is over frames and channels (power, not dB), a stride picks one channel of
// interleaved frames, and white noise reads its power per bin times the window's 1.5 bins.
TEST(AverageSpectrum, AveragesPowerOverFramesAndChannels) {
  const int n = 4096;
  AverageSpectrum s(n);
  std::vector<double> stereo(2 * n, 0.0);
  const std::vector<double> left = sine(n, 200.0 / n, 1.0);
  for (int i = 0; i < n; ++i) stereo[2 * i] = left[i];
  ASSERT_TRUE(s.add(stereo.data(), n, 2));      // the sine
  ASSERT_TRUE(s.add(stereo.data() + 1, n, 2));  // silence
  EXPECT_EQ(s.frames(), 2u);
  EXPECT_NEAR(s.levels_db()[200], -3.0103, 1e-6);
  ASSERT_TRUE(s.add(left.data(), n));  // a third frame: the sine twice in three frames
  EXPECT_NEAR(s.levels_db()[200], 10 * std::log10(2.0 / 3.0), 1e-6);
  EXPECT_LT(s.levels_db()[300], -250.0);

  AverageSpectrum noise(n);
  std::mt19937 gen(11);
  const double sigma = 0.01;
  std::normal_distribution<double> dist(0.0, sigma);
  std::vector<double> x(n);
  for (int f = 0; f < 400; ++f) {
    for (double& v : x) v = dist(gen);
    noise.add(x.data(), x.size());
  }
  const std::vector<double> levels = noise.levels_db();
  double mean_power = 0;
  for (int k = 10; k < n / 2 - 10; ++k) mean_power += std::pow(10.0, levels[k] / 10.0);
  mean_power /= n / 2 - 20;
  // Per bin: sigma^2 over n/2 bins, doubled on the sine's scale (power A^2/2 reads A^2), x 1.5.
  EXPECT_NEAR(10 * std::log10(mean_power), 10 * std::log10(6.0 * sigma * sigma / n), 0.1);
}

TEST(AverageSpectrum, LengthsAndRefusals) {
  for (const auto& [rate, length] : std::vector<std::pair<double, int>>{
           {44100, 8192}, {48000, 8192}, {88200, 16384}, {192000, 32768}, {8000, 2048}, {1, 16}, {1e9, 65536}})
    EXPECT_EQ(AverageSpectrum::length_for_rate(rate), length) << rate;
  for (const int bad : {0, 8, 100, 1 << 17}) EXPECT_THROW(AverageSpectrum{bad}, std::invalid_argument) << bad;

  AverageSpectrum s(16);
  EXPECT_TRUE(s.levels_db().empty());
  std::vector<double> x(32, 0.0);
  EXPECT_FALSE(s.add(x.data(), 0));
  EXPECT_FALSE(s.add(x.data(), 17));
  x[3] = std::nan("");
  ASSERT_TRUE(s.add(x.data(), 16));  // silence, the NaN read as 0
  for (const double db : s.levels_db()) EXPECT_EQ(db, AverageSpectrum::kSilenceDb);
}

}  // namespace
}  // namespace tavo
