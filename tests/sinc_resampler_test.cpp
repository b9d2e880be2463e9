// The sinc converter as a processor: doubles in, doubles out. The pass's own tests
// (trans0_test.cpp) check its values against a direct-form oracle through files; here the
// contract itself: neither the stream's cut into calls nor the thread count changes anything,
// each call stays within its stated most frames, and bad set-ups are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/Pi.h"
#include "dsp/SincKernels.h"
#include "dsp/SincResampler.h"
#include "platform/WorkerPool.h"

using namespace tavo;

namespace {

// Music-like, a different mix per channel, with a little noise.
std::vector<double> make_frames(long long frames, int channels, std::uint32_t seed) {
  std::vector<double> x(static_cast<std::size_t>(frames * channels));
  std::uint32_t r = seed;
  for (long long k = 0; k < frames; ++k)
    for (int c = 0; c < channels; ++c) {
      r = r * 1664525U + 1013904223U;
      const double t = static_cast<double>(k);
      x[static_cast<std::size_t>(k * channels + c)] = 6000.0 * std::sin(t * (0.031 + 0.01 * c)) +
                                                      2500.0 * std::sin(t * 1.9 + c) +
                                                      300.0 * (static_cast<double>(r >> 8) / 16777216.0 - 0.5);
    }
  return x;
}

// The fractional-sinc tables the setup step makes for the ratios 2 and 4.
struct FracTables {
  std::vector<double> t[3];
  explicit FracTables(int n) {
    for (int k = 0; k < 3; ++k) {
      const double q = (k + 1) / 4.0;
      t[k].assign(2 * static_cast<std::size_t>(n) + 2, 0.0);
      for (int i = 0; i < n; ++i) {
        t[k][static_cast<std::size_t>(i)] = std::sin((q - i) * kPi) / ((q - i) * kPi);
        t[k][static_cast<std::size_t>(n + i)] = std::sin((q + i) * kPi) / ((q + i) * kPi);
      }
    }
  }
};

struct Config {
  const char* name;
  long long in_rate, out_rate;
  int channels, half_width;
  SincResampler::LowPass lowpass;
  enum Sum { Rows, Tables, SineTable } sum = Rows;
  bool precise = false;
  bool min_phase = false;          ///< precision mode: the minimum-phase kernel
  double precise_atten_db = 125.0;
};
void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

// One converter of the configuration, with what it reads kept alive beside it.
struct Converter {
  FracTables frac{500};
  std::vector<double> sine;
  std::unique_ptr<SincResampler> sinc;
  explicit Converter(const Config& c) {
    SincResampler::Setup s;
    s.in_rate = c.in_rate;
    s.out_rate = c.out_rate;
    s.channels = c.channels;
    s.half_width = c.half_width;
    s.lowpass = c.lowpass;
    s.precise = c.precise;
    s.precise_min_phase = c.min_phase;
    s.precise_atten_db = c.precise_atten_db;
    s.cutoff_scale = c.out_rate < c.in_rate ? static_cast<float>(static_cast<double>(c.out_rate) / c.in_rate) : 1.0F;
    if (c.sum == Config::Tables) {
      s.table_ratio = static_cast<int>(c.out_rate / c.in_rate);
      s.table_n = 500;
      for (int k = 0; k < 3; ++k) s.frac_tables[k] = frac.t[k];
    } else if (c.sum == Config::SineTable) {
      const int size = 4096;
      for (int i = 0; i <= size + 1; ++i) sine.push_back(std::sin(i * kPi / size));
      s.sin_table = sine;
      s.sin_table_size = size;
    }
    sinc = std::make_unique<SincResampler>(s);
  }
};

// Feeds x in calls of the given sizes (cycled), checking each call's bound; returns the output.
// With a pool the converter shares its work among the pool's threads; `in_place`: each call's
// frames are written to the converter's room where it gives one, and taken from there.
std::vector<double> run(const Config& c, const std::vector<double>& x, const std::vector<long long>& chunks,
                        WorkerPool* pool = nullptr, bool in_place = false) {
  Converter conv(c);
  SincResampler& s = *conv.sinc;
  if (pool) s.set_pool(pool);
  const long long n = static_cast<long long>(x.size()) / c.channels;
  std::vector<double> out;
  long long pos = 0;
  for (std::size_t k = 0; pos < n; ++k) {
    const long long len = std::min(chunks[k % chunks.size()], n - pos);
    std::vector<double> o(static_cast<std::size_t>(s.max_output(len) * c.channels));
    const double* in = x.data() + pos * c.channels;
    double* room = in_place ? s.room(len) : nullptr;
    // Only the stream's own frames stay in place: a low-pass's output is not its input.
    if (in_place && !s.lowpass_taps().empty()) {
      EXPECT_EQ(room, nullptr);
    }
    if (room != nullptr) in = std::copy(in, in + len * c.channels, room) - len * c.channels;
    const long long made = s.process(in, len, o.data());
    EXPECT_GE(made, 0) << "call of " << len << " frames at " << pos;
    EXPECT_LE(made, s.max_output(len)) << "call of " << len << " frames at " << pos;
    if (made < 0) break;
    out.insert(out.end(), o.begin(), o.begin() + made * c.channels);
    pos += len;
  }
  // The frames still due, over several calls where they are more than one call writes.
  do {
    const long long due = s.max_finish();
    EXPECT_LE(due, SincResampler::kCallFrames);
    std::vector<double> o(static_cast<std::size_t>(due * c.channels));
    const long long made = s.finish(o.data());
    EXPECT_GE(made, 0);
    EXPECT_LE(made, due);
    out.insert(out.end(), o.begin(), o.begin() + std::max(made, 0LL) * c.channels);
    if (made <= 0) break;
  } while (s.finish_due());
  EXPECT_FALSE(s.finish_due());
  EXPECT_EQ(static_cast<long long>(out.size()), s.output_frames_for(n) * c.channels);
  EXPECT_EQ(s.frames_out(), s.output_frames_for(n));
  return out;
}

class SincResamplerStream : public ::testing::TestWithParam<Config> {};

TEST_P(SincResamplerStream, ChunkByChunkEqualsWholeStream) {
  const Config& c = GetParam();
  const long long n = 40000;
  const std::vector<double> x = make_frames(n, c.channels, 5);
  const std::vector<double> whole = run(c, x, {n});
  ASSERT_GT(whole.size(), 1000u);
  for (const std::vector<long long>& chunks : {std::vector<long long>{1}, {7, 129, 1000}, {16385, 3}, {4999}}) {
    SCOPED_TRACE(testing::Message() << "first chunk " << chunks[0]);
    const std::vector<double> cut = run(c, x, chunks);
    ASSERT_EQ(cut.size(), whole.size());
    long long bad = 0;
    for (std::size_t i = 0; i < cut.size(); ++i)
      if (cut[i] != whole[i] && bad++ < 5) ADD_FAILURE() << "double " << i << ": " << cut[i] << " vs " << whole[i];
  }
}

// Counts the doubles that differ (the first few reported).
long long differences(const std::vector<double>& got, const std::vector<double>& want) {
  EXPECT_EQ(got.size(), want.size());
  long long bad = 0;
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    if (got[i] != want[i] && bad++ < 5) ADD_FAILURE() << "double " << i << ": " << got[i] << " vs " << want[i];
  return bad;
}

// More frames than one piece of an eight-thread pool takes, so that every call is shared out.
TEST_P(SincResamplerStream, EveryThreadCountAndCutGivesTheSameDoubles) {
  const Config& c = GetParam();
  const long long n = 80000;
  const std::vector<double> x = make_frames(n, c.channels, 11);
  const std::vector<double> one = run(c, x, {n});
  ASSERT_GT(one.size(), 1000u);
  for (const int threads : {3, 8}) {
    WorkerPool pool(threads);
    for (const std::vector<long long>& chunks : {std::vector<long long>{n}, {70001, 999}, {1, 4999}})
      for (const bool in_place : {false, true}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, first chunk " << chunks[0]
                                        << (in_place ? ", in place" : ""));
        EXPECT_EQ(differences(run(c, x, chunks, &pool, in_place), one), 0);
      }
  }
}

using LP = SincResampler::LowPass;
const Config kConfigs[] = {
    {"Rows44to48Stereo", 44100, 48000, 2, 500, LP::Linear},
    {"Rows48to44Mono", 48000, 44100, 1, 500, LP::Linear},
    {"Rows48to44Stereo", 48000, 44100, 2, 500, LP::Linear},
    {"Tables2x", 44100, 88200, 2, 500, LP::Linear, Config::Tables},
    {"Tables4xMinPhaseTable", 11025, 44100, 1, 500, LP::MinPhaseTable100, Config::Tables},
    {"SineTable", 44100, 32000, 2, 60, LP::MinPhaseTable110, Config::SineTable},
    {"DirectCoprime", 44100, 44101, 1, 40, LP::Linear},
    {"LargeStepNoLowPass", 44100, 1000, 2, 2, LP::None},
    {"EqualRatesOneFrame", 48000, 48000, 2, 1, LP::Linear},
    {"PreciseRows44to48", 44100, 48000, 2, 0, LP::Linear, Config::Rows, true},
    {"PreciseInterpolatedCoprime", 44100, 44101, 2, 0, LP::Linear, Config::Rows, true},
    {"PreciseEqualNoLowPass", 44100, 44100, 1, 0, LP::None, Config::Rows, true},
    {"PreciseMinPhaseRows44to48", 44100, 48000, 2, 0, LP::Linear, Config::Rows, true, true},
    {"PreciseMinPhaseInterpolatedCoprime", 44100, 44101, 2, 0, LP::Linear, Config::Rows, true, true},
};

