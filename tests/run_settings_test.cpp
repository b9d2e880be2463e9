// The settings a job reads: one typed struct read from the window's boxes, and the one choice of
// the engine from them and the rates.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "form/FormPort.h"
#include "job/JobWindow.h"
#include "job/RunSettings.h"
#include "support/FormFixture.h"

namespace tavo {
namespace {

class Settings : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    port.attach(f());
  }
  RunSettings read() { return JobWindow(port, 1).read_settings(); }
  FormPort port{host};
};

// The struct's defaults are the values the window starts with: one table does not drift from
// the other.
TEST_F(Settings, AFreshWindowReadsAsTheDefaults) { EXPECT_TRUE(read() == RunSettings{}); }

TEST_F(Settings, EachBoxFillsItsField) {
  f().set_checked("CheckBox24", true);
  f().set_text("Edit7", "300");
  f().set_text("Edit17", "-6");
  f().set_text("Edit5", "90");
  const RunSettings s = read();
  EXPECT_TRUE(s.precise);
  EXPECT_EQ(s.sinc_range, 300);
  EXPECT_EQ(s.volume_db, -6.0);
  EXPECT_EQ(s.volume_text, "-6");
  EXPECT_EQ(s.atten_db, 90.0);
  EXPECT_FALSE(s.atten_as_shipped);
}

// A box without a number is named, and only the modes that read the FIR boxes care about theirs.
TEST_F(Settings, ABoxWithoutANumberIsNamedNotThrown) {
  f().set_text("Edit13", "fc");
  RunSettings s = read();
  EXPECT_TRUE(s.unreadable.empty());
  EXPECT_EQ(s.fir_unreadable, "'fc' is not a valid floating point value");
  f().set_text("Edit7", "x");
  f().set_text("Edit9", "y");
  s = read();
  EXPECT_EQ(s.unreadable, "'x' is not a valid integer value") << "the first one read";
  EXPECT_EQ(s.sinc_range, 500) << "the default stays";
}

struct ChoiceRow {
  const char* name;
  std::int64_t in_rate;
  std::int32_t target;
  void (*change)(RunSettings&);
  EngineChoice want;
};
void PrintTo(const ChoiceRow& r, std::ostream* os) { *os << r.name; }

void none(RunSettings&) {}
constexpr bool kAsked = true;

class Choice : public ::testing::TestWithParam<ChoiceRow> {};

TEST_P(Choice, EngineFromSettingsAndRates) {
  const ChoiceRow& r = GetParam();
  RunSettings s;
  s.target_rate = r.target;
  r.change(s);
  const EngineChoice c = choose_engine(s, r.in_rate);
  EXPECT_EQ(c.engine, r.want.engine);
  EXPECT_EQ(c.ratio, r.want.ratio);
  EXPECT_EQ(c.ola_mode, r.want.ola_mode);
  EXPECT_EQ(c.fft2x_asked, r.want.fft2x_asked);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Choice,
    ::testing::Values(
        // The designed settings: the FFT 2x pass doubles whatever the target says, except where
        // an overlap-add mode takes four times the rate.
        ChoiceRow{"Twice", 22050, 44100, none, {Engine::Fft2x, 2, -1, kAsked}},
        ChoiceRow{"FourTimes", 11025, 44100, none, {Engine::OverlapAdd, 4, 3, kAsked}},
        ChoiceRow{"OtherRatioStillDoubled", 48000, 44100, none, {Engine::Fft2x, 0, -1, kAsked}},
        ChoiceRow{"FourTimesLowPassOff",
                  11025,
                  44100,
                  [](RunSettings& s) { s.lpf_off = true; },
                  {Engine::OverlapAdd, 4, 0, kAsked}},
        ChoiceRow{"FourTimesZeroInsertion",
                  11025,
                  44100,
                  [](RunSettings& s) {
                    s.ola_kaiser = false;
                    s.ola_zero_insert_fir = true;
                  },
                  {Engine::OverlapAdd, 4, 1, kAsked}},
        ChoiceRow{"FourTimesFixedCutOff",
                  11025,
                  44100,
                  [](RunSettings& s) {
                    s.ola_kaiser = false;
                    s.ola_zero_insert_fixed = true;
                  },
                  {Engine::OverlapAdd, 4, 2, kAsked}},
        ChoiceRow{"FourTimesWithoutAMode",
                  11025,
                  44100,
                  [](RunSettings& s) { s.ola_kaiser = false; },
                  {Engine::Fft2x, 4, -1, kAsked}},
        ChoiceRow{"SameRateLowPass",
                  44100,
                  44100,
                  [](RunSettings& s) { s.ola_same_rate = true; },
                  {Engine::OverlapAdd, 0, 4, kAsked}},
        ChoiceRow{"TwiceBeforeTheSameRateLowPass",
                  22050,
                  44100,
                  [](RunSettings& s) { s.ola_same_rate = true; },
                  {Engine::Fft2x, 2, -1, kAsked}},
        // The target kept (the command line's --rate): the FFT 2x pass only for twice the rate.
        ChoiceRow{"KeptTargetTwice",
                  22050,
                  44100,
                  [](RunSettings& s) { s.fft2x_only_for_twice = true; },
                  {Engine::Fft2x, 2, -1, kAsked}},
        ChoiceRow{"KeptTargetOtherRatio",
                  44100,
                  48000,
                  [](RunSettings& s) { s.fft2x_only_for_twice = true; },
                  {Engine::Sinc, 0, -1, false}},
        ChoiceRow{"KeptTargetFourTimes",
                  11025,
                  44100,
                  [](RunSettings& s) { s.fft2x_only_for_twice = true; },
                  {Engine::OverlapAdd, 4, 3, false}},
        // Without the FFT 2x pass: the sinc converter, with its tables at ratios 2 and 4.
        ChoiceRow{"SincTwice", 22050, 44100, [](RunSettings& s) { s.fft2x = false; }, {Engine::Sinc, 2, -1, false}},
        ChoiceRow{"SincFourTimes",
                  11025,
                  44100,
                  [](RunSettings& s) {
                    s.fft2x = false;
                    s.ola_kaiser = false;
                  },
                  {Engine::Sinc, 4, -1, false}},
        ChoiceRow{"SincDown", 48000, 44100, [](RunSettings& s) { s.fft2x = false; }, {Engine::Sinc, 0, -1, false}},
        // In 64 bits: 2^30 + 11025 Hz is four times 44100 only modulo 2^32.
        ChoiceRow{"RateBeyondIntTimesFour",
                  1073752849,
                  44100,
                  [](RunSettings& s) { s.fft2x = false; },
                  {Engine::Sinc, 0, -1, false}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavo
