#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dsp/Pi.h"
#include "dsp/TFFT4_class.h"
#include "platform/Text.h"
#include "platform/WorkerPool.h"

namespace tavo {
namespace {

struct Logged {
  std::vector<int> workers;
  std::vector<std::string> lines;
  RunLog sink() {
    return [this](int w, const std::string& line) {
      workers.push_back(w);
      lines.push_back(line);
    };
  }
};

// The settings as the conversion setup hands them over.
struct Settings {
  int sinc_half;
  float fcut, atten, twidth;
  int mode;
  bool precise = false;
};
void PrintTo(const Settings& s, std::ostream* os) {
  *os << "mode " << s.mode << ", sinc half " << s.sinc_half << ", fcut " << s.fcut << ", " << s.atten << " dB, width "
      << s.twidth << (s.precise ? ", precise" : "");
}
constexpr Settings kMode0{500, 0.45f, 100.0f, 0.05f, 0};
constexpr Settings kMode1{500, 0.125f, 100.0f, 0.01f, 1};
constexpr Settings kMode2{500, 0.125f, 100.0f, 0.01f, 2};
constexpr Settings kMode3{500, 0.45f, 100.0f, 0.05f, 3};
constexpr Settings kMode3At110{500, 0.45f, 110.0f, 0.05f, 3};
constexpr Settings kMode4{500, 0.45f, 100.0f, 0.05f, 4};
// The precision mode's 4x: the band kept to 20 kHz at 44.1 kHz (0.4535 of the input rate) and
// stopped at the input's Nyquist frequency, 175 dB.
constexpr double kPrecisePass = 20000.0 / 44100.0;
constexpr Settings kPreciseMode3{
    500, static_cast<float>(0.5 * (kPrecisePass + 0.5)), 175.0f, static_cast<float>(0.5 - kPrecisePass), 3, true};

TFFT4_class make(const Settings& s, Logged* log = nullptr, int worker = 1) {
  return TFFT4_class(s.sinc_half, s.fcut, s.atten, s.twidth, s.mode, worker, log ? log->sink() : RunLog{}, s.precise);
}

double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

// Value after "key" in a log line.
double logged_value(const std::string& line, const std::string& key) {
  auto pos = line.find(key);
  EXPECT_NE(pos, std::string::npos) << key << " in '" << line << "'";
  if (pos == std::string::npos) return NAN;
  auto rest = line.substr(pos + key.size());
  return str_to_float(rest.substr(0, rest.find(' ')));
}

// ---- Filter design -------------------------------------------------------------------------

struct DesignCase {
  const char* name;
  Settings s;
  int m, l;
  double beta, wc0, gain, gain_tol;
};
void PrintTo(const DesignCase& c, std::ostream* os) { *os << c.name; }

class Fft4Design : public ::testing::TestWithParam<DesignCase> {};

TEST_P(Fft4Design, OrderWindowCutoffAndGain) {
  const auto& c = GetParam();
  Logged log;
  auto e = make(c.s, &log);
  ASSERT_TRUE(e.get_lpf_designed());
  EXPECT_EQ(e.get_com_order2(), c.m);
  EXPECT_EQ(e.get_com_order(), c.l);
  ASSERT_EQ(log.lines.size(), 4u);
  EXPECT_NEAR(logged_value(log.lines[1], " alfa0= "), c.beta, 5e-6);
  EXPECT_NEAR(logged_value(log.lines[1], " wc0= "), c.wc0, 1e-6);
  EXPECT_EQ(logged_value(log.lines[2], " com_order= "), c.l);
  EXPECT_EQ(logged_value(log.lines[2], " com_order2= "), c.m);
  EXPECT_NEAR(e.get_gain_hosei1(), c.gain, c.gain_tol);
  EXPECT_NEAR(logged_value(log.lines[3], " gain_hosei1= "), e.get_gain_hosei1(), 1e-12);

  // Linear phase: the taps are symmetric about the centre.
  const auto& h = e.get_lpf_coef();
  ASSERT_GE(h.size(), static_cast<std::size_t>(2 * c.m + 1));
  for (int i = 0; i <= 2 * c.m; ++i) ASSERT_EQ(h[i], h[2 * c.m - i]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Fft4Design,
    ::testing::Values(DesignCase{"mode3", kMode3, 129, 259, 10.06126, 2 * kPi * 0.45f, 1.0, 0.0},
                      DesignCase{"mode4", kMode4, 129, 259, 10.06126, 2 * kPi * 0.45f, 1.0, 0.0},
                      DesignCase{"mode3_110dB", kMode3At110, 143, 287, 11.16326, 2 * kPi * 0.45f, 1.0, 0.0},
                      DesignCase{"mode1", kMode1, 641, 1283, 10.06126, kPi / 4, 4.0, 1e-6},
                      DesignCase{"mode2", kMode2, 644, 1289, 10.06126, kPi / 4, 4.0, 1e-9},
                      // M = 30 rounds up to 32; the power-of-two length 65 loses its last (zero) tap.
                      DesignCase{"mode2_short", {500, 0.125f, 100.0f, 0.22f, 2}, 32, 64, 10.06126, kPi / 4, 4.0, 1e-9}),
    [](const auto& info) { return std::string(info.param.name); });

// Frequency response of the designed taps, evaluated directly.
double response(const std::vector<double>& h, int m, double w) {
  double acc = h[m];
  for (int n = 1; n <= m; ++n) acc += 2.0 * h[m + n] * std::cos(w * n);
  return acc;
}

TEST(Fft4Design, ShippedLowPassMeetsItsBands) {
  auto e = make(kMode3);
  const auto& h = e.get_lpf_coef();
  const int m = e.get_com_order2();
  // Pass band up to (0.45 - 0.025) of the rate, stop band from (0.45 + 0.025).
  for (double f = 0.0; f <= 0.425; f += 0.0025) ASSERT_NEAR(response(h, m, 2 * kPi * f), 1.0, 2e-5) << f;
  for (double f = 0.4751; f <= 0.5; f += 0.0005)
    ASSERT_LT(std::fabs(response(h, m, 2 * kPi * f)), std::pow(10.0, -95.0 / 20)) << f;
}

// The precise mode 3 filter at the output rate (four times the input's): every quarter-frame
// phase keeps the band to 0.4535 of the input rate within 2e-9 and stops everything from the
// input's Nyquist frequency on (its images) by 170 dB; its sizes follow from its length.
TEST(Fft4Design, PreciseMode3LowPassMeetsItsBands) {
  Logged log;
  auto e = make(kPreciseMode3, &log);
  ASSERT_TRUE(e.is_ready());
  const auto& h = e.get_lpf_coef();
  const int m = e.get_com_order2();
  EXPECT_EQ(m, 4 * 126);
  EXPECT_EQ(e.get_com_order(), 2 * m + 1);
  for (int i = 0; i <= 2 * m; ++i) ASSERT_EQ(h[i], h[2 * m - i]) << i;
  // f: a fraction of the input rate; the taps' gain at the output rate is 4.
  const auto gain = [&](double f) { return response(h, m, 2 * kPi * f / 4.0) / 4.0; };
  for (double f = 0.0; f <= kPrecisePass; f += kPrecisePass / 400) ASSERT_NEAR(gain(f), 1.0, 2e-9) << f;
  ASSERT_NEAR(gain(kPrecisePass), 1.0, 2e-9);
  for (double f = 0.5; f <= 2.0; f += 0.0005) ASSERT_LT(std::fabs(gain(f)), std::pow(10.0, -170.0 / 20)) << f;
  // Centre frame 126, four phases through the filter, blocks of 1024 points for 253 taps.
  EXPECT_EQ(e.get_nstep_default0(), 127);
  EXPECT_EQ(e.get_phase_start(), 0);
  EXPECT_EQ(e.get_phase_len(), 253);
  EXPECT_EQ(e.get_len0(), 1024);
  ASSERT_EQ(log.lines.size(), 4u);
  EXPECT_EQ(log.lines[2], " com_order= 1009 com_order2= 504");
}

TEST(Fft4Design, Mode2TapsOfPhaseZeroVanishExceptTheCentre) {
  auto e = make(kMode2);
  const auto& h = e.get_lpf_coef();
  const int m = e.get_com_order2();
  ASSERT_EQ(m % 4, 0);
  EXPECT_NEAR(h[m], 0.25, 1e-15);
  for (int d = 4; d <= m; d += 4) {
    EXPECT_NEAR(h[m + d], 0.0, 1e-16) << d;
    EXPECT_NEAR(h[m - d], 0.0, 1e-16) << d;
  }
  EXPECT_NEAR(e.get_gain_hosei1(), 4.0, 1e-13);
}

TEST(Fft4Design, LogsFourLinesToItsWorker) {
  Logged log;
  auto e = make(kMode3, &log, 2);
  const std::vector<std::string> expected = {
      " mode0= 3",
      " alfa0= 10.06126 wc0= " + float_to_str(kTwoPi * static_cast<double>(0.45f)),
      " com_order= 259 com_order2= 129",
      " gain_hosei1= 1",
  };
  EXPECT_EQ(log.lines, expected);
  EXPECT_EQ(log.lines[1], " alfa0= 10.06126 wc0= 2.82743331332941");
  EXPECT_EQ(log.workers, std::vector<int>(4, 2));

  Logged none;
  auto e0 = make(kMode0, &none);
  EXPECT_TRUE(none.lines.empty());  // mode 0 designs nothing
  EXPECT_FALSE(e0.get_lpf_designed());
}

// ---- Block processor: sizes ------------------------------------------------------------------

struct SizeCase {
  const char* name;
  Settings s;
  int len0, nstep, n_phase, phase_start, phase_len;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class Fft4Sizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Fft4Sizes, BlockLengthDelayAndPhases) {
  const auto& c = GetParam();
  auto e = make(c.s);
  ASSERT_TRUE(e.is_ready());
  EXPECT_EQ(e.get_len0(), c.len0);
  EXPECT_EQ(e.get_len0_half(), c.len0 / 2);
  EXPECT_EQ(e.get_hop(), c.len0 / 2);  // half old, half new input
  EXPECT_EQ(e.get_nstep_default0(), c.nstep);
  EXPECT_EQ(e.get_n_phase(), c.n_phase);
  EXPECT_EQ(e.get_phase_start(), c.phase_start);
  if (c.phase_len) {
    EXPECT_EQ(e.get_phase_len(), c.phase_len);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, Fft4Sizes,
                         ::testing::Values(SizeCase{"mode0", kMode0, 2048, 500, 4, 1, 0},
                                           SizeCase{"mode1", kMode1, 1024, 1, 4, 0, 321},
                                           SizeCase{"mode2", kMode2, 1024, 162, 4, 1, 323},
                                           SizeCase{"mode3", kMode3, 4096, 629, 4, 0, 0},
                                           SizeCase{"mode3_110dB", kMode3At110, 4096, 643, 4, 0, 0},
                                           SizeCase{"mode4", kMode4, 1024, 130, 1, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The precise low-pass's taps reach a quarter of its 1024-point block: a block takes 768 new
// frames and keeps three quarters of its results (that they are the convolution's, the
// convolution tests say).
TEST(Fft4Sizes, PreciseMode3TakesThreeQuartersOfABlock) {
  auto e = make(kPreciseMode3);
  ASSERT_TRUE(e.is_ready());
  EXPECT_EQ(e.get_len0(), 1024);
  EXPECT_EQ(e.get_hop(), 768);
  EXPECT_LE(e.get_nstep_default0() - 1, 256);
}

TEST(Fft4Sizes, UnusableSettingsRefuseBlocks) {
  // Mended: a cut-off of 0 (no gain to correct) and a beta whose I0 overflows (millions of dB)
  // gave NaN filters.
  for (const Settings& s : {Settings{0, 0.45f, 100.0f, 0.05f, 3}, Settings{500, 0.45f, 100.0f, 0.05f, 7},
                            Settings{500, 0.125f, 100.0f, 0.0f, 1}, Settings{500, 0.0f, 100.0f, 0.01f, 1},
                            Settings{500, 0.125f, 3e6f, 0.06f, 1}, Settings{500, 0.0f, 175.0f, 0.05f, 3, true},
                            Settings{500, 0.47f, 175.0f, 0.0f, 3, true}}) {
    SCOPED_TRACE(s.mode);
    auto e = make(s);
    EXPECT_FALSE(e.is_ready());
    EXPECT_EQ(e.get_len0_half(), 0);
    std::vector<double> in(16, 1.0), out(16, 7.0);
    EXPECT_EQ(e.f_fft_overlap_add(in.data(), out.data(), 2, -1), -1);
    EXPECT_EQ(out, std::vector<double>(16, 7.0));
  }
  // Settings below Kaiser's range still give a (one-tap-per-side) filter rather than a crash.
  auto tiny = make(Settings{500, 0.125f, 4.0f, 0.01f, 1});
  EXPECT_TRUE(tiny.is_ready());
  EXPECT_EQ(tiny.get_com_order2(), 1);
}

// ---- Block processor: signals ----------------------------------------------------------------

// Runs `blocks` blocks over `x` (interleaved, zero-padded as needed) and returns the output.
std::vector<double> run(TFFT4_class& e, const std::vector<double>& x, int nch, int blocks) {
  const int half = e.get_hop();
  const int pre = e.get_nstep_default0() - 1;
  const int frames_in = pre + blocks * half;
  std::vector<double> in(static_cast<std::size_t>(frames_in) * nch, 0.0);
  std::copy(x.begin(), x.begin() + std::min(x.size(), in.size()), in.begin());
  const int out_frames = e.get_n_phase() * half;
  std::vector<double> out(static_cast<std::size_t>(blocks) * out_frames * nch, NAN);
  const double* p = in.data();
  for (int b = 0; b < blocks; ++b) {
    EXPECT_EQ(e.f_fft_overlap_add(p, out.data() + static_cast<std::size_t>(b) * out_frames * nch, nch, b == 0 ? -1 : 1),
              0);
    p += static_cast<std::size_t>((b == 0 ? pre : 0) + half) * nch;
  }
  return out;
}

std::vector<double> random_signal(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& s : v) s = dist(gen);
  return v;
}

TEST(Fft4Block, Mode0ImpulseGivesTheSincAtEachPhase) {
  auto e = make(kMode0);
  const int half = e.get_hop();
  std::vector<double> x(1, 1.0);
  auto y = run(e, x, 1, 2);
  for (int m = 0; m < 2 * half; ++m) {
    ASSERT_EQ(y[4 * m], m == 0 ? 1.0 : 0.0) << m;  // phase 0 is the input itself
    for (int p = 1; p < 4; ++p) {
      const double want = m < 500 ? sinc(m + p / 4.0) : 0.0;
      ASSERT_NEAR(y[4 * m + p], want, 1e-13) << m << " phase " << p;
    }
  }
}

// Independent oracle: each output phase is a direct convolution of the input with that phase's
// filter, advanced by the filter's centre delay.
struct Oracle {
  std::vector<std::vector<double>> h;  // per phase
  int delay;                           // input frames
};

Oracle oracle_for(const TFFT4_class& e, int mode, int sinc_half) {
  const auto& lpf = e.get_lpf_coef();
  const int l = e.get_com_order(), m = e.get_com_order2();
  const int c = sinc_half - 1;
  Oracle o;
  o.h.resize(e.get_n_phase());
  for (int p = 0; p < e.get_n_phase(); ++p) {
    auto& h = o.h[p];
    if (e.is_precise() && mode == 3) {  // the output rate's filter, split by output phase
      for (int t = p; t < l; t += 4) h.push_back(lpf[t]);
      continue;
    }
    switch (mode) {
      case 0:
      case 3: {
        std::vector<double> k(2 * c + 1);
        for (int j = -c; j <= c; ++j) k[c + j] = sinc(j + p / 4.0);
        if (mode == 0) {
          h = k;
        } else {
          h.assign(k.size() + l - 1, 0.0);
          for (std::size_t a = 0; a < k.size(); ++a)
            for (int b = 0; b < l; ++b) h[a + b] += k[a] * lpf[b];
        }
        break;
      }
      case 4: h.assign(lpf.begin(), lpf.begin() + l); break;
      default:  // zero insertion then the FIR at the output rate, split by output phase
        for (int t = p; t < l; t += 4) h.push_back(lpf[t] * e.get_gain_hosei1());
        break;
    }
  }
  o.delay = mode == 0 ? c : mode == 3 ? (e.is_precise() ? m / 4 : c + m) : mode == 4 ? m : mode == 2 ? m / 4 : 0;
  return o;
}

class Fft4Convolution : public ::testing::TestWithParam<Settings> {};

TEST_P(Fft4Convolution, StereoBlocksMatchDirectConvolution) {
  const Settings s = GetParam();
  auto e = make(s);
  ASSERT_TRUE(e.is_ready());
  const int half = e.get_hop();
  const int frames = half * 2 + half / 3;  // ends inside a block
  const int blocks = (frames + e.get_nstep_default0() - 1) / half + 2;
  const auto x = random_signal(2 * static_cast<std::size_t>(frames), 42);
  const auto y = run(e, x, 2, blocks);
  const Oracle o = oracle_for(e, s.mode, s.sinc_half);
  ASSERT_EQ(o.h.size(), static_cast<std::size_t>(e.get_n_phase()));
  EXPECT_EQ(o.delay, s.mode == 1 ? 0 : e.get_nstep_default0() - 1);
  const int np = e.get_n_phase();
  double worst = 0.0;
  for (int m = 0; m < blocks * half; ++m)
    for (int p = 0; p < np; ++p)
      for (int ch = 0; ch < 2; ++ch) {
        double want = 0.0;
        const auto& h = o.h[p];
        for (std::size_t n = 0; n < h.size(); ++n) {
          const long t = m + o.delay - static_cast<long>(n);
          if (t >= 0 && t < frames) want += h[n] * x[2 * t + ch];
        }
        worst = std::max(worst, std::fabs(y[2 * (static_cast<std::size_t>(m) * np + p) + ch] - want));
      }
  EXPECT_LT(worst, 1e-11);
}

INSTANTIATE_TEST_SUITE_P(Modes, Fft4Convolution,
                         ::testing::Values(kMode3, kMode4, kMode1, kMode2, kMode0, kPreciseMode3,
                                           Settings{1, 0.45f, 100.0f, 0.05f, 0},   // len0 2
                                           Settings{500, 0.125f, 16.0f, 0.5f, 1},  // len0 4
                                           Settings{2, 0.45f, 100.0f, 0.05f, 0}, Settings{3, 0.45f, 100.0f, 0.05f, 0},
                                           Settings{40, 0.45f, 100.0f, 0.05f, 0},
                                           Settings{100, 0.45f, 100.0f, 0.05f, 3}),
                         [](const auto& info) {
                           return "mode" + std::to_string(info.param.mode) + "_sinc" +
                                  std::to_string(info.param.sinc_half) + "_" +
                                  std::to_string(static_cast<int>(info.param.atten)) +
                                  (info.param.precise ? "_precise" : "");
                         });

TEST(Fft4Block, StereoChannelsDoNotLeakIntoEachOther) {
  auto stereo = make(kMode3);
  auto mono = make(kMode3);
  const int half = stereo.get_hop();
  const int frames = 3 * half;
  const auto left = random_signal(frames, 1);
  auto right = random_signal(frames, 2);
  for (auto& v : right) v *= 30000.0;  // a loud neighbour must not show in the quiet channel
  std::vector<double> both(2 * frames);
  for (int i = 0; i < frames; ++i) {
    both[2 * i] = left[i];
    both[2 * i + 1] = right[i];
  }
  const auto y = run(stereo, both, 2, 3);
  const auto yl = run(mono, left, 1, 3);
  auto mono2 = make(kMode3);
  const auto yr = run(mono2, right, 1, 3);
  for (std::size_t i = 0; i < yl.size(); ++i) {
    ASSERT_NEAR(y[2 * i], yl[i], 1e-9) << i;
    ASSERT_NEAR(y[2 * i + 1], yr[i], 1e-9 * 30000.0) << i;
  }
}

TEST(Fft4Block, Mode1ConstantInputSettlesNearOne) {
  auto e = make(kMode1);
  const int half = e.get_hop();
  const std::vector<double> x(4 * half, 1.0);
  const auto y = run(e, x, 1, 3);
  // The filter spans phase_len input frames; after that every phase sees the whole filter.
  for (int m = e.get_phase_len(); m < 3 * half; ++m)
    for (int p = 0; p < 4; ++p) ASSERT_NEAR(y[4 * m + p], 1.0, 1e-5) << m << " phase " << p;
}

TEST(Fft4Block, NewStreamForgetsThePreviousOne) {
  auto e = make(kMode3);
  const int half = e.get_hop();
  const auto noise = random_signal(3 * half, 9);
  run(e, noise, 1, 2);
  const auto x = random_signal(3 * half, 10);
  const auto again = run(e, x, 1, 2);
  auto fresh = make(kMode3);
  EXPECT_EQ(again, run(fresh, x, 1, 2));
}

// Precise kernels: mode 0 tapers its sinc kernels, with the same sizes and delay and phase 0
// untouched (an impulse still comes out at its own frame, and is copied exactly); modes 1, 2 and
// 4 are the classic engines, output for output. (Mode 3 has a filter of its own, above.)
TEST(Fft4Block, PreciseTapersOnlyTheSincKernels) {
  const auto x = random_signal(4 * 2048, 11);
  for (const Settings& s : {kMode0, kMode1, kMode2, kMode4}) {
    SCOPED_TRACE(s.mode);
    auto classic = make(s);
    TFFT4_class precise(s.sinc_half, s.fcut, s.atten, s.twidth, s.mode, 1, RunLog{}, true);
    ASSERT_TRUE(precise.is_ready());
    EXPECT_TRUE(precise.is_precise());
    EXPECT_EQ(precise.get_len0(), classic.get_len0());
    EXPECT_EQ(precise.get_nstep_default0(), classic.get_nstep_default0());
    const auto a = run(classic, x, 1, 3);
    const auto b = run(precise, x, 1, 3);
    if (s.mode != 0) {
      EXPECT_EQ(a, b);
      continue;
    }
    // The taper only weakens the far taps: the outputs differ, but little.
    double diff = 0.0, phase0 = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      diff = std::max(diff, std::abs(a[i] - b[i]));
      if (i % 4 == 0) phase0 = std::max(phase0, std::abs(a[i] - b[i]));
    }
    EXPECT_GT(diff, 1e-6);
    EXPECT_LT(diff, 0.05);
    EXPECT_LT(phase0, 1e-12);
    std::vector<double> impulse(1, 1.0);
    TFFT4_class fresh(s.sinc_half, s.fcut, s.atten, s.twidth, s.mode, 1, RunLog{}, true);
    const auto y = run(fresh, impulse, 1, 2);
    std::size_t peak = 0;
    for (std::size_t i = 0; i < y.size(); ++i)
      if (std::abs(y[i]) > std::abs(y[peak])) peak = i;
    EXPECT_EQ(peak, 0U);
  }
}

// A stream cut into calls of different block counts, on 1, 3 and 8 threads, gives the output of
// one block per call on one thread, bit for bit: every block is filtered with the same
// arithmetic wherever it runs, and the call's first block continues from the previous call.
// Each block's done call comes once, with the block's output complete; handed over from the
// thread's own buffer instead, each block comes once with the same frames.
TEST(Fft4Block, ThreadsAndCallSizesGiveTheSameBits) {
  constexpr int kBlocks = 19;
  for (const Settings& s :
       {kMode0, kMode1, kMode2, kMode3, kMode4, kPreciseMode3, Settings{1, 0.45f, 100.0f, 0.05f, 0}}) {
    for (const int nch : {1, 2}) {
      SCOPED_TRACE(testing::PrintToString(s) + ", channels " + std::to_string(nch));
      auto plain = make(s);
      const int half = plain.get_hop();
      const int pre = plain.get_nstep_default0() - 1;
      const auto x = random_signal(static_cast<std::size_t>(pre + kBlocks * half) * nch, 5);
      const std::vector<double> want = run(plain, x, nch, kBlocks);
      for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        WorkerPool pool(threads);
        auto e = make(s);
        e.set_pool(&pool);
        std::vector<double> got(want.size(), NAN);
        const std::size_t out_block = static_cast<std::size_t>(e.get_n_phase()) * half * nch;
        // What each block's done call found in its output: the whole block, once.
        std::vector<double> seen(want.size(), NAN);
        std::vector<int> calls(kBlocks, 0);
        const double* in = x.data();
        int done = 0;
        for (const int blocks : {5, 1, 8, 2, 3}) {  // 19 in all
          double* out = got.data() + out_block * done;
          const TFFT4_class::BlockDone copy = [&, out, done](int b) {
            ++calls[done + b];
            std::copy(out + out_block * b, out + out_block * (b + 1), seen.begin() + out_block * (done + b));
          };
          ASSERT_EQ(e.f_fft_overlap_add(in, out, nch, done == 0 ? -1 : 1, blocks, &copy), 0);
          in += static_cast<std::size_t>((done == 0 ? pre : 0) + blocks * half) * nch;
          done += blocks;
        }
        ASSERT_EQ(done, kBlocks);
        EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(seen.data(), want.data(), want.size() * sizeof(double)), 0);
        EXPECT_EQ(calls, std::vector<int>(kBlocks, 1));

        // The form that hands each block over from the filtering thread's own buffer: the same
        // frames, each block once.
        auto h = make(s);
        h.set_pool(&pool);
        std::vector<double> handed(want.size(), NAN);
        std::vector<int> takes(kBlocks, 0);
        in = x.data();
        done = 0;
        for (const int blocks : {5, 1, 8, 2, 3}) {
          const TFFT4_class::BlockOut take = [&, done](int b, const double* frames) {
            ++takes[done + b];
            std::copy(frames, frames + out_block, handed.begin() + out_block * (done + b));
          };
          ASSERT_EQ(h.f_fft_overlap_add(in, nch, done == 0 ? -1 : 1, blocks, take), 0);
          in += static_cast<std::size_t>((done == 0 ? pre : 0) + blocks * half) * nch;
          done += blocks;
        }
        EXPECT_EQ(std::memcmp(handed.data(), want.data(), want.size() * sizeof(double)), 0);
        EXPECT_EQ(takes, std::vector<int>(kBlocks, 1));
      }
    }
  }
}

// The block arithmetic written out plainly: radix-2 transforms on complex points, the product
// with a phase filter and the second half of the inverse. The engine's fused, cache-blocked
// vector passes must give these values exactly, for every transform length they take apart
// differently (the plain loops below 16 points, odd and even stage counts, pieces of the array).
struct PlainOla {
  int n;
  std::vector<double> wr, wi;  // exp(-2 pi i t / n)
  explicit PlainOla(int len) : n(len), wr(len), wi(len) {
    for (int t = 0; t < n; ++t) {
      const double angle = t * kTwoPi / n;
      wr[t] = std::cos(angle);
      wi[t] = -std::sin(angle);
    }
  }
  void forward(std::vector<double>& re, std::vector<double>& im) const {
    for (int span = n / 2; span >= 1; span /= 2)
      for (int base = 0; base < n; base += 2 * span)
        for (int k = 0; k < span; ++k) {
          const int a = base + k, b = a + span, t = k * (n / (2 * span));
          const double dr = re[a] - re[b], di = im[a] - im[b];
          re[a] += re[b];
          im[a] += im[b];
          re[b] = dr * wr[t] - di * wi[t];
          im[b] = dr * wi[t] + di * wr[t];
        }
  }
  void inverse(std::vector<double>& re, std::vector<double>& im) const {
    for (int span = 1; span < n; span *= 2)
      for (int base = 0; base < n; base += 2 * span)
        for (int m = 0; m < span; ++m) {
          const int a = base + m, b = a + span, t = m * (n / (2 * span));
          const double ur = re[b] * wr[t] + im[b] * wi[t];
          const double ui = im[b] * wr[t] - re[b] * wi[t];
          re[b] = re[a] - ur;
          im[b] = im[a] - ui;
          re[a] += ur;
          im[a] += ui;
        }
  }
};

TEST(Fft4Block, TransformsGiveThePlainRadix2ValuesExactly) {
  constexpr int kBlocks = 3;
  std::vector<int> lengths;
  // Mode 1 (four phases, no pre-load) at widths giving blocks of 8 to 4096 points.
  for (const float width : {1.0f, 0.5f, 0.32f, 0.2f, 0.1f, 0.02f, 0.002f}) {
    const Settings s{500, 0.125f, 100.0f, width, 1};
    auto e = make(s);
    const int n = e.get_len0(), half = n / 2;
    ASSERT_EQ(e.get_nstep_default0(), 1);
    lengths.push_back(n);
    const PlainOla plain(n);
    // The phase filters' spectra, from the designed taps as the engine splits and scales them.
    const double scale = e.get_gain_hosei1() * (1.0 / n);
    std::vector<double> hr[4], hi[4];
    for (int p = 0; p < 4; ++p) {
      hr[p].assign(n, 0.0);
      hi[p].assign(n, 0.0);
      for (int k = 0; k < e.get_phase_len(); ++k)
        if (4 * k + p < e.get_com_order()) hr[p][k] = e.get_lpf_coef()[4 * k + p] * scale;
      plain.forward(hr[p], hi[p]);
    }
    for (const int nch : {1, 2}) {
      SCOPED_TRACE("points " + std::to_string(n) + ", channels " + std::to_string(nch));
      const auto x = random_signal(static_cast<std::size_t>(kBlocks * half) * nch, 11);
      std::vector<double> got(static_cast<std::size_t>(kBlocks) * 4 * half * nch, NAN);
      ASSERT_EQ(e.f_fft_overlap_add(x.data(), got.data(), nch, -1, kBlocks), 0);
      // Block b transforms input frames (b - 1) * half .. (b + 1) * half, silence before 0.
      for (int b = 0; b < kBlocks; ++b) {
        std::vector<double> re(n, 0.0), im(n, 0.0);
        for (int j = 0; j < n; ++j) {
          const int f = (b - 1) * half + j;
          if (f < 0) continue;
          re[j] = x[static_cast<std::size_t>(f) * nch];
          if (nch == 2) im[j] = x[static_cast<std::size_t>(f) * 2 + 1];
        }
        plain.forward(re, im);
        for (int p = 0; p < 4; ++p) {
          std::vector<double> yr(n), yi(n);
          for (int j = 0; j < n; ++j) {
            yr[j] = re[j] * hr[p][j] - im[j] * hi[p][j];
            yi[j] = re[j] * hi[p][j] + im[j] * hr[p][j];
          }
          plain.inverse(yr, yi);
          for (int m = 0; m < half; ++m) {
            const std::size_t at = (static_cast<std::size_t>(b * half + m) * 4 + p) * nch;
            ASSERT_EQ(got[at], yr[half + m]) << "block " << b << ", phase " << p << ", frame " << m;
            if (nch == 2) {
              ASSERT_EQ(got[at + 1], yi[half + m]) << "block " << b << ", phase " << p << ", frame " << m;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(lengths, (std::vector<int>{8, 16, 32, 64, 128, 512, 4096}));
}

TEST(Fft4Block, NoBlocksIsRefused) {
  auto e = make(kMode3);
  std::vector<double> in(16, 1.0), out(16, 7.0);
  EXPECT_EQ(e.f_fft_overlap_add(in.data(), out.data(), 2, -1, 0), -2);
  EXPECT_EQ(out, std::vector<double>(16, 7.0));
}

}  // namespace
}  // namespace tavo