INSTANTIATE_TEST_SUITE_P(Configs, SincResamplerStream, ::testing::ValuesIn(kConfigs),
                         [](const auto& info) { return std::string(info.param.name); });

// The stream is the input, or its low-pass as a plain convolution summed from the first tap up
// (each stream double is one such sum in the converter too), so every instant whose sum lies
// inside it can be recomputed: the sinc weights of its phase as the converter makes them, summed
// by the one-instant kernel. Stereo rows are summed six instants at a time by kernels of their
// own (periods of an odd number of frames, of twice one and of four times one, sums starting on
// each of the four frames of a cache line),
// and the stereo low-pass reads its odd taps from a copy of the input one frame later in memory;
// the stream is cut into calls and shared among threads. Each value is the plain one, bit for bit.
TEST(SincResamplerRows, EveryInstantHasTheOneInstantSum) {
  for (const auto [in_rate, out_rate, nstep0, lowpass] : {std::array<long long, 4>{44100, 48000, 500, 0},
                                                          {48000, 44100, 500, 0},
                                                          {44100, 48000, 64, 0},
                                                          {32000, 44100, 10, 0},
                                                          {6000, 7000, 64, 0},
                                                          {44100, 48000, 500, 1},
                                                          {48000, 44100, 500, 1}}) {
    SCOPED_TRACE(testing::Message() << in_rate << " -> " << out_rate << ", half width " << nstep0
                                    << (lowpass ? ", low-pass" : ""));
    const Config c{"rows", in_rate, out_rate, 2, static_cast<int>(nstep0), lowpass ? LP::Linear : LP::None};
    const long long n = 40000;
    const std::vector<double> input = make_frames(n, 2, 17);
    WorkerPool pool(3);
    const std::vector<double> y = run(c, input, {7001, 333, 16385}, &pool);
    std::vector<double> x = input;  // the stream
    if (lowpass) {
      const Converter design(c);
      const std::vector<double>& taps = design.sinc->lowpass_taps();
      const long long half = design.sinc->half_taps();
      for (long long j = 0; j < n; ++j)
        for (int ch = 0; ch < 2; ++ch) {
          double acc = 0.0;
          for (long long t = 0; t < static_cast<long long>(taps.size()); ++t) {
            const long long i = j + half - t;
            acc += taps[static_cast<std::size_t>(t)] *
                   (i >= 0 && i < n ? input[static_cast<std::size_t>(2 * i + ch)] : 0.0);
          }
          x[static_cast<std::size_t>(2 * j + ch)] = acc;
        }
    }
    const long long g = std::gcd(in_rate, out_rate);
    const long long p = in_rate / g, q = out_rate / g;
    long long bad = 0, checked = 0;
    std::vector<double> w(static_cast<std::size_t>(2 * nstep0 + 1));
    for (long long v = 0; v < static_cast<long long>(y.size()) / 2; ++v) {
      const long long m = v * in_rate / out_rate;
      if (m - nstep0 + 1 < 0 || m + nstep0 > n - 1) continue;
      const long long num = v % q * p % q;
      double want[2];
      if (num == 0) {
        want[0] = x[static_cast<std::size_t>(2 * m)];
        want[1] = x[static_cast<std::size_t>(2 * m + 1)];
      } else {
        const double d = static_cast<double>(num) / static_cast<double>(q);
        const double sn = std::sin(d * kPi);
        for (long long j = 0; j <= 2 * nstep0; ++j) {
          const long long k = nstep0 - j;
          w[static_cast<std::size_t>(j)] = ((k & 1) ? -sn : sn) / ((d + static_cast<double>(k)) * kPi);
        }
        sinc_kernels::dot_row(w.data() + 1, x.data() + 2 * (m - nstep0 + 1), static_cast<int>(4 * nstep0), 2, want);
      }
      ++checked;
      for (int ch = 0; ch < 2; ++ch)
        if (std::memcmp(&y[static_cast<std::size_t>(2 * v + ch)], &want[ch], sizeof(double)) != 0 && bad++ < 5)
          ADD_FAILURE() << "instant " << v << " channel " << ch << ": " << y[static_cast<std::size_t>(2 * v + ch)]
                        << " vs " << want[ch];
    }
    EXPECT_GT(checked, 30000);
    EXPECT_EQ(bad, 0);
  }
}

