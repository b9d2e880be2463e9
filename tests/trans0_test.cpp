// The sinc-interpolation pass, end to end on small files, against a direct-form oracle: the
// low-pass as a plain convolution over the whole input, then every output frame as a plain sinc
// sum with std::sin per weight. The pass streams in reads and the converter carries frames over,
// so agreement checks those mechanics; the analytic sine checks the result itself, and the
// precision mode is held to its goals on exactly rounded tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dsp/MinPhaseTables.h"
#include "dsp/TCDFT_HIBERT.h"
#include "dsp/TWINDOWS_class.h"
#include "job/CFILTER.h"
#include "platform/File.h"
#include "platform/UiTaskQueue.h"
#include "support/FakeWindow.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

using namespace tavo;
using namespace tavo::test;
using Lines = std::vector<std::string>;

namespace {

constexpr double kPi = 3.141592653589793;

long long zero_clock() { return 0; }

// ---------------------------------------------------------------- signals

// Music-like: a few partials and a little noise, different per channel, well below full scale.
std::vector<std::vector<double>> make_signal(int frames, int channels, double amplitude, std::uint32_t seed) {
  std::vector<std::vector<double>> ch(static_cast<std::size_t>(channels), std::vector<double>(frames));
  std::uint32_t r = seed;
  for (int c = 0; c < channels; ++c)
    for (int k = 0; k < frames; ++k) {
      r = r * 1664525U + 1013904223U;
      const double noise = (static_cast<double>(r >> 8) / 16777216.0 - 0.5) * 0.1;
      const double t = k + 1.0;
      ch[c][k] = amplitude * (0.5 * std::sin(t * (0.031 + 0.007 * c)) + 0.3 * std::sin(t * 0.2113 + c) +
                              0.15 * std::sin(t * 1.17) + noise);
    }
  return ch;
}

// Rounded to the input's integer samples (16-bit, or 24-bit in units of 1/256 step).
std::vector<std::uint8_t> encode_input(std::vector<std::vector<double>>& ch, int bits) {
  std::vector<int> s;
  for (std::size_t k = 0; k < ch[0].size(); ++k)
    for (auto& c : ch) {
      const int v = static_cast<int>(std::lround(bits == 24 ? c[k] * 256 : c[k]));
      c[k] = bits == 24 ? v / 256.0 : v;
      s.push_back(v);
    }
  return bits == 24 ? pcm24(s) : pcm16(s);
}

// Output samples as integers of their own width.
std::vector<long long> decode_output(const WavInfo& w) {
  std::vector<long long> out;
  const int bytes = w.bits / 8;
  for (std::size_t i = 0; i + bytes <= w.data.size(); i += static_cast<std::size_t>(bytes)) {
    std::uint32_t u = 0;
    for (int b = 0; b < bytes; ++b) u |= std::uint32_t{w.data[i + b]} << (8 * b);
    long long v = u;
    if (u & (1U << (8 * bytes - 1))) v -= 1LL << (8 * bytes);
    out.push_back(v);
  }
  return out;
}

// ---------------------------------------------------------------- oracle

// y[j] = sum_p taps[p] x[j + half - p], zero outside the input: the delay taken out.
std::vector<double> convolve(const std::vector<double>& x, const std::vector<double>& taps) {
  if (taps.empty()) return x;
  const long long n = static_cast<long long>(x.size());
  const long long half = static_cast<long long>(taps.size()) / 2;
  std::vector<double> y(x.size(), 0.0);
  for (long long j = 0; j < n; ++j) {
    double s = 0;
    for (long long p = 0; p < static_cast<long long>(taps.size()); ++p) {
      const long long i = j + half - p;
      if (i >= 0 && i < n) s += taps[static_cast<std::size_t>(p)] * x[static_cast<std::size_t>(i)];
    }
    y[static_cast<std::size_t>(j)] = s;
  }
  return y;
}

struct SincRule {
  long long freq, freq2;
  int nstep0;
  int table_ratio = 0;     ///< 2 or 4: fixed weights at the fractional offsets
  int sin_table_size = 0;  ///< > 0: weights rounded to the nearest entry of that table
};

double sinc_weight(double x, const SincRule& r) {  // x = (t - i) pi
  if (r.sin_table_size == 0) return x == 0 ? 1.0 : std::sin(x) / x;
  const double step = kPi / r.sin_table_size;
  const auto b = static_cast<long long>(std::fabs(x) / step + 0.5);
  if (b == 0) return 1.0;
  const double v = std::sin(static_cast<double>(b % r.sin_table_size) * step) / (b * step);
  return (b / r.sin_table_size) % 2 ? -v : v;
}

// The frames a stream of n frames gives: round(n freq2 / freq), halves up.
long long frames_out(long long n, const SincRule& r) { return (2 * n * r.freq2 + r.freq) / (2 * r.freq); }

double oracle_frame(const std::vector<double>& y, long long v, const SincRule& r) {
  const long long n = static_cast<long long>(y.size());
  const long long m = v * r.freq / r.freq2;
  auto at = [&](long long i) { return i >= 0 && i < n ? y[static_cast<std::size_t>(i)] : 0.0; };
  if (r.table_ratio) {
    const long long phase = v % r.table_ratio;
    if (phase == 0) return at(m);
    const double f = static_cast<double>(phase) / r.table_ratio;
    double s = 0;
    for (long long i = m - r.nstep0 + 1; i <= m + r.nstep0 - 1; ++i) {
      const double a = (f - static_cast<double>(i - m)) * kPi;
      s += std::sin(a) / a * at(i);
    }
    return s;
  }
  const double t = static_cast<double>(v) * (static_cast<double>(r.freq) / static_cast<double>(r.freq2));
  const bool exact = (v * r.freq) % r.freq2 == 0;
  double s = exact ? at(m) : 0.0;
  for (long long i = m - r.nstep0 + (exact ? 0 : 1); i <= m + r.nstep0; ++i)
    if (!(exact && i == m)) s += sinc_weight((t - static_cast<double>(i)) * kPi, r) * at(i);
  return s;
}

// ---------------------------------------------------------------- fixture

// A job with what the setup step leaves for the sinc pass: the settings read from the window,
// the gain, the sine table and, for the ratios 2 and 4, the fractional-sinc tables.
struct PassRun {
  UiTaskQueue ui;
  FakeWindow win{ui};
  CFILTER job{ui, win};
  TempDir dir;
  std::string in = dir.file("in.wav");
  std::string out = dir.file("out.wav");

