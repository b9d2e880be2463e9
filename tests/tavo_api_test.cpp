// The C API of libtavo.so (include/tavo/tavo.h), called as a program outside the tree calls it:
// its float output against tavo-convert --bits 32f on every engine, the same samples however the
// stream is cut into calls and on however many threads, the frame counts, and its errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/Shell.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"
#include "tavo/tavo.h"

namespace {

using tavo::test::TempDir;
namespace fs = std::filesystem;

constexpr int kInRate = 44100;

// Something like music at up to -3 dBFS: tones across the band (one near the band's edge) and
// noise, each channel its own.
std::vector<float> music(std::size_t frames, int channels) {
  std::vector<float> x(frames * channels);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-0.1, 0.1);
  const double tones[] = {110.0, 1000.0, 5512.5, 15000.0, 19500.0};
  for (std::size_t k = 0; k < frames; ++k)
    for (int c = 0; c < channels; ++c) {
      double v = noise(rng);
      for (double hz : tones) v += 0.11 * std::sin(2.0 * M_PI * hz * static_cast<double>(k) / kInRate + c);
      x[k * channels + c] = static_cast<float>(v);
    }
  return x;
}

tavo_config spec_of(int out_rate, int channels, tavo_engine engine, tavo_quality quality, bool min_phase = false,
                    int threads = 1) {
  tavo_config s{};
  s.in_rate = kInRate;
  s.out_rate = out_rate;
  s.channels = channels;
  s.engine = engine;
  s.quality = quality;
  s.min_phase = min_phase ? 1 : 0;
  s.threads = threads;
  return s;
}

std::vector<float> one_call(const tavo_config& s, const std::vector<float>& in) {
  const std::size_t n = in.size() / s.channels;
  std::vector<float> out(tavo_output_frames(&s, n) * s.channels);
  std::size_t got = 0;
  EXPECT_EQ(tavo_resample_float(&s, in.data(), n, out.data(), out.size() / s.channels, &got), TAVO_OK)
      << tavo_last_error();
  EXPECT_EQ(got * s.channels, out.size());
  return out;
}

// The stream in calls of uneven sizes (0 and 1 among them), each given just the room it needs.
std::vector<float> cut_calls(const tavo_config& s, const std::vector<float>& in, unsigned seed) {
  tavo_resampler* r = nullptr;
  EXPECT_EQ(tavo_create(&s, &r), TAVO_OK) << tavo_last_error();
  if (r == nullptr) return {};
  const std::size_t ch = s.channels, n = in.size() / ch;
  std::vector<float> out;
  std::mt19937 rng(seed);
  const std::size_t sizes[] = {0, 1, 2, 17, 1000, 4095, 4097, 30011};
  for (std::size_t done = 0; done < n;) {
    const std::size_t m = std::min(n - done, sizes[rng() % std::size(sizes)] + rng() % 3);
    const std::size_t room = tavo_max_output(r, m);
    const std::size_t at = out.size();
    out.resize(at + room * ch);
    std::size_t got = 0;
    EXPECT_EQ(tavo_process_float(r, in.data() + done * ch, m, out.data() + at, room, &got), TAVO_OK)
        << tavo_last_error();
    out.resize(at + got * ch);
    done += m;
  }
  const std::size_t rest = tavo_max_output(r, 0);
  const std::size_t at = out.size();
  out.resize(at + rest * ch);
  std::size_t got = 0;
  EXPECT_EQ(tavo_finish_float(r, out.data() + at, rest, &got), TAVO_OK) << tavo_last_error();
  EXPECT_EQ(got, rest) << "finish gives exactly tavo_max_output(r, 0)";
  out.resize(at + got * ch);
  tavo_destroy(r);
  return out;
}

// The index of the first sample that differs, or -1.
long long first_difference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return static_cast<long long>(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long long>(i);
  return -1;
}

std::vector<std::uint8_t> float_bytes(const std::vector<float>& x) {
  std::vector<std::uint8_t> b(x.size() * 4);
  std::memcpy(b.data(), x.data(), b.size());
  return b;
}

std::vector<float> floats_of(const std::vector<std::uint8_t>& b) {
  std::vector<float> x(b.size() / 4);
  std::memcpy(x.data(), b.data(), x.size() * 4);
  return x;
}

struct Case {
  const char* name;
  int out_rate;
  int channels;
  tavo_engine engine;
  tavo_quality quality;
  bool min_phase;
};