// Whole stream in one call; the output.
std::vector<double> convert(const Config& c, const std::vector<double>& x) { return run(c, x, {1LL << 40}); }

long long peak_at(const std::vector<double>& y) {
  long long best = 0;
  for (std::size_t i = 0; i < y.size(); ++i)
    if (std::fabs(y[i]) > std::fabs(y[static_cast<std::size_t>(best)])) best = static_cast<long long>(i);
  return best;
}

struct ImpulseRow {
  Config c;
  int shift;  ///< input frames the response's peak leads the impulse by
};
void PrintTo(const ImpulseRow& r, std::ostream* os) { *os << r.c.name; }

class SincResamplerImpulse : public ::testing::TestWithParam<ImpulseRow> {};

// An impulse at input frame k comes out at the instant k: no delay, at the start, in the middle
// and on the last input frame (which the output keeps; the stream ends there, so the response is
// cut on that side and its peak may lie one output frame off). The linear low-pass and the sum
// are symmetric about it. The minimum-phase filter's response peaks on its second tap,
// half_taps() - 1 frames early: it is aligned by the same half_taps() as the linear filter it
// replaces (an impulse in the first frames then peaks before the output starts).
TEST_P(SincResamplerImpulse, ComesOutAtItsOwnInstant) {
  const ImpulseRow& row = GetParam();
  const Config& c = row.c;
  const long long n = 6000;
  const long long g = std::gcd(c.in_rate, c.out_rate);
  const long long p = c.in_rate / g, q = c.out_rate / g;  // frame j p lies on output frame j q
  for (long long k : {0LL, (3000 / p) * p, n - 1}) {
    const bool middle = k > 0 && k < n - 1;
    if (row.shift != 0 && !middle) continue;
    SCOPED_TRACE(testing::Message() << "impulse at frame " << k);
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    x[static_cast<std::size_t>(k)] = 10000.0;
    const std::vector<double> y = convert(c, x);
    ASSERT_EQ(static_cast<long long>(y.size()), (2 * n * c.out_rate + c.in_rate) / (2 * c.in_rate));
    const double at =
        static_cast<double>(k - row.shift) * static_cast<double>(c.out_rate) / static_cast<double>(c.in_rate);
    const long long expect = std::min(static_cast<long long>(std::llround(at)), static_cast<long long>(y.size()) - 1);
    EXPECT_NEAR(static_cast<double>(peak_at(y)), static_cast<double>(expect), row.shift == 0 && middle ? 0.0 : 1.0);
    if (row.shift == 0 && middle) {
      const long long v0 = k / p * q;
      for (long long d = 1; d < 200; ++d)
        ASSERT_NEAR(y[static_cast<std::size_t>(v0 + d)], y[static_cast<std::size_t>(v0 - d)], 1e-8) << d;
    }
  }
}