  PassRun() {
    job.clock_seconds = &zero_clock;
    win.checks["CheckBox16"] = false;
    win.texts["Edit1"] = in;
    win.texts["Edit2"] = out;
  }

  void prepare(int freq, int freq2, int bits) {
    job.freq2 = freq2;
    job.freq = freq;
    job.nbit = static_cast<std::int16_t>(bits);
    job.gain = std::pow(10.0, 0.05 * std::stod(win.texts["Edit17"]));
    job.read_settings();
    job.atten_db = static_cast<float>(std::stod(win.texts["Edit5"]));
    job.trans_width = static_cast<float>(1.0 - std::stod(win.texts["Edit6"]));
    job.sinc_range = std::stoi(win.texts["Edit7"]);
    job.use_sin_table = win.checks["CheckBox5"];
    job.sin_table_size = std::stoi(win.texts["Edit9"]);
    if (job.use_sin_table) {
      job.sin_table.assign(static_cast<std::size_t>(job.sin_table_size) + 2, 0.0);
      job.sin_step = kPi / job.sin_table_size;
      for (int i = 0; i <= job.sin_table_size; ++i) job.sin_table[i] = std::sin(i * job.sin_step);
    }
    job.ratio = 2 * freq == freq2 ? 2 : 4 * freq == freq2 ? 4 : 0;
    if (job.ratio > 0) {
      const int n = job.sinc_range;
      const double s = std::sin(kPi / 4);
      for (auto* t : {&job.sinc_tab_q1, &job.sinc_tab_q2, &job.sinc_tab_q3}) t->assign(2 * n + 2, 0.0);
      for (int i = 0; i < n; ++i) {
        const double sg = i % 2 ? -1.0 : 1.0;
        job.sinc_tab_q1[i] = sg * s / (kPi / 4 - i * kPi);
        job.sinc_tab_q1[n + i] = sg * s / (i * kPi + kPi / 4);
        job.sinc_tab_q3[i] = sg * s / (3 * kPi / 4 - i * kPi);
        job.sinc_tab_q3[n + i] = sg * s / (i * kPi + 3 * kPi / 4);
        job.sinc_tab_q2[i] = sg / (kPi / 2 - i * kPi);
        job.sinc_tab_q2[n + i] = sg / (i * kPi + kPi / 2);
      }
      job.sinc_tab_owned = true;
    }
  }

  bool convert(const WavLayout& layout, int freq2) {
    write_wav(in, layout);
    prepare(static_cast<int>(layout.rate), freq2, layout.bits);
    return job.trans0(0);
  }