// Every engine, both arithmetics, mono, stereo and channel groups, minimum phase.
const Case kCases[] = {
    {"fft2x_precise", 88200, 2, TAVO_ENGINE_AUTO, TAVO_PRECISE, false},
    {"fft2x_classic", 88200, 2, TAVO_ENGINE_FFT2X, TAVO_CLASSIC, false},
    {"fft2x_mono", 88200, 1, TAVO_ENGINE_AUTO, TAVO_PRECISE, false},
    {"fft2x_three_channels", 88200, 3, TAVO_ENGINE_AUTO, TAVO_CLASSIC, false},
    {"ola4x_precise", 176400, 2, TAVO_ENGINE_OLA4X, TAVO_PRECISE, false},
    {"ola4x_classic_mono", 176400, 1, TAVO_ENGINE_AUTO, TAVO_CLASSIC, false},
    {"sinc_precise", 48000, 2, TAVO_ENGINE_AUTO, TAVO_PRECISE, false},
    {"sinc_classic", 48000, 2, TAVO_ENGINE_SINC, TAVO_CLASSIC, false},
    {"sinc_precise_min_phase_down", 32000, 2, TAVO_ENGINE_AUTO, TAVO_PRECISE, true},
    {"sinc_classic_min_phase_mono", 22050, 1, TAVO_ENGINE_AUTO, TAVO_CLASSIC, true},
    {"sinc_classic_twice", 88200, 2, TAVO_ENGINE_SINC, TAVO_CLASSIC, false},
    {"sinc_precise_five_channels", 96000, 5, TAVO_ENGINE_AUTO, TAVO_PRECISE, false},
    {"copy_precise", 44100, 2, TAVO_ENGINE_AUTO, TAVO_PRECISE, false},
    {"sinc_classic_same_rate", 44100, 1, TAVO_ENGINE_AUTO, TAVO_CLASSIC, false},
};

class TavoApi : public ::testing::TestWithParam<Case> {};

// The command line's float file of the same samples, sample for sample.
TEST_P(TavoApi, FloatOutputIsTheCommandLines) {
  const Case& c = GetParam();
  const std::vector<float> in = music(30000, c.channels);
  TempDir dir;
  tavo::test::WavLayout wav;
  wav.rate = kInRate;
  wav.channels = static_cast<std::uint16_t>(c.channels);
  wav.bits = 32;
  if (c.channels > 2) wav.sub_format = 3; else wav.format_tag = 3;
  wav.data = float_bytes(in);
  tavo::test::write_wav(dir.file("in.wav"), wav);
  const char* exe = std::getenv("TAVO_CONVERT");
  ASSERT_NE(exe, nullptr) << "TAVO_CONVERT names the command line";
  std::string cmd = tavo::test::quoted(exe) + " -q -y --bits 32f --threads 2 --rate " + std::to_string(c.out_rate) +
                    (c.quality == TAVO_PRECISE ? " --precise" : " --set CheckBox24=0") +
                    (c.min_phase ? " --set CheckBox13=1" : "");
  if (c.engine != TAVO_ENGINE_AUTO)
    cmd += c.engine == TAVO_ENGINE_FFT2X ? " --engine fft" : c.engine == TAVO_ENGINE_OLA4X ? " --engine ola" : " --engine sinc";
  cmd += " " + tavo::test::quoted(dir.file("in.wav")) + " -o " + tavo::test::quoted(dir.file("out.wav")) + " </dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const tavo::test::WavInfo out = tavo::test::read_wav(dir.file("out.wav"));
  ASSERT_TRUE(out.ok);
  ASSERT_EQ(out.rate, static_cast<std::uint32_t>(c.out_rate));
  ASSERT_EQ(out.channels, c.channels);
  const std::vector<float> cli = floats_of(out.data);

  const std::vector<float> lib = one_call(spec_of(c.out_rate, c.channels, c.engine, c.quality, c.min_phase, 2), in);
  EXPECT_EQ(first_difference(lib, cli), -1) << lib.size() << " samples against the command line's " << cli.size();
}

// One call, uneven calls on one thread and on three: the same samples; the exact length.
TEST_P(TavoApi, SamplesDoNotDependOnTheCallsNorTheThreads) {
  const Case& c = GetParam();
  const std::vector<float> in = music(20011, c.channels);
  const std::vector<float> whole = one_call(spec_of(c.out_rate, c.channels, c.engine, c.quality, c.min_phase, 1), in);
  const auto n = static_cast<long long>(in.size() / c.channels);
  EXPECT_EQ(static_cast<long long>(whole.size() / c.channels), (2LL * n * c.out_rate + kInRate) / (2LL * kInRate));
  EXPECT_EQ(first_difference(cut_calls(spec_of(c.out_rate, c.channels, c.engine, c.quality, c.min_phase, 1), in, 1), whole), -1);
  EXPECT_EQ(first_difference(cut_calls(spec_of(c.out_rate, c.channels, c.engine, c.quality, c.min_phase, 3), in, 2), whole), -1);
}