const ImpulseRow kImpulseRows[] = {
    {{"Up44to48", 44100, 48000, 1, 500, LP::Linear}, 0},
    {{"Up44to48NoLowPass", 44100, 48000, 1, 500, LP::None}, 0},
    {{"Down48to44", 48000, 44100, 1, 500, LP::Linear}, 0},
    {{"Tables2x", 22050, 44100, 1, 500, LP::Linear, Config::Tables}, 0},
    {{"Tables4xNoLowPass", 11025, 44100, 1, 500, LP::None, Config::Tables}, 0},
    {{"Equal", 44100, 44100, 1, 1, LP::Linear}, 0},
    {{"Up44to48MinPhaseTable", 44100, 48000, 1, 500, LP::MinPhaseTable100}, 129 - 1},
    {{"PreciseUp44to48", 44100, 48000, 1, 0, LP::Linear, Config::Rows, true}, 0},
    {{"PreciseDown48to44", 48000, 44100, 1, 0, LP::Linear, Config::Rows, true}, 0},
    {{"PreciseInterpolated", 44100, 44101, 1, 0, LP::Linear, Config::Rows, true}, 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, SincResamplerImpulse, ::testing::ValuesIn(kImpulseRows),
                         [](const auto& info) { return std::string(info.param.c.name); });

// ---------------------------------------------------------------- the precision mode's minimum phase

double db_of(double a, double b) { return 20 * std::log10(std::fabs(a) / std::fabs(b) + 1e-300); }

class SincResamplerMinPhase : public ::testing::TestWithParam<Config> {};

// The minimum-phase kernel is aligned as a causal filter. An impulse at input frame k (one on
// the first frame, a dozen at different phases further on) comes out starting at k's instant:
// nothing of it above -100 dB of its peak before that instant (no pre-ringing, nothing played
// early), its first frame above -100 dB within two output frames after it, and its peak
// peak_delay() input frames after the instant, within a frame: the rise that the steep band
// edge takes, about 0.1 ms. Every response has the same energy, the first one too: the start of
// the stream is not lost.
TEST_P(SincResamplerMinPhase, ImpulseStartsAtItsInstantAndPeaksSoonAfter) {
  const Config& c = GetParam();
  const double ratio = static_cast<double>(c.out_rate) / static_cast<double>(c.in_rate);
  const long long spacing = 503, count = 13, n = spacing * count + 1000;
  std::vector<double> x(static_cast<std::size_t>(n), 0.0);
  for (long long j = 0; j < count; ++j) x[static_cast<std::size_t>(j * spacing)] = 10000.0;
  const Converter conv(c);
  const double delay = conv.sinc->peak_delay();
  EXPECT_GT(delay, 1.0);
  EXPECT_LT(delay * 1000.0 / static_cast<double>(c.in_rate), 0.115) << "ms from the start to the peak";
  const std::vector<double> y = convert(c, x);
  double energy0 = 0.0;
  for (long long j = 0; j < count; ++j) {
    SCOPED_TRACE(testing::Message() << "impulse at frame " << j * spacing);
    const double at = static_cast<double>(j * spacing) * ratio;  // its instant in output frames
    const auto lo = static_cast<long long>(std::max(0.0, std::ceil(at - 200.0 * ratio)));
    const auto hi = static_cast<long long>(std::floor(at + 400.0 * ratio));
    long long peak = lo;
    double energy = 0.0;
    for (long long v = lo; v < hi; ++v) {
      const double yv = y[static_cast<std::size_t>(v)];
      energy += yv * yv;
      if (std::fabs(yv) > std::fabs(y[static_cast<std::size_t>(peak)])) peak = v;
    }
    const double top = y[static_cast<std::size_t>(peak)];
    long long first = lo;
    while (db_of(y[static_cast<std::size_t>(first)], top) <= -100.0) ++first;
    for (long long v = lo; v < hi && static_cast<double>(v) < at; ++v)
      ASSERT_LE(db_of(y[static_cast<std::size_t>(v)], top), -100.0) << "output frame " << v << " before the instant";
    EXPECT_GE(static_cast<double>(first), at);
    EXPECT_LT(static_cast<double>(first), at + 2.0);
    EXPECT_NEAR(static_cast<double>(peak), at + delay * ratio, 1.0);
    EXPECT_LE(static_cast<double>(peak - first) * 1000.0 / static_cast<double>(c.out_rate),
              0.1 + 1000.0 / static_cast<double>(c.out_rate))
        << "ms from -100 dB to the peak, within an output frame";
    if (j == 0) energy0 = energy;
    EXPECT_NEAR(energy / energy0, 1.0, 1e-4);
  }
}

const Config kMinPhaseConfigs[] = {
    {"Up44to48", 44100, 48000, 1, 0, LP::Linear, Config::Rows, true, true},
    {"Up44to48At150dB", 44100, 48000, 1, 0, LP::Linear, Config::Rows, true, true, 150.0},
    {"Down48to44At150dB", 48000, 44100, 1, 0, LP::Linear, Config::Rows, true, true, 150.0},
    {"InterpolatedCoprime", 44100, 44101, 1, 0, LP::Linear, Config::Rows, true, true},
};

INSTANTIATE_TEST_SUITE_P(Precise, SincResamplerMinPhase, ::testing::ValuesIn(kMinPhaseConfigs),
                         [](const auto& info) { return std::string(info.param.name); });

// The minimum-phase kernel has the linear kernel's magnitude: an impulse through both at eight
// times the rate (the same kernel as 44.1 to 48 kHz, read at eighths of a frame) gives the same
// pass band to 1e-5 dB and stop bands whose peaks are no higher, band by band, than the linear
// kernel's (within 1 dB) up to the output's Nyquist frequency.
TEST(SincResamplerMinPhaseMagnitude, IsTheLinearKernels) {
  for (const double atten : {125.0, 150.0}) {
    SCOPED_TRACE(testing::Message() << atten << " dB");
    const long long n = 2000, at = 1000, up = 8, fs = 44100 * up;
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    x[static_cast<std::size_t>(at)] = 1.0;
    auto response = [&](bool min_phase) {
      const Config c{"", 44100, fs, 1, 0, LP::Linear, Config::Rows, true, min_phase, atten};
      const std::vector<double> y = convert(c, x);
      return std::vector<double>(y.begin() + (at - 150) * up, y.begin() + (at + 250) * up);
    };
    const std::vector<double> lin = response(false), mp = response(true);
    auto magnitude = [](const std::vector<double>& h, double f) {
      double re = 0.0, im = 0.0;
      for (std::size_t v = 0; v < h.size(); ++v) {
        const double a = 2 * kPi * f * static_cast<double>(v);
        re += h[v] * std::cos(a);
        im -= h[v] * std::sin(a);
      }
      return std::hypot(re, im);
    };
    const double dc = magnitude(lin, 0.0);
    double worst_pass = 0.0;
    for (double f = 0.0; f <= 20000.0; f += 100.0) {
      const double d = db_of(magnitude(mp, f / fs), magnitude(lin, f / fs));
      worst_pass = std::max(worst_pass, std::fabs(d));
    }
    EXPECT_LT(worst_pass, 1e-5) << "dB";
    for (const auto [from, to] : {std::array<double, 2>{22050.0, 30000.0}, {30000.0, 60000.0}, {60000.0, fs / 2.0}}) {
      double top_lin = 0.0, top_mp = 0.0;
      for (double f = from; f <= to; f += 50.0) {
        top_lin = std::max(top_lin, magnitude(lin, f / fs));
        top_mp = std::max(top_mp, magnitude(mp, f / fs));
      }
      EXPECT_LE(db_of(top_mp, dc), db_of(top_lin, dc) + 1.0) << from << " to " << to << " Hz";
    }
  }
}

TEST(SincResamplerSetup, RefusesWhatItCannotConvert) {
  struct Row {
    const char* why;
    long long in_rate, out_rate;
    int channels, half_width, sine_size;
  };
  for (const Row& r : {Row{"zero input rate", 0, 48000, 2, 10, 0}, Row{"zero output rate", 44100, 0, 2, 10, 0},
                       Row{"three channels", 44100, 48000, 3, 10, 0}, Row{"no sum", 44100, 48000, 2, 0, 0},
                       Row{"a sine table of no entries", 44100, 48000, 1, 10, -1}}) {
    SCOPED_TRACE(r.why);
    SincResampler::Setup s;
    s.in_rate = r.in_rate;
    s.out_rate = r.out_rate;
    s.channels = r.channels;
    s.half_width = r.half_width;
    s.sin_table_size = r.sine_size;
    EXPECT_THROW(SincResampler{s}, std::invalid_argument);
  }
  SincResampler::Setup s;
  s.in_rate = 44100;
  s.out_rate = 48000;
  s.half_width = 10;
  s.lowpass = LP::Linear;
  s.atten_db = 3.0F;  // below what the Kaiser formulas take
  EXPECT_THROW(SincResampler{s}, std::invalid_argument);
}

// ---------------------------------------------------------------- extreme ratios and the budget

// The stream a converter of `c` sums: the input, or its low-pass as a plain convolution summed
// from the first tap up (as EveryInstantHasTheOneInstantSum), at frame j.
std::vector<double> stream_frame(const Config& c, const std::vector<double>& input, long long j) {
  const long long n = static_cast<long long>(input.size()) / c.channels;
  std::vector<double> y(static_cast<std::size_t>(c.channels), 0.0);
  for (int ch = 0; ch < c.channels; ++ch) {
    if (c.lowpass == LP::None) {
      y[static_cast<std::size_t>(ch)] = input[static_cast<std::size_t>(j * c.channels + ch)];
      continue;
    }
    const Converter design(c);
    const std::vector<double>& taps = design.sinc->lowpass_taps();
    const long long half = design.sinc->half_taps();
    double acc = 0.0;
    for (long long t = 0; t < static_cast<long long>(taps.size()); ++t) {
      const long long i = j + half - t;
      acc += taps[static_cast<std::size_t>(t)] *
             (i >= 0 && i < n ? input[static_cast<std::size_t>(i * c.channels + ch)] : 0.0);
    }
    y[static_cast<std::size_t>(ch)] = acc;
  }
  return y;
}

struct ExtremeRow {
  Config c;
  long long frames;  ///< input frames
};
void PrintTo(const ExtremeRow& r, std::ostream* os) { *os << r.c.name; }

class SincResamplerExtreme : public ::testing::TestWithParam<ExtremeRow> {};

// Mended: a step down by more than about 10^5 frames wrote the frames from one instant's sum to
// the next past the stream's buffer (a heap overflow, found under ASan here), and a step up kept
// a whole read's output at once (gigabytes). Down to 10^-6 and up to 10^6 the converter keeps
// to its buffers and its budget, gives the same doubles for every cut and thread count, ends in
// several finish calls where the frames due are many, and every instant on an input frame is
// that stream frame itself.
TEST_P(SincResamplerExtreme, KeepsToItsBuffersAndItsFramesAreTheStreams) {
  const ExtremeRow& row = GetParam();
  const Config& c = row.c;
  const std::vector<double> x = make_frames(row.frames, c.channels, 23);
  {
    const Converter conv(c);
    EXPECT_LE(conv.sinc->buffer_bytes(), SincResampler::kTablesBudget);
    EXPECT_LE(conv.sinc->max_output(conv.sinc->max_call_frames()), SincResampler::kCallFrames);
  }
  const std::vector<double> whole = run(c, x, {row.frames});
  const long long out_frames = static_cast<long long>(whole.size()) / c.channels;
  ASSERT_EQ(out_frames, (2 * row.frames * c.out_rate + c.in_rate) / (2 * c.in_rate));
  ASSERT_GT(out_frames, 1);
  WorkerPool pool(3);
  for (const std::vector<long long>& chunks : {std::vector<long long>{1}, {7, 129, 16385}, {70001, 999}}) {
    SCOPED_TRACE(testing::Message() << "first chunk " << chunks[0]);
    EXPECT_EQ(differences(run(c, x, chunks), whole), 0);
    EXPECT_EQ(differences(run(c, x, chunks, &pool), whole), 0);
  }
  // Output frame v lies on input frame m where v in_rate is a multiple of out_rate.
  const long long g = std::gcd(c.in_rate, c.out_rate);
  const long long q = c.out_rate / g;
  long long checked = 0;
  for (long long v = 0; v < out_frames && checked < 8; v += q) {
    const long long m = v * c.in_rate / c.out_rate;
    const std::vector<double> want = stream_frame(c, x, m);
    for (int ch = 0; ch < c.channels; ++ch)
      EXPECT_EQ(whole[static_cast<std::size_t>(v * c.channels + ch)], want[static_cast<std::size_t>(ch)])
          << "instant " << v << " on frame " << m << ", channel " << ch;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

const ExtremeRow kExtremeRows[] = {
    // 2.6 million frames give 3 instants (the third held back from 2e6 + 10 frames on until the
    // input reaches 2.5e6), 2.4 million 2 (the held one dropped at the end).
    {{"MegahertzToOneHertzNoLowPass", 1000000, 1, 2, 8, LP::None}, 2600000},
    {{"MegahertzToOneHertzDropsTheHeldInstant", 1000000, 1, 1, 8, LP::None}, 2400000},
    {{"MegahertzToOneHertzLowPass", 1000000, 1, 1, 500, LP::Linear}, 2600000},
    {{"Down192kTo1Stereo", 192000, 1, 2, 500, LP::Linear}, 3 * 192000},
    {{"Down134MTo1000", 134217727, 1000, 1, 500, LP::Linear}, 3 * 134218},
    {{"Down44kTo100NoLowPassHalfWidth1", 44100, 100, 2, 1, LP::None}, 40000},
    // 5 frames give 5 million, most of them in the finish calls.
    {{"OneHertzToMegahertzNoLowPass", 1, 1000000, 2, 16, LP::None}, 5},
    {{"OneHertzToMegahertzLowPass", 1, 1000000, 1, 16, LP::Linear}, 4},
    {{"OneHertzToTwoToTheTwenty", 1, 1LL << 20, 1, 4, LP::None}, 3},
};

INSTANTIATE_TEST_SUITE_P(Ratios, SincResamplerExtreme, ::testing::ValuesIn(kExtremeRows),
                         [](const auto& info) { return std::string(info.param.c.name); });

// Mended: a header saying 3 Hz converted to 96 kHz peaked at 8.2 GB for a 256 KB output (a read
// of 32768 frames' output at once). The converter's own tables and buffers stay small, a call
// of max_call_frames() input frames stays within kCallFrames output frames, and the pass's reads
// are that short (SincStream).
TEST(SincResamplerBudget, ThreeHertzTo96kHzTakesLittle) {
  for (const int channels : {1, 2}) {
    const Config c{"3 Hz", 3, 96000, channels, 500, LP::Linear};
    Converter conv(c);
    SincResampler& s = *conv.sinc;
    EXPECT_LT(s.buffer_bytes(), 4LL << 20);
    EXPECT_LE(s.max_output(s.max_call_frames()), SincResampler::kCallFrames);
    EXPECT_LT(s.max_call_frames(), 100);
    WorkerPool pool(8);
    s.set_pool(&pool);
    EXPECT_LT(s.buffer_bytes(), 16LL << 20);
    // The 52-byte file's stream: 4 mono (2 stereo) frames, 128000 (64000) frames out.
    const std::vector<double> x = make_frames(4 / channels, channels, 3);
    const std::vector<double> y = run(c, x, {1});
    EXPECT_EQ(static_cast<long long>(y.size()) / channels, 4 / channels * 32000);
  }
}

// The budget holds with every thread count: the threads' scratch and longer pieces are counted,
// and where they would not fit the work stays on the caller's thread (the same doubles). Here a
// low-pass of 1.5 million taps and sine-table sums of 65536 frames leave room for four threads'
// scratch, not for sixty-four.
TEST(SincResamplerBudget, ThreadsStayWithinTheBudget) {
  const int size = 4096;
  std::vector<double> sine;
  for (int i = 0; i <= size + 1; ++i) sine.push_back(std::sin(i * kPi / size));
  SincResampler::Setup setup;
  setup.in_rate = 44100;
  setup.out_rate = 48000;
  setup.channels = 2;
  setup.half_width = 32768;
  setup.lowpass = LP::Linear;
  setup.atten_db = 250.0F;
  setup.trans_width = 4.5e-5F;
  setup.sin_table = sine;
  setup.sin_table_size = size;
  for (const int threads : {4, 64}) {
    SCOPED_TRACE(threads);
    SincResampler s(setup);
    EXPECT_GT(s.lowpass_taps().size(), 1400000U);
    const long long alone = s.buffer_bytes();
    EXPECT_LE(alone, SincResampler::kTablesBudget);
    WorkerPool pool(threads);
    s.set_pool(&pool);
    EXPECT_LE(s.buffer_bytes(), SincResampler::kTablesBudget);
    if (threads == 4) {
      EXPECT_GT(s.buffer_bytes(), alone + 3 * 65537 * 2 * 8) << "each thread's scratch";
    } else {
      EXPECT_EQ(s.buffer_bytes(), alone) << "the caller's thread alone";
    }
  }
}

// What the budget cannot hold is refused before anything is made, the rates named.
TEST(SincResamplerBudget, RefusesWhatItCannotHoldNamingTheRates) {
  auto refusal = [](const SincResampler::Setup& s) -> std::string {
    try {
      SincResampler r(s);
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return "";
  };
  SincResampler::Setup s;
  s.in_rate = 44100;
  s.out_rate = 48000;
  s.channels = 2;
  s.half_width = 500;
  s.lowpass = LP::Linear;
  EXPECT_EQ(refusal(s), "");
  // A low-pass of millions of taps (2.4e6 dB: 6.7 million, 0.85 GB).
  s.atten_db = 2.4e6F;
  EXPECT_EQ(refusal(s).rfind("the sinc converter cannot take 44100 Hz to 48000 Hz within 224 MiB: its sums of "
                             "1000 frames, its low-pass of 6686577 taps, its weights and buffers need ",
                             0),
            0U)
      << refusal(s);
  s.atten_db = 100.0F;

  // One input frame may make at most 2^20 output frames.
  s.in_rate = 1;
  s.out_rate = 1LL << 20;
  EXPECT_EQ(refusal(s), "");
  s.out_rate = (1LL << 20) + 1;
  EXPECT_EQ(refusal(s),
            "the sinc converter cannot take 1 Hz to 1048577 Hz: it makes at most 1048576 output frames of one input "
            "frame");
  EXPECT_EQ(SincResampler::rates_refusal(1, (1LL << 20) + 1), refusal(s));
  EXPECT_EQ(SincResampler::rates_refusal(3, 96000), "");
  EXPECT_EQ(SincResampler::rates_refusal(192000, 1), "");
  EXPECT_EQ(SincResampler::rates_refusal(1, 536870911).rfind("the sinc converter cannot take 1 Hz to 536870911 Hz", 0),
            0U);
  s.in_rate = 44100;
  s.out_rate = 1LL << 31;
  EXPECT_EQ(refusal(s), "the sinc converter cannot take 44100 Hz to 2147483648 Hz: it takes rates up to 2147483647 Hz");

  // The precision mode's kernel grows with the step down: a million times is beyond it, four
  // thousand times beyond its interpolated table's budget (47 phases: no rows per phase).
  s.out_rate = 48000;
  s.precise = true;
  s.in_rate = 1000000;
  s.out_rate = 1;
  EXPECT_EQ(refusal(s),
            "the sinc converter cannot take 1000000 Hz to 1 Hz in the precision mode: its kernel would be more than "
            "2000000 frames long");
  s.in_rate = 192000;
  s.out_rate = 47;
  EXPECT_EQ(refusal(s).rfind("the sinc converter cannot take 192000 Hz to 47 Hz within 224 MiB: its kernel of ", 0), 0U)
      << refusal(s);
}

}  // namespace