  const Lines& log() { return win.log_of(1); }
  bool logged(const std::string& line) { return std::count(log().begin(), log().end(), line) > 0; }
};

// The taps the pass should apply for the window's settings, from the filter tools themselves.
std::vector<double> expected_taps(PassRun& r, int freq, int freq2) {
  if (r.win.checks["CheckBox2"]) return {};
  if (r.win.checks["CheckBox13"] && r.win.checks["CheckBox14"]) {
    if (r.win.checks["CheckBox11"]) return {minphase_taps_110db.begin(), minphase_taps_110db.end()};
    return {minphase_taps_100db.begin(), minphase_taps_100db.end()};
  }
  const float cutoff = freq2 < freq ? static_cast<float>(static_cast<double>(freq2) / freq) : 1.0F;
  TWINDOWS_class design;
  design.design_lpf(static_cast<float>(std::stod(r.win.texts["Edit5"])),
                    static_cast<float>(1.0 - std::stod(r.win.texts["Edit6"])), cutoff);
  std::vector<double> taps(design.taps().begin(), design.taps().end());
  if (r.win.checks["CheckBox13"]) {
    TCDFT_HIBERT h;
    EXPECT_TRUE(h.min_phase(freq, taps));
    EXPECT_TRUE(h.copy_result(taps));
  }
  return taps;
}

// ---------------------------------------------------------------- conversions against the oracle

struct Case {
  const char* name;
  int freq, freq2, channels, bits, frames;
  std::vector<std::pair<const char*, bool>> checks;  ///< window check boxes to set
  std::vector<std::pair<const char*, const char*>> texts;
  long long frames_expected = -1;     ///< where a count is known in closed form
  std::uint32_t data_size_field = 0;  ///< > 0: the header promises more than the file holds
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Trans0Oracle : public ::testing::TestWithParam<Case> {};

TEST_P(Trans0Oracle, MatchesDirectFilterAndSincSum) {
  const Case& c = GetParam();
  PassRun r;
  for (auto [box, on] : c.checks) r.win.checks[box] = on;
  for (auto [box, text] : c.texts) r.win.texts[box] = text;

  auto ch = make_signal(c.frames, c.channels, 9000.0, 7);
  WavLayout layout;
  layout.rate = static_cast<std::uint32_t>(c.freq);
  layout.channels = static_cast<std::uint16_t>(c.channels);
  layout.bits = static_cast<std::uint16_t>(c.bits);
  layout.data = encode_input(ch, c.bits);
  if (c.data_size_field) layout.data_size_field = c.data_size_field;
  ASSERT_TRUE(r.convert(layout, c.freq2));

  const bool mono = r.win.checks["CheckBox1"] || c.channels == 1;
  if (mono && c.channels == 2)
    for (int k = 0; k < c.frames; ++k) ch[0][k] = (ch[0][k] + ch[1][k]) * 0.5;
  const int out_ch = mono ? 1 : c.channels;
  const int out_bytes = r.win.checks["CheckBox11"] ? 3 : r.win.checks["CheckBox15"] ? 4 : 2;
  const double scale = out_bytes == 2 ? 1.0 : out_bytes == 3 ? 256.0 : 65536.0;

  const std::vector<double> taps = expected_taps(r, c.freq, c.freq2);
  SincRule rule{c.freq, c.freq2, c.freq == c.freq2 && r.win.checks["CheckBox3"] ? 1 : std::stoi(r.win.texts["Edit7"])};
  if (c.freq2 == 2 * c.freq || c.freq2 == 4 * c.freq) rule.table_ratio = c.freq2 / c.freq;
  if (r.win.checks["CheckBox5"]) rule.sin_table_size = std::stoi(r.win.texts["Edit9"]);

  std::vector<std::vector<double>> y;
  for (int k = 0; k < out_ch; ++k) y.push_back(convolve(ch[k], taps));
  const long long n_out = frames_out(c.frames, rule);
  if (c.frames_expected >= 0) {
    EXPECT_EQ(n_out, c.frames_expected) << "oracle's own count";
  }

  const WavInfo w = read_wav(r.out);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.rate, static_cast<std::uint32_t>(c.freq2));
  EXPECT_EQ(w.channels, out_ch);
  EXPECT_EQ(w.bits, 8 * out_bytes);
  EXPECT_EQ(w.data_size, w.data.size());
  const std::vector<long long> got = decode_output(w);
  ASSERT_EQ(static_cast<long long>(got.size()), n_out * out_ch);
  EXPECT_EQ(r.job.report.frames_out, n_out);
  EXPECT_EQ(r.job.report.out_rate, c.freq2);
  EXPECT_EQ(r.job.report.out_channels, out_ch);
  EXPECT_EQ(r.job.report.out_bits, 8 * out_bytes);
  EXPECT_TRUE(r.logged("v1=" + std::to_string(n_out) + " n_count0=" + std::to_string(c.frames)));
  EXPECT_TRUE(r.logged("data=" + std::to_string(2 * n_out * out_ch)));