INSTANTIATE_TEST_SUITE_P(Engines, TavoApi, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Short streams (shorter than a block, than the filters' reach, nothing at all): exactly
// round(n x out / in) frames, on every engine.
TEST(TavoApiCounts, ShortStreamsHaveTheirExactLength) {
  for (const Case& c : kCases) {
    for (std::size_t n : {0, 1, 2, 3, 441, 4095, 4097}) {
      const tavo_config s = spec_of(c.out_rate, c.channels, c.engine, c.quality, c.min_phase);
      const std::vector<float> out = one_call(s, music(n, c.channels));
      EXPECT_EQ(out.size() / c.channels, (2 * n * c.out_rate + kInRate) / (2 * kInRate)) << c.name << ", " << n << " frames";
    }
  }
}

// int16 and double samples take the same path: the double output is the float one's doubles,
// the int16 output the same values rounded to steps.
TEST(TavoApiForms, DoubleAndInt16FollowTheFloatPath) {
  const tavo_config s = spec_of(48000, 2, TAVO_ENGINE_AUTO, TAVO_PRECISE);
  std::vector<float> in = music(5000, 2);
  std::vector<std::int16_t> in16(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    in16[i] = static_cast<std::int16_t>(std::lround(in[i] * 32767.0));
    in[i] = static_cast<float>(in16[i] / 32768.0);
  }
  const std::vector<float> f = one_call(s, in);
  std::vector<double> ind(in.begin(), in.end()), d(f.size());
  std::size_t got = 0;
  ASSERT_EQ(tavo_resample_double(&s, ind.data(), 5000, d.data(), d.size() / 2, &got), TAVO_OK);
  tavo_resampler* r = nullptr;
  ASSERT_EQ(tavo_create(&s, &r), TAVO_OK);
  std::vector<std::int16_t> out16(f.size());
  std::size_t a = 0, b = 0;
  ASSERT_EQ(tavo_process_int16(r, in16.data(), 5000, out16.data(), tavo_max_output(r, 5000), &a), TAVO_OK);
  ASSERT_EQ(tavo_finish_int16(r, out16.data() + 2 * a, tavo_max_output(r, 0), &b), TAVO_OK);
  tavo_destroy(r);
  ASSERT_EQ(2 * (a + b), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    ASSERT_EQ(static_cast<float>(d[i]), f[i]) << i;
    ASSERT_EQ(out16[i], static_cast<std::int16_t>(std::clamp(std::round(d[i] * 32768.0), -32768.0, 32767.0))) << i;
  }
}

// Two resamplers at once on two threads (each sharing its calls among two more): each gives what
// it gives alone.
TEST(TavoApiThreads, TwoResamplersRunAtOnce) {
  const std::vector<float> in = music(20000, 2);
  const tavo_config a = spec_of(48000, 2, TAVO_ENGINE_AUTO, TAVO_PRECISE, false, 2);
  const tavo_config b = spec_of(88200, 2, TAVO_ENGINE_AUTO, TAVO_PRECISE, false, 2);
  const std::vector<float> want_a = one_call(a, in), want_b = one_call(b, in);
  std::vector<float> got_a, got_b;
  std::thread ta([&] { got_a = cut_calls(a, in, 3); });
  std::thread tb([&] { got_b = cut_calls(b, in, 4); });
  ta.join();
  tb.join();
  EXPECT_EQ(first_difference(got_a, want_a), -1);
  EXPECT_EQ(first_difference(got_b, want_b), -1);
}

// Refused configurations: a code, its sentence, and the text of the last error naming the value.
TEST(TavoApiErrors, BadSpecsAreRefusedWithTheirReason) {
  struct Bad {
    tavo_config config;
    int code;
    const char* names;  // in tavo_last_error()
  };
  const tavo_config ok = spec_of(48000, 2, TAVO_ENGINE_AUTO, TAVO_PRECISE);
  auto with = [&](auto change) {
    tavo_config s = ok;
    change(s);
    return s;
  };
  const Bad bad[] = {
      {with([](tavo_config& s) { s.in_rate = 0; }), TAVO_ERR_RATE, "0 Hz"},
      {with([](tavo_config& s) { s.out_rate = -44100; }), TAVO_ERR_RATE, "-44100 Hz"},
      {with([](tavo_config& s) { s.channels = 0; }), TAVO_ERR_CHANNELS, "0 channels"},
      {with([](tavo_config& s) { s.channels = 33; }), TAVO_ERR_CHANNELS, "33 channels"},
      {with([](tavo_config& s) { s.engine = 7; }), TAVO_ERR_CONFIG, "engine 7"},
      {with([](tavo_config& s) { s.quality = 2; }), TAVO_ERR_CONFIG, "quality 2"},
      {with([](tavo_config& s) { s.threads = -1; }), TAVO_ERR_CONFIG, "-1 threads"},
      {with([](tavo_config& s) { s.engine = TAVO_ENGINE_FFT2X; }), TAVO_ERR_CONFIG, "not 48000 Hz"},
      {with([](tavo_config& s) {
         s.engine = TAVO_ENGINE_OLA4X;
         s.out_rate = 88200;
       }),
       TAVO_ERR_CONFIG, "not 88200 Hz"},
      {with([](tavo_config& s) {
         s.in_rate = 1;
         s.out_rate = 2000000;
       }),
       TAVO_ERR_UNSUPPORTED, "2000000 Hz"},
  };
  for (const Bad& b : bad) {
    int place = 0;
    tavo_resampler* r = reinterpret_cast<tavo_resampler*>(&place);  // must come back null
    EXPECT_EQ(tavo_create(&b.config, &r), b.code) << b.names;
    EXPECT_EQ(r, nullptr);
    EXPECT_NE(std::string(tavo_last_error()).find(b.names), std::string::npos) << tavo_last_error();
    EXPECT_EQ(tavo_output_frames(&b.config, 100), 0U);
    float x[2] = {0, 0}, y[1000];
    std::size_t got = 5;
    EXPECT_EQ(tavo_resample_float(&b.config, x, 1, y, 500, &got), b.code);
    EXPECT_EQ(got, 0U);
  }
  for (int code = TAVO_OK; code >= TAVO_ERR_ENGINE; --code)
    EXPECT_STRNE(tavo_error_message(code), tavo_error_message(1)) << code;
  EXPECT_STREQ(tavo_error_message(1), "unknown error");
  EXPECT_STREQ(tavo_version(), "0.1");

  tavo_resampler* r = nullptr;
  EXPECT_EQ(tavo_create(nullptr, &r), TAVO_ERR_NULL);
  EXPECT_EQ(tavo_create(&ok, nullptr), TAVO_ERR_NULL);
  std::size_t got = 0;
  float y[8];
  EXPECT_EQ(tavo_resample_float(&ok, nullptr, 4, y, 8, &got), TAVO_ERR_NULL);
}

// A call without the room its output may need takes nothing; a call after finish is refused;
// null pointers are refused where they matter.
TEST(TavoApiErrors, CallsAreRefusedBeforeTheyTakeInput) {
  const tavo_config s = spec_of(96000, 1, TAVO_ENGINE_AUTO, TAVO_PRECISE);
  const std::vector<float> in = music(10000, 1);
  const std::vector<float> want = one_call(s, in);
  tavo_resampler* r = nullptr;
  ASSERT_EQ(tavo_create(&s, &r), TAVO_OK);
  std::vector<float> out(want.size() + 10);
  std::size_t got = 7;
  const std::size_t room = tavo_max_output(r, in.size());
  EXPECT_EQ(room, want.size());
  EXPECT_EQ(tavo_process_float(r, in.data(), in.size(), out.data(), room - 1, &got), TAVO_ERR_OUTPUT_SPACE);
  EXPECT_EQ(got, 0U);
  EXPECT_NE(std::string(tavo_last_error()).find(std::to_string(room)), std::string::npos) << tavo_last_error();
  EXPECT_EQ(tavo_process_float(nullptr, in.data(), 1, out.data(), room, &got), TAVO_ERR_NULL);
  EXPECT_EQ(tavo_process_float(r, nullptr, 1, out.data(), room, &got), TAVO_ERR_NULL);
  EXPECT_EQ(tavo_process_float(r, in.data(), 1, out.data(), room, nullptr), TAVO_ERR_NULL);
  EXPECT_EQ(tavo_process_float(r, nullptr, 0, nullptr, 0, &got), TAVO_OK);
  // A count no stream reaches: no room is enough, and the call is refused before it reads.
  EXPECT_EQ(tavo_max_output(r, SIZE_MAX / 2), SIZE_MAX);
  EXPECT_EQ(tavo_process_float(r, in.data(), SIZE_MAX / 2, out.data(), SIZE_MAX, &got), TAVO_ERR_OUTPUT_SPACE);
  // None of that took input: the stream is still the whole one.
  std::size_t a = 0, b = 0;
  ASSERT_EQ(tavo_process_float(r, in.data(), in.size(), out.data(), room, &a), TAVO_OK);
  EXPECT_GT(tavo_latency(r), 0U);
  ASSERT_EQ(tavo_finish_float(r, out.data() + a, out.size() - a, &b), TAVO_OK);
  out.resize(a + b);
  EXPECT_EQ(first_difference(out, want), -1);
  EXPECT_EQ(tavo_process_float(r, in.data(), 1, out.data(), out.size(), &got), TAVO_ERR_FINISHED);
  EXPECT_EQ(tavo_finish_float(r, out.data(), out.size(), &got), TAVO_OK);
  EXPECT_EQ(got, 0U);
  tavo_destroy(r);
  tavo_destroy(nullptr);
}

}  // namespace
