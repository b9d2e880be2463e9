#include <gtest/gtest.h>

#include <utility>

#include "form/WindowSettings.h"
#include "support/FormFixture.h"

namespace tavo {
namespace {

using Settings = FormFixture;

// The baseline for the table below: a row sets only the boxes it names, so the remaining values
// have to pass by themselves or its expected result means nothing.
TEST_F(Settings, ValuesAsBuiltPassSilently) {
  EXPECT_TRUE(f().CheckSettings());
  EXPECT_TRUE(host.messages.empty());
}

struct CheckCase {
  std::vector<std::pair<const char*, const char*>> values;  ///< control, text
  const char* message;                                      ///< nullptr: passes
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckCase. A failing row then shows as Edit9="0" Edit6="abc" instead of raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
  for (const auto& [control, text] : c.values) *os << control << "=\"" << text << "\" ";
}

// FormFixture already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class CheckSettingsCases : public FormFixture, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckSettingsCases, FirstFailureInTableOrderIsTheOnlyMessage) {
  const CheckCase& c = GetParam();
  for (const auto& [control, text] : c.values) f().set_text(control, text);
  const bool ok = f().CheckSettings();
  // A passing row must leave here, because the code below reads the first message.
  if (!c.message) {
    EXPECT_TRUE(ok);
    EXPECT_TRUE(host.messages.empty());
    return;
  }
  EXPECT_FALSE(ok);
  // Fatal, since the next lines index the first message. Exactly one message also shows that the
  // check stops at its first failure, even in rows with several bad values.
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, c.message);
  EXPECT_EQ(host.messages[0].caption, "エラー");
  EXPECT_EQ(host.messages[0].buttons, MsgButtons::Ok);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckSettingsCases,
    ::testing::Values(
        CheckCase{{{"Edit3", "44100.5"}}, "サンプリング周波数fsが整数ではありません。"},
        CheckCase{{{"Edit3", "直接入力"}}, "サンプリング周波数fsが整数ではありません。"},
        CheckCase{{{"Edit3", "0"}}, "サンプリング周波数fsが正の整数ではありません。"},
        CheckCase{{{"Edit3", "-8000"}}, "サンプリング周波数fsが正の整数ではありません。"},
        CheckCase{{{"Edit3", " 48000 "}}, nullptr},
        CheckCase{{{"Edit7", "x"}}, "積和計算する指数の範囲が整数ではありません。"},
        CheckCase{{{"Edit7", "0"}}, "積和計算する指数の範囲が正の整数ではありません。"},
        CheckCase{{{"Edit5", "100dB"}}, "減衰量が整数ではありません。"},
        CheckCase{{{"Edit5", "49"}}, "減推量が50以上の正の整数ではありません。"}, CheckCase{{{"Edit5", "50"}}, nullptr},
        CheckCase{{{"Edit6", "abc"}}, "通過域が実数ではありません。"},
        CheckCase{{{"Edit6", "1"}}, "通過域が0～1内の範囲ではありません。"},
        CheckCase{{{"Edit6", "0"}}, "通過域が0～1内の範囲ではありません。"},
        CheckCase{{{"Edit6", "-0.5"}}, "通過域が0～1内の範囲ではありません。"},
        CheckCase{{{"Edit6", "0.999"}}, nullptr},
        CheckCase{{{"Edit9", "2k"}}, "sin テーブルの大きさが整数ではありません。"},
        CheckCase{{{"Edit9", "0"}}, "sin テーブルの大きさが正の整数ではありません。"},
        // Mended: the sizes that the sum range and the sine table give are bounded.
        CheckCase{{{"Edit7", "32768"}, {"Edit9", "1000000"}}, nullptr},
        CheckCase{{{"Edit7", "32769"}}, "積和計算する指数の範囲が32768以下の正の整数ではありません。"},
        CheckCase{{{"Edit7", "2147483647"}}, "積和計算する指数の範囲が32768以下の正の整数ではありません。"},
        CheckCase{{{"Edit9", "1000001"}}, "sin テーブルの大きさが1000000以下の正の整数ではありません。"},
        // Mended: the attenuation is bounded as the zero-insertion FIR's (millions of dB asked the
        // sinc pass for millions of taps).
        CheckCase{{{"Edit5", "250"}}, nullptr},
        CheckCase{{{"Edit5", "251"}}, "減衰量が50～250内の範囲ではありません。"},
        CheckCase{{{"Edit5", "2400000"}}, "減衰量が50～250内の範囲ではありません。"},
        CheckCase{{{"Edit5", "2.4e6"}}, "減衰量が整数ではありません。"},
        // Mended: the zero-insertion FIR and the volume are checked too (they were read unchecked).
        CheckCase{{{"Edit13", "x"}}, "零挿入FIRのcut offが実数ではありません。"},
        CheckCase{{{"Edit13", "0"}}, "零挿入FIRのcut offが0～0.5内の範囲ではありません。"},
        CheckCase{{{"Edit13", "0.5"}}, "零挿入FIRのcut offが0～0.5内の範囲ではありません。"},
        CheckCase{{{"Edit13", "0.4999"}, {"Edit14", "50"}, {"Edit15", "0.4999"}, {"Edit17", "-12.5"}}, nullptr},
        CheckCase{{{"Edit14", "1e2x"}}, "零挿入FIRの減衰量が実数ではありません。"},
        CheckCase{{{"Edit14", "49.9"}}, "零挿入FIRの減衰量が50～250内の範囲ではありません。"},
        CheckCase{{{"Edit14", "250"}}, nullptr},
        CheckCase{{{"Edit14", "250.5"}}, "零挿入FIRの減衰量が50～250内の範囲ではありません。"},
        CheckCase{{{"Edit15", ""}}, "零挿入FIRの減衰幅が実数ではありません。"},
        CheckCase{{{"Edit15", "0"}}, "零挿入FIRの減衰幅が0～0.5内の範囲ではありません。"},
        CheckCase{{{"Edit15", "-0.01"}}, "零挿入FIRの減衰幅が0～0.5内の範囲ではありません。"},
        CheckCase{{{"Edit17", "loud"}}, "Volume [dB]が実数ではありません。"},
        // The later checks come after the designed ones, in the order of the boxes above.
        CheckCase{{{"Edit7", "40000"}, {"Edit9", "0"}}, "sin テーブルの大きさが正の整数ではありません。"},
        CheckCase{{{"Edit5", "300"}, {"Edit9", "0"}}, "sin テーブルの大きさが正の整数ではありません。"},
        CheckCase{{{"Edit9", "2000000"}, {"Edit5", "300"}, {"Edit7", "40000"}},
                  "積和計算する指数の範囲が32768以下の正の整数ではありません。"},
        CheckCase{{{"Edit9", "2000000"}, {"Edit5", "300"}}, "減衰量が50～250内の範囲ではありません。"},
        CheckCase{{{"Edit17", "x"}, {"Edit15", "0"}, {"Edit13", "1"}, {"Edit9", "2000000"}},
                  "sin テーブルの大きさが1000000以下の正の整数ではありません。"},
        CheckCase{{{"Edit17", "x"}, {"Edit15", "0"}, {"Edit14", "1"}},
                  "零挿入FIRの減衰量が50～250内の範囲ではありません。"},
        // Several bad values: the earliest step of the table wins, not the order they were set.
        CheckCase{{{"Edit9", "0"}, {"Edit6", "abc"}, {"Edit3", "0"}}, "サンプリング周波数fsが正の整数ではありません。"},
        CheckCase{{{"Edit9", "x"}, {"Edit5", "10"}, {"Edit7", "x"}}, "積和計算する指数の範囲が整数ではありません。"},
        CheckCase{{{"Edit9", "x"}, {"Edit6", "2"}}, "通過域が0～1内の範囲ではありません。"}));