  // Every frame of short outputs; otherwise the start, a sample through the middle and the end
  // (where the last block and the end phase meet).
  int bad = 0;
  double peak = 0;
  for (long long v = 0; v < n_out; ++v) {
    if (n_out > 3000 && v > 600 && v < n_out - 1200 && v % 37 != 0) continue;
    for (int k = 0; k < out_ch; ++k) {
      const double want = oracle_frame(y[k], v, rule) * scale;
      const long long have = got[static_cast<std::size_t>(v * out_ch + k)];
      peak = std::max(peak, std::fabs(want));
      if (std::fabs(static_cast<double>(have) - want) > 1.01 && bad++ < 5)
        ADD_FAILURE() << "frame " << v << " channel " << k << ": " << have << " vs " << want;
    }
  }
  EXPECT_GT(peak, 1000.0 * scale) << "the oracle itself is silent";
}

const Case kCases[] = {
    // 100 frames, less than the filter's half length: the carried frames land above their source.
    {"Hundred44to48", 44100, 48000, 2, 16, 100, {}, {}, 109},
    // Equal rates, sum skipped: one block's worth beyond the cap used to be dropped (32776).
    {"EqualSkipTwoBlocks", 44100, 44100, 2, 16, 32897, {}, {}, 32897},
    {"EqualFullSumMono", 44100, 44100, 1, 16, 40000, {{"CheckBox3", false}}, {}, 40000},
    // The header promises more data than the file holds: the short read is the last block.
    {"ShortReadEqual", 44100, 44100, 2, 16, 40000, {}, {}, 40000, 400000},
    // A size field past what 4 GiB of output could hold: the file's real length decides.
    {"HugeSizeFieldShortFile", 44100, 48000, 2, 16, 5000, {}, {}, -1, 0xF0000000U},
    {"Down44to22From24Bit", 44100, 22050, 2, 24, 20000, {}, {}},
    {"Up2xTable", 44100, 88200, 2, 16, 20000, {}, {}, 2 * 20000},
    {"Up4xTableMono", 11025, 44100, 1, 16, 9000, {}, {}, 4 * 9000},
    {"SineTable44to48", 44100, 48000, 2, 16, 4000, {{"CheckBox5", true}}, {}},
    {"SineTableEqualFullSum", 48000, 48000, 1, 16, 3000, {{"CheckBox5", true}, {"CheckBox3", false}}, {}, 3000},
    {"LpfOff48to44", 48000, 44100, 2, 16, 20000, {{"CheckBox2", true}}, {}},
    {"Out24Bit", 44100, 48000, 2, 16, 20000, {{"CheckBox11", true}}, {{"Edit5", "110"}}},
    {"Out32Bit", 44100, 48000, 2, 16, 20000, {{"CheckBox15", true}}, {{"Edit5", "110"}}},
    {"ToMono", 44100, 32000, 2, 16, 20000, {{"CheckBox1", true}}, {}},
    {"MinPhaseFft", 44100, 48000, 1, 16, 5000, {{"CheckBox13", true}}, {}},
    {"MinPhaseTable100", 44100, 48000, 2, 16, 5000, {{"CheckBox13", true}, {"CheckBox14", true}}, {}},
    // A step of 44 input frames per output frame with a window of 2: instants pass over whole
    // stretches of the next block.
    {"LargeStepShortWindow", 44100, 1000, 1, 16, 70000, {}, {{"Edit7", "2"}}},
    {"ShorterThanOneBlock", 44100, 48000, 1, 16, 3000, {}, {}},
    // Rates without a short common period: the weights are made per instant, not per phase.
    {"CoprimeRatesPerInstantWeights", 44100, 44101, 2, 16, 5000, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Trans0Oracle, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- every frame kept

struct LengthRow {
  const char* name;
  int freq, freq2;
  std::vector<std::pair<const char*, bool>> checks;
};
void PrintTo(const LengthRow& r, std::ostream* os) { *os << r.name; }

class Trans0Length : public ::testing::TestWithParam<LengthRow> {};

// n input frames give round(n x freq2 / freq) output frames: short inputs, inputs that end on a
// read (32768 mono frames) or just after one, long inputs.
TEST_P(Trans0Length, EveryInputGivesRoundedRatioFrames) {
  const LengthRow& row = GetParam();
  for (long long n : {1LL, 5LL, 128LL, 129LL, 32768LL, 32769LL, 50001LL}) {
    SCOPED_TRACE(testing::Message() << n << " frames");
    PassRun r;
    for (auto [box, on] : row.checks) r.win.checks[box] = on;
    auto ch = make_signal(static_cast<int>(n), 1, 4000.0, 9);
    WavLayout layout;
    layout.rate = static_cast<std::uint32_t>(row.freq);
    layout.channels = 1;
    layout.data = encode_input(ch, 16);
    ASSERT_TRUE(r.convert(layout, row.freq2));
    const long long want = (2 * n * row.freq2 + row.freq) / (2LL * row.freq);
    EXPECT_EQ(r.job.report.frames_out, want);
    EXPECT_EQ(read_wav(r.out).data_size, static_cast<std::uint32_t>(2 * want));
  }
}

const LengthRow kLengthRows[] = {
    {"Table2x", 22050, 44100, {}},
    {"Table2xNoLowPass", 22050, 44100, {{"CheckBox2", true}}},
    {"Table4xMinPhase", 11025, 44100, {{"CheckBox13", true}, {"CheckBox14", true}}},
    {"Table4xNoLowPass", 11025, 44100, {{"CheckBox2", true}}},
    {"Up44to48", 44100, 48000, {}},
    {"Up44to48NoLowPass", 44100, 48000, {{"CheckBox2", true}}},
    {"Up44to48MinPhase", 44100, 48000, {{"CheckBox13", true}, {"CheckBox14", true}}},
    {"Down48to44", 48000, 44100, {}},
    {"Down48to44NoLowPass", 48000, 44100, {{"CheckBox2", true}}},
    {"Down48to44MinPhase", 48000, 44100, {{"CheckBox13", true}, {"CheckBox14", true}}},
    {"EqualSumSkipped", 44100, 44100, {}},
    {"EqualFullSum", 44100, 44100, {{"CheckBox3", false}}},
    {"EqualMinPhase", 44100, 44100, {{"CheckBox13", true}, {"CheckBox14", true}}},
};

INSTANTIATE_TEST_SUITE_P(Rows, Trans0Length, ::testing::ValuesIn(kLengthRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the result itself

TEST(Trans0Result, ResampledSineKeepsFrequencyAndLevel) {
  PassRun r;
  r.win.checks["CheckBox3"] = false;
  const int n = 44100;
  const double f = 1000.0, a = 16000.0;
  std::vector<int> s;
  for (int k = 0; k < n; ++k) {
    const int v = static_cast<int>(std::lround(a * std::sin(2 * kPi * f * k / 44100.0)));
    s.push_back(v);
    s.push_back(-v);
  }
  WavLayout layout;
  layout.data = pcm16(s);
  ASSERT_TRUE(r.convert(layout, 48000));
  const std::vector<long long> got = decode_output(read_wav(r.out));
  ASSERT_GT(got.size(), 2u * 40000);
  // Away from the ends, the analytic sine at the new rate: same frequency, level and phase (the
  // filter's delay is taken out).
  double err = 0;
  for (int v = 2000; v < 46000; ++v) {
    const double want = a * std::sin(2 * kPi * f * v / 48000.0);
    err = std::max(err, std::fabs(static_cast<double>(got[2 * v]) - want));
    err = std::max(err, std::fabs(static_cast<double>(got[2 * v + 1]) + want));
  }
  EXPECT_LT(err, 16.0) << "about -60 dB of the level";
}

// ---------------------------------------------------------------- precision mode

// Least-squares amplitude and the residual of a sine of known frequency (cycles per frame) over
// y[from, to).
struct SineFit {
  double amplitude = 0, signal = 0, residual = 0;
};
SineFit fit_sine(const std::vector<double>& y, double cycles, long long from, long long to) {
  double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
  for (long long v = from; v < to; ++v) {
    const double c = std::cos(2 * kPi * cycles * v), sn = std::sin(2 * kPi * cycles * v);
    cc += c * c;
    ss += sn * sn;
    cs += c * sn;
    yc += y[static_cast<std::size_t>(v)] * c;
    ys += y[static_cast<std::size_t>(v)] * sn;
  }
  const double det = cc * ss - cs * cs;
  const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
  SineFit f;
  f.amplitude = std::hypot(a, b);
  for (long long v = from; v < to; ++v) {
    const double model = a * std::cos(2 * kPi * cycles * v) + b * std::sin(2 * kPi * cycles * v);
    f.signal += model * model;
    const double r = y[static_cast<std::size_t>(v)] - model;
    f.residual += r * r;
  }
  return f;
}

struct ToneCase {
  const char* name;
  int freq, freq2;
  double tone_hz, min_snr_db;
  bool images = false;  ///< check the images (a tone whose rounding is not periodic within 1 s)
  int bits = 16;        ///< input and output samples
  bool min_phase = false;  ///< CheckBox13: the minimum-phase kernel
};
void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class Trans0Precise : public ::testing::TestWithParam<ToneCase> {};

// One second of an exactly rounded 16-bit tone at -1 dBFS, converted to 16 bits with CheckBox24:
// the fitted tone's SNR (the residual after the known sine at the output rate, the first and
// last 1000 frames left out), its gain, and the images of the tone about the multiples of the
// input rate, folded into the output band. The rounding error of a tone at a whole number of
// 100 Hz repeats every 441 input frames, so the input itself has lines of about -110 dBc on
// every multiple of 100 Hz, where those images also fall: the images are measured on tones 3 Hz
// off, whose rounding error spreads over 1 Hz lines far below.
TEST_P(Trans0Precise, ToneMeetsTheGoals) {
  const ToneCase& c = GetParam();
  PassRun r;
  r.win.checks["CheckBox24"] = true;
  if (c.bits == 24) r.win.checks["CheckBox11"] = true;
  r.win.checks["CheckBox13"] = c.min_phase;
  const double full = c.bits == 24 ? 8388607.0 : 32767.0;
  const double amp = full * std::pow(10.0, -1.0 / 20.0);
  std::vector<int> s;
  for (int k = 0; k < c.freq; ++k)
    s.push_back(static_cast<int>(std::lround(amp * std::sin(2 * kPi * c.tone_hz * k / c.freq))));
  WavLayout layout;
  layout.rate = static_cast<std::uint32_t>(c.freq);
  layout.channels = 1;
  layout.bits = static_cast<std::uint16_t>(c.bits);
  layout.data = c.bits == 24 ? pcm24(s) : pcm16(s);
  ASSERT_TRUE(r.convert(layout, c.freq2));
  EXPECT_TRUE(std::any_of(r.log().begin(), r.log().end(),
                          [](const std::string& l) { return l.rfind("precise sinc: pass ", 0) == 0; }));
  const WavInfo w = read_wav(r.out);
  ASSERT_EQ(w.bits, c.bits);
  const std::vector<long long> samples = decode_output(w);
  ASSERT_EQ(static_cast<int>(samples.size()), c.freq2);
  const std::vector<double> y(samples.begin(), samples.end());
  const long long from = 1000, to = static_cast<long long>(y.size()) - 1000;

  const SineFit tone = fit_sine(y, c.tone_hz / c.freq2, from, to);
  const double snr = 10 * std::log10(tone.signal / tone.residual);
  const double gain = 20 * std::log10(tone.amplitude / amp);
  std::vector<double> rest(y.size(), 0.0);
  {
    // The residual: the images are measured on it.
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    const double w = 2 * kPi * c.tone_hz / c.freq2;
    for (long long v = from; v < to; ++v) {
      const double co = std::cos(w * v), sn = std::sin(w * v);
      cc += co * co, ss += sn * sn, cs += co * sn, yc += y[v] * co, ys += y[v] * sn;
    }
    const double det = cc * ss - cs * cs, a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
    for (long long v = from; v < to; ++v) rest[v] = y[v] - a * std::cos(w * v) - b * std::sin(w * v);
  }
  double worst_image = -400;
  for (int k = 1; k <= 3; ++k)
    for (double sign : {-1.0, 1.0}) {
      double g = std::fmod(k * c.freq + sign * c.tone_hz, static_cast<double>(c.freq2));
      if (g > c.freq2 / 2.0) g = c.freq2 - g;
      if (std::fabs(g - c.tone_hz) < 50 || g < 50 || g > c.freq2 / 2.0 - 50) continue;
      const SineFit img = fit_sine(rest, g / c.freq2, from, to);
      worst_image = std::max(worst_image, 20 * std::log10(img.amplitude / tone.amplitude));
    }
  std::printf("precise %s: SNR %.2f dB, gain %+.5f dB, worst image %.1f dBc\n", c.name, snr, gain, worst_image);
  EXPECT_GE(snr, c.min_snr_db);
  EXPECT_LE(std::fabs(gain), c.bits == 24 ? 0.001 : 0.01);
  if (c.images) {
    EXPECT_LE(worst_image, c.bits == 24 ? -150.0 : -110.0);
  }
}

const ToneCase kToneCases[] = {
    {"Up1k", 44100, 48000, 1000, 93.7},
    {"Up19k", 44100, 48000, 19000, 89},
    {"Up20k", 44100, 48000, 20000, 89},
    {"UpImages997", 44100, 48000, 997, 93.7, true},
    {"UpImages19997", 44100, 48000, 19997, 89, true},
    {"Down1k", 48000, 44100, 1000, 93.7},
    {"Down19k", 48000, 44100, 19000, 89},
    {"Down20k", 48000, 44100, 20000, 89},
    {"DownImages997", 48000, 44100, 997, 93.7, true},
    {"DownImages19997", 48000, 44100, 19997, 89, true},
    // 24 bits in and out: the stop band follows the output's steps (170 dB, so that its pass-band
    // ripple lies under the rounding: the top tone of a halved rate at its floor).
    {"Up24Bit1k", 44100, 48000, 1000, 140, false, 24},
    {"Half24Bit10k", 44100, 22050, 10000, 144.5, false, 24},
    {"Up24BitImages19997", 44100, 48000, 19997, 140, true, 24},
    {"Down24Bit1k", 48000, 44100, 1000, 140, false, 24},
    {"Down24Bit20k", 48000, 44100, 20000, 140, false, 24},
    {"Down24BitImages19997", 48000, 44100, 19997, 140, true, 24},
    // The minimum-phase kernel: the same magnitude, so the same goals.
    {"MinPhaseUp1k", 44100, 48000, 1000, 93.7, false, 16, true},
    {"MinPhaseUp19k", 44100, 48000, 19000, 89, false, 16, true},
    {"MinPhaseUpImages19997", 44100, 48000, 19997, 89, true, 16, true},
    {"MinPhaseDown20k", 48000, 44100, 20000, 89, false, 16, true},
    {"MinPhaseUp24Bit1k", 44100, 48000, 1000, 140, false, 24, true},
    {"MinPhaseUp24BitImages19997", 44100, 48000, 19997, 140, true, 24, true},
    {"MinPhaseDown24BitImages19997", 48000, 44100, 19997, 140, true, 24, true},
};

INSTANTIATE_TEST_SUITE_P(Tones, Trans0Precise, ::testing::ValuesIn(kToneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- table path, logs, filters

// With the precision mode the minimum-phase boxes make the kernel minimum phase (the stored
// tables' box changes nothing more: the design is this conversion's, and a line says so); the
// file differs from the linear kernel's and has its length. The classic minimum phase keeps its
// own filters and values (Trans0Oracle's MinPhase cases).
TEST(Trans0PreciseMinPhase, BoxesMakeTheKernelMinimumPhase) {
  WavLayout layout;
  layout.channels = 2;
  std::vector<std::vector<double>> ch = make_signal(6000, 2, 8000.0, 41);
  layout.data = encode_input(ch, 16);
  auto convert = [&](bool min_phase, bool table) {
    PassRun r;
    r.win.checks["CheckBox24"] = true;
    r.win.checks["CheckBox13"] = min_phase;
    r.win.checks["CheckBox14"] = table;
    EXPECT_TRUE(r.convert(layout, 48000));
    const bool designed = std::any_of(r.log().begin(), r.log().end(), [](const std::string& l) {
      return l.rfind("precise sinc: minimum phase over ", 0) == 0;
    });
    EXPECT_EQ(designed, min_phase);
    EXPECT_EQ(r.logged("precision mode: the minimum phase is designed for this conversion (stored tables not used)"),
              min_phase && table);
    EXPECT_EQ(r.job.nfir, 0);
    return read_wav(r.out).data;
  };
  const std::vector<std::uint8_t> linear = convert(false, false), min_phase = convert(true, false);
  EXPECT_EQ(linear.size(), min_phase.size());
  EXPECT_NE(linear, min_phase);
  EXPECT_EQ(convert(true, true), min_phase);
}

TEST(Trans0Table, HalfSampleFramesComeFromTheHalfSampleTable) {
  PassRun r;
  r.win.checks["CheckBox2"] = true;  // no filter: the stream is the input
  std::vector<int> s;
  for (int k = 0; k < 3000; ++k) s.push_back((k * 37) % 2001 - 1000);
  WavLayout layout;
  layout.channels = 1;
  layout.data = pcm16(s);
  write_wav(r.in, layout);
  r.prepare(44100, 88200, 16);
  // A doctored table: half of each neighbour, so the odd frames become their linear midpoints.
  std::fill(r.job.sinc_tab_q2.begin(), r.job.sinc_tab_q2.end(), 0.0);
  r.job.sinc_tab_q2[0] = r.job.sinc_tab_q2[1] = 0.5;
  ASSERT_TRUE(r.job.trans0(0));
  const std::vector<long long> got = decode_output(read_wav(r.out));
  ASSERT_EQ(got.size(), 2u * 3000);
  for (std::size_t v = 0; v + 1 < got.size(); v += 2) {
    ASSERT_EQ(got[v], s[v / 2]) << v;
    if (v + 2 < got.size()) {
      ASSERT_NEAR(got[v + 1], (s[v / 2] + s[v / 2 + 1]) / 2.0, 0.51) << v;
    }
  }
}

TEST(Trans0Log, LinesOfAShortRunInOrder) {
  PassRun r;
  WavLayout layout;
  auto ch = make_signal(100, 2, 5000.0, 3);
  layout.data = encode_input(ch, 16);
  ASSERT_TRUE(r.convert(layout, 48000));
  const Lines& log = r.log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), " +outbits are 16 inputs are 16");
  auto open = std::find(log.begin(), log.end(), "open hozon file (trans0)");
  ASSERT_NE(open, log.end());
  EXPECT_EQ(Lines(open, log.end()),
            (Lines{"open hozon file (trans0)", "norder=259 alfa0=10.06126", "com_order=259 com_order2=129",
                   "wc0=0.899999998509884", " est=0:0", "v1=109 n_count0=100", " process time is 0[sec]",
                   "close file_handle", "data=436"}));
  EXPECT_EQ(r.win.texts["Edit4"], "1");
  EXPECT_EQ(r.win.progress[1].back(), 100);
  EXPECT_EQ(r.job.fd_in, kNoFile);
  EXPECT_EQ(r.job.fd_out(), kNoFile);
}

TEST(Trans0Log, DownConversionCutsTheFilterAtTheTargetRate) {
  PassRun r;
  WavLayout layout;
  auto ch = make_signal(3000, 2, 5000.0, 3);
  layout.data = encode_input(ch, 16);
  ASSERT_TRUE(r.convert(layout, 22050));
  EXPECT_EQ(r.win.texts["Edit4"], "0.5");
  EXPECT_TRUE(r.logged("wc0=0.449999999254942"));
  EXPECT_FALSE(r.logged("set as sinc calculation omitted, set nstep0 as 1. "));
}

TEST(Trans0Log, EqualRatesSkipTheSumAndLpfOffDesignsNothing) {
  PassRun r;
  r.win.checks["CheckBox2"] = true;
  WavLayout layout;
  layout.channels = 1;
  layout.data = pcm16(std::vector<int>(5000, 1234));
  ASSERT_TRUE(r.convert(layout, 44100));
  EXPECT_TRUE(r.logged("set as sinc calculation omitted, set nstep0 as 1. "));
  for (const std::string& line : r.log()) EXPECT_NE(line.rfind("norder=", 0), 0u) << line;
  EXPECT_EQ(r.job.nfir, 0);
  // No filter and the sum skipped: the samples themselves.
  EXPECT_EQ(samples16(read_wav(r.out).data), std::vector<int>(5000, 1234));
}

struct MinPhaseRow {
  const char* depth_box;  ///< nullptr: 16-bit output
  int taps;
  const char* line;
};
void PrintTo(const MinPhaseRow& r, std::ostream* os) { *os << (r.depth_box ? r.depth_box : "16-bit output"); }

class Trans0MinPhaseTable : public ::testing::TestWithParam<MinPhaseRow> {};

TEST_P(Trans0MinPhaseTable, StoredFilterFollowsTheOutputDepth) {
  const MinPhaseRow& row = GetParam();
  PassRun r;
  r.win.checks["CheckBox13"] = true;
  r.win.checks["CheckBox14"] = true;
  if (row.depth_box) r.win.checks[row.depth_box] = true;
  WavLayout layout;
  layout.channels = 1;
  layout.data = pcm16(std::vector<int>(2000, 100));
  ASSERT_TRUE(r.convert(layout, 48000));
  EXPECT_EQ(r.job.nfir, row.taps);
  EXPECT_TRUE(r.logged(row.line));
  // The design still runs (and logs) before the stored filter replaces it.
  const Lines& log = r.log();
  const auto design = std::find(log.begin(), log.end(), "norder=259 alfa0=10.06126");
  ASSERT_NE(design, log.end());
  EXPECT_LT(design - log.begin(), std::find(log.begin(), log.end(), row.line) - log.begin());
}

INSTANTIATE_TEST_SUITE_P(
    Depths, Trans0MinPhaseTable,
    ::testing::Values(MinPhaseRow{nullptr, 259, "LPF change to  min phase FIR 100dB table data"},
                      MinPhaseRow{"CheckBox11", 287, "LPF change to min phase FIR 110dB table data"},
                      MinPhaseRow{"CheckBox15", 259, "LPF change to  min phase FIR 100dB table data"}));

// ---------------------------------------------------------------- refusals

// The ratio's bound is the converter's (at most 2^20 output frames of one input frame); 1 Hz to
// 192 kHz, once refused for the block of a fixed read, converts in shorter reads (cli_test).
TEST(Trans0Refusal, ZeroRatesAndRatiosBeyondTheConverterEndWithALogLineAndNoOutput) {
  struct Row {
    const char* name;
    std::uint32_t header_rate;
    int freq2;
  };
  for (const Row& row :
       {Row{"zero header rate", 0, 48000}, Row{"zero target rate", 44100, 0}, Row{"1 Hz up to 2 MHz", 1, 2000000}}) {
    SCOPED_TRACE(row.name);
    PassRun r;
    WavLayout layout;
    layout.rate = row.header_rate;
    layout.data = pcm16(std::vector<int>(200, 5));
    write_wav(r.in, layout);
    r.prepare(44100, 44100, 16);
    r.job.freq2 = row.freq2;
    EXPECT_FALSE(r.job.trans0(0));
    EXPECT_EQ(r.log().back().rfind("error: ", 0), 0u) << r.log().back();
    EXPECT_FALSE(file_exists(r.out));
    EXPECT_EQ(r.job.fd_in, kNoFile);
  }
}

// Mended: a design beyond the converter's budget (millions of dB asked for a low-pass of
// millions of taps, 0.85 GB) is refused by the converter before it makes any of it, with the
// rates named; the output made for it goes, and no temporary is left.
TEST(Trans0Refusal, DesignBeyondTheBudgetLeavesNoOutput) {
  PassRun r;
  r.win.texts["Edit5"] = "2400000";
  WavLayout layout;
  layout.data = pcm16(std::vector<int>(200, 5));
  EXPECT_FALSE(r.convert(layout, 48000));
  EXPECT_EQ(r.log().back().rfind("error: the sinc converter cannot take 44100 Hz to 48000 Hz within 224 MiB: ", 0), 0u)
      << r.log().back();
  EXPECT_NE(r.log().back().find("its low-pass of 6686577 taps"), std::string::npos) << r.log().back();
  EXPECT_FALSE(file_exists(r.out));
  for (const auto& entry : std::filesystem::directory_iterator(r.dir.str()))
    EXPECT_EQ(entry.path().filename().string(), "in.wav") << "left behind";
  EXPECT_EQ(r.job.fd_in, kNoFile);
}

TEST(Trans0Refusal, ExistingOutputSkippedOrKeptOnCancel) {
  PassRun r;
  WavLayout layout;
  layout.data = pcm16(std::vector<int>(200, 5));
  write_file(r.out, {1, 2, 3});
  r.win.answers.push_back(kMsgCancel);
  EXPECT_FALSE(r.convert(layout, 48000));
  ASSERT_EQ(r.win.boxes.size(), 1u);
  EXPECT_EQ(r.win.boxes[0].caption, "確認");
  EXPECT_EQ(read_file(r.out), (std::vector<std::uint8_t>{1, 2, 3}));

  r.job.settings.skip_existing = true;
  EXPECT_FALSE(r.job.trans0(0));
  EXPECT_EQ(r.log().back(), " --- skipped " + r.out);
}

}  // namespace

namespace {

// The job's own setup step leaves the same fields as the fixture's stand-in for it.
TEST(Trans0Setup, RealSetupGivesTheSameFileAsTheFixture) {
  for (const char* target : {"88200", "48000", "22050", "precise 48000", "precise 22050"}) {
    SCOPED_TRACE(target);
    const bool precise = std::string(target).rfind("precise ", 0) == 0;
    if (precise) target += 8;
    std::vector<std::uint8_t> files[2];
    for (int k = 0; k < 2; ++k) {
      PassRun r;
      auto ch = make_signal(6000, 2, 8000.0, 11);
      WavLayout layout;
      layout.data = encode_input(ch, 16);
      write_wav(r.in, layout);
      r.win.texts["Edit3"] = target;
      r.win.checks["CheckBox24"] = precise;
      r.win.texts["Edit10"] = "44100";
      r.win.texts["Edit16"] = "16";
      if (k == 0) {
        r.job.read_settings();
        r.job.setup_pass();
        ASSERT_FALSE(r.job.use_fft2 || r.job.use_fft4);
      } else {
        r.prepare(44100, std::stoi(target), 16);
      }
      ASSERT_TRUE(r.job.trans0(0));
      files[k] = read_file(r.out);
    }
    EXPECT_EQ(files[0], files[1]);
  }
}

}  // namespace
