// Output length and timing of the FFT engines, end to end: every engine and mode writes exactly
// round(n x out rate / in rate) frames for n input frames, whatever their count against the
// reads, and an impulse comes out where it went in (output frame ratio x m is input frame m).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/PassJob.h"

using namespace tavo;
using namespace tavo::test;

namespace {

constexpr int kImpulse = 30000;

struct Engine {
  const char* name;
  std::map<std::string, bool> checks;  // changes from the shipped settings
  std::uint32_t rate;
  int ratio;
  std::size_t one_read;  // input frames of the first read (stereo 16-bit)
};

// The overlap-add pass reads 16384 stereo frames plus its pre-load (nstep_default0 - 1) first.
const Engine kEngines[] = {
    {"fft2x", {}, 44100, 2, 20480},
    {"ola_mode0", {{"CheckBox2", true}}, 11025, 4, 16384 + 499},
    {"ola_mode1", {{"CheckBox8", false}, {"CheckBox9", true}}, 11025, 4, 16384},
    {"ola_mode2", {{"CheckBox8", false}, {"CheckBox10", true}}, 11025, 4, 16384 + 161},
    {"ola_mode3", {}, 11025, 4, 16384 + 628},
    {"ola_mode4", {{"CheckBox12", true}}, 44100, 1, 16384 + 129},
};

struct Row {
  const Engine* engine;
  const char* input;  // what the count is against the reads
  std::size_t frames;
};

std::vector<Row> rows() {
  std::vector<Row> r;
  for (const Engine& e : kEngines) {
    r.push_back({&e, "one_frame", 1});
    r.push_back({&e, "short", 100});
    r.push_back({&e, "one_read", e.one_read});
    r.push_back({&e, "one_read_and_one", e.one_read + 1});
    r.push_back({&e, "long", 50000});
  }
  return r;
}

void PrintTo(const Row& r, std::ostream* os) { *os << r.engine->name << "_" << r.input; }

class FrameCounts : public ::testing::TestWithParam<Row> {};

TEST_P(FrameCounts, EveryFrameOnTime) {
  const Row& r = GetParam();
  const Engine& e = *r.engine;
  const std::size_t at = r.frames / 2;  // the impulse's input frame
  std::vector<int> in(2 * r.frames, 0);
  in[2 * at] = kImpulse;
  in[2 * at + 1] = -kImpulse;
  PassJob p;
  for (const auto& [box, on] : e.checks) p.win.checks[box] = on;
  p.win.texts["Edit19"] = "1";  // one thread: the reads are as long as said above
  p.input(layout(e.rate, 2, 16, in));
  ASSERT_TRUE(p.convert());

  const WavInfo w = read_wav(p.out);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.rate, e.rate * static_cast<std::uint32_t>(e.ratio));
  const std::size_t want = r.frames * static_cast<std::size_t>(e.ratio);
  ASSERT_EQ(w.data_size, want * 4);
  EXPECT_EQ(p.job.report.frames_out, static_cast<long long>(want));

  const std::vector<long long> out = samples_of(w.data, 2);
  const std::size_t peak_at = at * static_cast<std::size_t>(e.ratio);
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    std::size_t largest = 0;
    for (std::size_t t = 0; t < want; ++t)
      if (std::llabs(out[2 * t + c]) > std::llabs(out[2 * largest + c])) largest = t;
    EXPECT_EQ(largest, peak_at);
    // The centre tap: 1, or the low-pass's 0.9 where it runs at the input rate.
    EXPECT_GE((c == 0 ? 1 : -1) * out[2 * peak_at + c], 0.89 * kImpulse);
    // Zero delay to within a fraction of a frame: the response is even about the impulse.
    for (std::size_t d = 1; d <= 64 && d <= peak_at && peak_at + d < want; ++d)
      ASSERT_NEAR(out[2 * (peak_at - d) + c], out[2 * (peak_at + d) + c], 2) << "distance " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(EnginesAndInputs, FrameCounts, ::testing::ValuesIn(rows()), [](const auto& info) {
  return std::string(info.param.engine->name) + "_" + info.param.input;
});

}  // namespace
