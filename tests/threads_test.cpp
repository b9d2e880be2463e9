// A conversion shares its work among threads (Edit19): the output file must be the same, byte
// for byte, for every thread count, whatever the engine, the output form or the channels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PassJob.h"

namespace tavo::test {
namespace {

// One conversion to try. rate is the input's sampling rate in Hz, while target is the text put
// into Edit3, so Fft2x goes from 44100 to "88200".
struct EngineCase {
  const char* name;
  std::uint32_t rate;
  const char* target;
  // Entries are written over whatever PassJob starts with, so a false entry switches a box off
  // explicitly and an unlisted box keeps its starting state.
  std::vector<std::pair<const char*, bool>> checks;
  std::vector<std::pair<const char*, const char*>> texts;
  // Last and defaulted, so a row can leave it out; OverlapAdd4xMonoDithered passes 1.
  std::uint16_t channels = 2;  // of the input
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in EngineCase's namespace.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

class ThreadCounts : public ::testing::TestWithParam<EngineCase> {};

// Converts the same input with `threads` threads; returns the output file's bytes.
std::vector<std::uint8_t> convert_with(const EngineCase& c, const WavLayout& input, const char* threads) {
  // A new job for each call, so no settings or buffers carry over from one thread count to the
  // next.
  PassJob p;
  p.input(input);
  p.win.texts["Edit3"] = c.target;
  p.win.texts["Edit19"] = threads;
  for (const auto& [box, on] : c.checks) p.win.checks[box] = on;
  // Applied after Edit3 and Edit19, so a row that listed either would replace the target or the
  // thread count.
  for (const auto& [box, text] : c.texts) p.win.texts[box] = text;
  // ASSERT_TRUE cannot be used here, because it returns void and this function returns a vector.
  EXPECT_TRUE(p.convert()) << c.name << " with " << threads << " threads";
  // The bytes are taken into memory now, since the next PassJob of the same test starts its folder
  // afresh.
  return read_file(p.out);
}

TEST_P(ThreadCounts, OutputIsTheSameForOneThreeAndEightThreads) {
  const EngineCase& c = GetParam();
  // Several reads of every pass, and a last read that is not full.
  const std::size_t frames = 3 * 20480 + 7777;
  std::vector<int> samples = noise(c.channels * frames, 30000);
  const std::vector<int> tone = sine(frames, c.channels, 997.0, c.rate, 20000.0);
  // A quarter of the noise plus the tone: with peaks of 30000 and 20000 the sum reaches at most
  // 7500 + 20000 = 27500, inside the 16-bit range.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = samples[i] / 4 + tone[i];
  for (const int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    const WavLayout input = layout(c.rate, c.channels, static_cast<std::uint16_t>(bits), samples);
    const std::vector<std::uint8_t> one = convert_with(c, input, "1");
    // Stops the test if the reference is nearly empty, as two empty outputs would compare equal
    // and prove nothing.
    ASSERT_GT(one.size(), 1000U);
    EXPECT_EQ(convert_with(c, input, "3"), one);
    EXPECT_EQ(convert_with(c, input, "8"), one);
  }
}

// Each row costs six conversions: two input widths times three thread counts. The row's name
// becomes part of the test name, so it must be unique and hold only letters, digits or
// underscores. Rates alone do not set a case apart: SincRatio2Table doubles its rate as Fft2x
// does, but with CheckBox16 off.
INSTANTIATE_TEST_SUITE_P(
    Engines, ThreadCounts,
    ::testing::Values(EngineCase{"Fft2x", 44100, "88200", {}, {}},
                      EngineCase{"Fft2xMonoDithered", 44100, "88200", {{"CheckBox1", true}, {"CheckBox22", true}}, {}},
                      EngineCase{"Fft2x24BitLoud", 44100, "88200", {{"CheckBox11", true}}, {{"Edit17", "6"}}},
                      EngineCase{"Fft2xFloat", 44100, "88200", {{"CheckBox20", true}}, {}},
                      EngineCase{"Fft2xPrecise", 44100, "88200", {{"CheckBox24", true}}, {}},
                      EngineCase{"OverlapAdd4xMode3", 11025, "44100", {}, {}},
                      EngineCase{"OverlapAdd4xMode3Precise", 11025, "44100", {{"CheckBox24", true}}, {}},
                      EngineCase{"OverlapAdd4xMode1", 11025, "44100", {{"CheckBox8", false}, {"CheckBox9", true}}, {}},
                      EngineCase{"OverlapAdd4xMode0", 11025, "44100", {{"CheckBox2", true}}, {}},
                      EngineCase{"OverlapAdd4xMode2", 11025, "44100", {{"CheckBox8", false}, {"CheckBox10", true}}, {}},
                      EngineCase{"OverlapAddMode4SameRate", 44100, "44100", {{"CheckBox12", true}}, {}},
                      EngineCase{"OverlapAdd4x24BitLoud", 11025, "44100", {{"CheckBox11", true}}, {{"Edit17", "6"}}},
                      EngineCase{"OverlapAdd4xMonoDithered", 11025, "44100", {{"CheckBox22", true}}, {}, 1},
                      EngineCase{"SincUp", 44100, "48000", {{"CheckBox16", false}}, {}},
                      EngineCase{"SincUpPrecise", 44100, "48000", {{"CheckBox16", false}, {"CheckBox24", true}}, {}},
                      EngineCase{"SincDownMinPhase", 48000, "44100", {{"CheckBox16", false}, {"CheckBox13", true}}, {}},
                      EngineCase{"SincUpMonoDithered",
                                 44100,
                                 "48000",
                                 {{"CheckBox16", false}, {"CheckBox1", true}, {"CheckBox22", true}},
                                 {}},
                      EngineCase{"SincRatio2Table", 22050, "44100", {{"CheckBox16", false}}, {}},
                      EngineCase{"SincSineTable",
                                 44100,
                                 "48000",
                                 {{"CheckBox16", false}, {"CheckBox5", true}},
                                 {{"Edit9", "2000"}, {"Edit7", "60"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavo::test