// The attenuation's box names the setting, its value and the range it takes, for a reader
// without Japanese (the command line prints it), like the other bounded boxes.
TEST_F(Settings, AttenuationAboveItsBoundSaysTheRangeInEnglishToo) {
  f().set_text("Edit5", "2400000");
  EXPECT_FALSE(f().CheckSettings());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].detail,
            "Edit5 (the stop-band attenuation, dB) is '2400000'; it takes a whole number from 50 to 250");
  host.messages.clear();
  f().set_text("Edit5", "49");
  EXPECT_FALSE(f().CheckSettings());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "減推量が50以上の正の整数ではありません。");
  EXPECT_EQ(host.messages[0].detail,
            "Edit5 (the stop-band attenuation, dB) is '49'; it takes a whole number from 50 to 250");
}

TEST_F(Settings, ComboBoxCopiesEveryChosenEntryIntoTheRateBox) {
  const std::vector<std::string> items = f().control("ComboBox1").items;
  // Fixes the valid indexes at 0 to 11, which the refused selection of 12 further down relies on.
  ASSERT_EQ(items.size(), 12u);
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    SCOPED_TRACE(items[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(f().select_item("ComboBox1", i));
    EXPECT_EQ(f().text("Edit3"), items[static_cast<std::size_t>(i)]);
  }
  // The last entry, "直接入力", is copied as well and then fails the rate check.
  EXPECT_EQ(f().text("Edit3"), "直接入力");
  EXPECT_FALSE(f().CheckSettings());
  // Being the first message, it also shows that the selections in the loop raised none of their
  // own.
  EXPECT_EQ(host.messages.at(0).text, "サンプリング周波数fsが整数ではありません。");
  // One past the last index: the selection is refused and the rate box keeps its text.
  EXPECT_FALSE(f().select_item("ComboBox1", 12));
  EXPECT_EQ(f().text("Edit3"), "直接入力");
}

TEST_F(Settings, CheckBox9UnchecksTheOthersInOrderAndCheckBox10HandsBackVisibility) {
  f().set_checked("CheckBox1", true);
  f().set_checked("CheckBox2", true);
  f().set_checked("CheckBox10", true);  // unchecks 1, 2, 8 and 9 (already off)
  EXPECT_FALSE(f().checked("CheckBox1"));
  EXPECT_FALSE(f().checked("CheckBox2"));
  EXPECT_FALSE(f().checked("CheckBox8"));
  EXPECT_FALSE(f().control("CheckBox1").visible);

  // Box 1 can be set from code while hidden. It has to be on here, or unchecking it would be no
  // change in the next step.
  f().set_checked("CheckBox1", true);
  changed.clear();
  // Boxes 2 and 8 are already off and add no entry. The five names are therefore 9 checked, 1
  // unchecked, 10 unchecked, then 1 and 2 shown.
  f().set_checked("CheckBox9", true);
  // 10 is unchecked last, and its handler then shows 1 and 2.
  EXPECT_EQ(changed, (std::vector<std::string>{"CheckBox9", "CheckBox1", "CheckBox10", "CheckBox1", "CheckBox2"}));
  EXPECT_TRUE(f().checked("CheckBox9"));
  EXPECT_FALSE(f().checked("CheckBox10"));
  EXPECT_FALSE(f().checked("CheckBox1"));
  EXPECT_TRUE(f().control("CheckBox1").visible);
  EXPECT_TRUE(f().control("CheckBox2").visible);

  // The mirror case.
  f().set_visible("CheckBox1", false);
  // Checking 10 left box 1 hidden at the start of the test, when 9 was off. Now 9 is on and gets
  // unchecked as well, and box 1 ends visible although it was hidden by hand just before.
  f().set_checked("CheckBox10", true);
  EXPECT_FALSE(f().checked("CheckBox9"));
  EXPECT_TRUE(f().control("CheckBox1").visible);
}

TEST_F(Settings, CheckBox12UnchecksTheFilterOffBoxOnlyWhenChecked) {
  f().set_checked("CheckBox2", true);
  f().set_checked("CheckBox12", true);
  EXPECT_FALSE(f().checked("CheckBox2"));
  f().set_checked("CheckBox2", true);
  // Box 2 was set again while 12 was on, so this step shows that switching 12 off leaves it alone.
  f().set_checked("CheckBox12", false);
  EXPECT_TRUE(f().checked("CheckBox2"));
}

TEST_F(Settings, OutputDepthBoxesExcludeEachOtherAndSetTheAttenuation) {
  f().set_checked("CheckBox11", true);
  EXPECT_EQ(f().text("Edit5"), "110");

  // Box 11 goes off within this call, yet the text must end at 110, not at the 100 that switching
  // box 15 off gives below.
  f().set_checked("CheckBox15", true);
  EXPECT_TRUE(f().checked("CheckBox15"));
  EXPECT_FALSE(f().checked("CheckBox11"));
  EXPECT_EQ(f().text("Edit5"), "110");

  f().set_checked("CheckBox15", false);
  EXPECT_EQ(f().text("Edit5"), "100");

  // Setting a box to the state it has runs no handler.
  f().set_text("Edit5", "77");
  // 77 is neither 110 nor 100, so a handler that ran would show in the text.
  f().set_checked("CheckBox11", false);
  f().set_checked("CheckBox15", false);
  EXPECT_EQ(f().text("Edit5"), "77");
}

// The Settings dialog's group, through the window's controls: applying a group and reading it
// back gives the group, with the depth boxes' couplings (the stop band of the deeper outputs),
// from any group before it; doubling puts the designed target rate back.
TEST_F(Settings, AGroupOfSettingsAppliedReadsBackWithTheBoxesCouplings) {
  EXPECT_EQ(window_settings(f()), WindowSettings{}) << "the designed window";
  EXPECT_EQ(designed_window_settings(f()), WindowSettings{});
  WindowSettings cli = designed_window_settings(f());
  cli.depth = OutputDepth::KeepInput;
  cli.more_formats = cli.rf64 = cli.metadata = cli.precise = cli.keep_channels = true;
  EXPECT_EQ(cli_window_settings(f()), cli) << "cli_default_settings() over the designed values";

  const OutputDepth depths[] = {OutputDepth::Pcm24,   OutputDepth::Float64,   OutputDepth::Pcm32,
                                OutputDepth::Float32, OutputDepth::KeepInput, OutputDepth::Designed16};
  for (const OutputDepth depth : depths) {
    SCOPED_TRACE(static_cast<int>(depth));
    WindowSettings s;
    s.any_rate = depth != OutputDepth::Designed16;
    s.rate = "48000";
    s.depth = depth;
    s.precise = s.dither = depth == OutputDepth::Pcm24;
    s.threads = "3";
    apply_window_settings(f(), s);
    if (!s.any_rate) s.rate = "44100";
    EXPECT_EQ(window_settings(f()), s);
    const bool deep = depth != OutputDepth::KeepInput && depth != OutputDepth::Designed16;
    EXPECT_EQ(f().text("Edit5"), deep ? "110" : "100");
    EXPECT_EQ(f().text("Edit8"), s.any_rate ? "_48k" : "_x2") << "the suffix follows the rate";
    EXPECT_TRUE(f().CheckSettings());
  }
  // A suffix the user typed stays; the proposed output of the open file follows one that
  // follows the rate.
  f().set_text("Edit1", "/music/take.wav");
  f().set_text("Edit2", "/music/take_x2.wav");
  WindowSettings any = window_settings(f());
  any.any_rate = true;
  any.rate = "96000";
  apply_window_settings(f(), any);
  EXPECT_EQ(f().text("Edit2"), "/music/take_96k.wav");
  f().set_text("Edit8", "_mine");
  apply_window_settings(f(), WindowSettings{});
  EXPECT_EQ(f().text("Edit8"), "_mine");
  EXPECT_EQ(f().text("Edit3"), "44100");

  // Nothing changed: nothing to tell.
  changed.clear();
  apply_window_settings(f(), window_settings(f()));
  EXPECT_TRUE(changed.empty());
  TestHost other_host;
  FakeJobControl other_jobs;
  TForm2 other_log;
  TForm3 other_log2;
  const TForm1 fresh(other_host, other_jobs, other_log, other_log2);
  EXPECT_EQ(f().designed_values(), fresh.controls()) << "the designed values are those of a new window";
}

TEST_F(Settings, ShortFilterButtonSetsAnAttenuationTheCheckAccepts) {
  f().Button10Click();
  EXPECT_EQ(f().text("Edit5"), "60");
  // 60 lies above the lower limit of 50 in the table, and the other boxes still hold their built
  // values.
  EXPECT_TRUE(f().CheckSettings());
}

}  // namespace
}  // namespace tavo
