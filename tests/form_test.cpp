/*
 * Drives the main window against fakes that record what it does instead of doing it: dialogs,
 * message boxes and started jobs land in lists that the tests read back. A test first queues the
 * answer a dialog will give, then calls the button's handler, then checks the boxes, the two log
 * windows and the recorded jobs. No job runs here, so a started job shows only as a pair such as
 * {1, 1}, whose second number tells worker 1 from worker 2. The first test builds its own objects
 * to see construction itself; the later ones share a fixture that also collects the names of
 * changed controls in `changed`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "form/TForm1.h"
#include "support/FakeJobControl.h"
#include "support/FormFixture.h"
#include "support/TestHost.h"

namespace tavo {
namespace {

using Start = FakeJobControl::Start;

// Reads each control's own flag. A set makes the comparison independent of design order, but it
// also merges equal names, so duplicates need the separate check at the end of the next test.
std::set<std::string> visible_controls(const TForm1& form) {
  std::set<std::string> names;
  for (const Control& c : form.controls())
    if (c.visible) names.insert(c.name);
  return names;
}

TEST(TForm1Start, NoticeBoxIsTheLastStartStepAndTheWindowHoldsItsStartValues) {
  TestHost host;
  FakeJobControl jobs;
  TForm2 form2;
  TForm3 form3;
  TForm1 form(host, jobs, form2, form3);

  // The title is set before the box, and the box is the only one.
  ASSERT_EQ(host.events, (std::vector<std::string>{"title Tavo", "box ご注意"}));
  // ASSERT rather than EXPECT: the lines below index messages[0], which must not be reached with
  // an empty list.
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text,
            "このプログラムはFFT法によってサンプリングレートを2倍に変換をする試作プログラムです。"
            "動作の保障はありません。");
  EXPECT_EQ(host.messages[0].buttons, MsgButtons::Ok);
  EXPECT_FALSE(form.Visible()) << "the front end shows the window after the box has closed";

  EXPECT_EQ(form.title(), "Tavo");
  EXPECT_EQ(form.Caption(), "FFT法による2倍アップサンプリング　試作品");
  EXPECT_EQ(form.text("ComboBox1"), "44100");
  EXPECT_EQ(form.text("Edit3"), "44100");
  EXPECT_EQ(form.text("Edit8"), "_x2");
  EXPECT_FALSE(form.checked("CheckBox6"));
  EXPECT_TRUE(form.FileList().empty());
  EXPECT_TRUE(form.InDir().empty());
  EXPECT_TRUE(form.OutDir().empty());

  // Exactly the workflow controls are shown; all settings, the batch and the test commands hide.
  EXPECT_EQ(visible_controls(form),
            (std::set<std::string>{"Button1", "Edit1", "Label6", "Label1", "Label2", "Button3", "Edit2", "Edit8",
                                   "ProgressBar1", "Button4", "Button2", "Button5"}));
  // Button7 is absent from the visible set above, so its enabled flag is checked apart from its
  // visibility.
  for (const char* name : {"Button3", "Button4", "Button7"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(form.control(name).enabled);
  }
  for (const char* name : {"Button8", "Button9", "Memo1"}) ASSERT_NE(form.find_control(name), nullptr);

  EXPECT_FALSE(form2.Visible());
  EXPECT_FALSE(form3.Visible());
  // A fresh log holds one empty line, not none; this is why the expected logs further down begin
  // with "".
  EXPECT_EQ(form2.lines(), std::vector<std::string>{""});
  EXPECT_EQ(form3.lines(), std::vector<std::string>{""});
  EXPECT_EQ(form2.Caption(), "Log - thread 1");
  EXPECT_EQ(form3.Caption(), "Log - thread 2");
  EXPECT_TRUE(jobs.started.empty());

  // Every control has a name of its own: a second design under a name would be found in place
  // of the first (the thread count's caption once took the down-sampling note's name).
  std::set<std::string> names;
  for (const Control& c : form.controls()) EXPECT_TRUE(names.insert(c.name).second) << c.name << " designed twice";
}

using TForm1Workflow = FormFixture;

TEST_F(TForm1Workflow, CancelledOpenDialogChangesNothingAndStartsNothing) {
  // A copy taken before the click, so the whole design can be compared afterwards, not just the
  // boxes the handler is known to write.
  const std::vector<Control> before = f().controls();
  host.cancel_open();
  f().Button1Click();

  ASSERT_EQ(host.open_calls.size(), 1u);
  EXPECT_EQ(host.open_calls[0].dialog.title, "WAVファイルの選択");
  EXPECT_EQ(host.open_calls[0].dialog.filter, "*.wav|*.wav");
  EXPECT_EQ(host.open_calls[0].dialog.default_ext, "*.wav");
  EXPECT_EQ(f().controls(), before);
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(form2.lines(), std::vector<std::string>{""});
  EXPECT_TRUE(jobs.started.empty());
}

struct NamingCase {
  const char* path;
  const char* suffix;
  const char* folder;
  const char* output;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace;
// without it a failing case is shown as raw bytes.
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.path << " + \"" << c.suffix << "\""; }

// The fixture already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would add a second Test base.
class InputNaming : public FormFixture, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(InputNaming, ConfirmedInputIsLoggedNamedAndInspectedByWorker1) {
  const NamingCase& c = GetParam();
  // The suffix has to be in place before the input is chosen, because the output name is built at
  // that moment.
  f().set_text("Edit8", c.suffix);
  changed.clear();
  choose_input(c.path);

  EXPECT_EQ(form2.lines(), (std::vector<std::string>{"", c.path, c.folder}));
  EXPECT_EQ(form3.lines(), std::vector<std::string>{""});
  EXPECT_EQ(f().text("Edit1"), c.path);
  EXPECT_EQ(f().text("Edit2"), c.output);
  EXPECT_EQ(f().OpenDialog1().file_name, c.path) << "the inspection reads the dialog's file name";
  EXPECT_EQ(jobs.started, (std::vector<Start>{{1, 1}}));
  // Views hear of both boxes, and the job is started after they are written.
  EXPECT_NE(std::find(changed.begin(), changed.end(), "Edit1"), changed.end());
  EXPECT_NE(std::find(changed.begin(), changed.end(), "Edit2"), changed.end());
}

// The name loses its last four characters, then gains the suffix and ".wav". So "take1.wav" gives
// "take1" and "take1_x2.wav", while "take1.wave" loses only "wave", keeps its dot and gives
// "take1._x2.wav". An empty suffix leads back to the input's own path.
INSTANTIATE_TEST_SUITE_P(Cases, InputNaming,
                         ::testing::Values(NamingCase{"/data/take1.wav", "_x2", "/data", "/data/take1_x2.wav"},
                                           NamingCase{"/data/take1.wave", "_x2", "/data", "/data/take1._x2.wav"},
                                           NamingCase{"/data/take1.wav", "", "/data", "/data/take1.wav"},
                                           NamingCase{"/take1.wav", "_x2", "/", "/take1_x2.wav"},
                                           NamingCase{"/音声/録音.wav", "_x2", "/音声", "/音声/録音_x2.wav"},
                                           // No extension: four whole characters go, never half a character.
                                           NamingCase{"/d/あいうえお", "-", "/d", "/d/あ-.wav"}));

TEST_F(TForm1Workflow, SaveDialogProposesTheOutputNameAndOnlyAConfirmationChangesIt) {
  choose_input("/data/take1.wav");
  host.cancel_save();
  f().Button3Click();
  ASSERT_EQ(host.save_calls.size(), 1u);
  EXPECT_EQ(host.save_calls[0].dialog.title, "保存するファイル名を設定");
  // The dialog is offered the bare file name, with the folder of Edit2 cut off.
  EXPECT_EQ(host.save_calls[0].dialog.file_name, "take1_x2.wav");
  EXPECT_EQ(f().text("Edit2"), "/data/take1_x2.wav");

  host.confirm_save("/out/other.wav");
  f().Button3Click();
  EXPECT_EQ(f().text("Edit2"), "/out/other.wav");
  // The one job is the inspection that choose_input started; it is deliberately still in the list.
  EXPECT_EQ(jobs.started.size(), 1u) << "choosing the output starts no job";

  // Worker 2's step 2 works on Edit12 alone.
  f().set_text("Edit12", "/w2/b_x2.wav");
  host.confirm_save("/w2/c.wav");
  // Calling the handler directly bypasses the enabled and visible checks that click() makes, so a
  // button that starts disabled can be tested too.
  f().Button7Click();
  EXPECT_EQ(host.save_calls.back().dialog.file_name, "b_x2.wav");
  EXPECT_EQ(f().text("Edit12"), "/w2/c.wav");
  EXPECT_EQ(f().text("Edit2"), "/out/other.wav");
}

TEST_F(TForm1Workflow, Worker2InputGoesToItsOwnBoxesButIsLoggedInWorker1Log) {
  host.confirm_open("/data/b.wav");
  f().Button6Click();
  EXPECT_EQ(f().text("Edit11"), "/data/b.wav");
  EXPECT_EQ(f().text("Edit12"), "/data/b_x2.wav");
  EXPECT_TRUE(f().text("Edit1").empty());
  EXPECT_EQ(form2.lines(), (std::vector<std::string>{"", "/data/b.wav", "/data"}));
  EXPECT_EQ(form3.lines(), std::vector<std::string>{""});
  EXPECT_EQ(jobs.started, (std::vector<Start>{{1, 2}}));
}

TEST_F(TForm1Workflow, ConvertStartsOneJobOnlyWhenTheSettingsPass) {
  choose_input("/data/take1.wav");
  // Drops the inspection job, so that an empty list below means the conversion was refused.
  jobs.started.clear();

  f().set_text("Edit3", "abc");
  f().Button4Click();
  EXPECT_TRUE(jobs.started.empty());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].caption, "エラー");

  f().set_text("Edit3", "44100");
  f().Button4Click();
  EXPECT_EQ(jobs.started, (std::vector<Start>{{2, 1}}));
  // Still the one box from the refused attempt: a conversion that passes shows none.
  EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(TForm1Workflow, ConvertRefusesAnOutputThatIsTheInputItself) {
  // Must come before choose_input, since only an empty suffix makes the proposed output equal the
  // input.
  f().set_text("Edit8", "");
  choose_input("/data/take1.wav");  // proposes /data/take1.wav as the output
  jobs.started.clear();
  f().Button4Click();
  EXPECT_TRUE(jobs.started.empty());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].caption, "エラー");
  EXPECT_EQ(host.messages[0].buttons, MsgButtons::Ok);
}

TEST_F(TForm1Workflow, LogButtonTogglesForm2AndWithTwoWorkersForm3) {
  f().Button5Click();
  EXPECT_TRUE(form2.Visible());
  EXPECT_FALSE(form3.Visible());
  EXPECT_EQ(form2.lines(), std::vector<std::string>{""});
  f().Button5Click();
  EXPECT_FALSE(form2.Visible());

  // Set while both logs are hidden, so the next two clicks show and hide them as a pair.
  f().set_checked("CheckBox7", true);
  f().Button5Click();
  EXPECT_TRUE(form2.Visible());
  EXPECT_TRUE(form3.Visible());
  f().Button5Click();
  EXPECT_FALSE(form2.Visible());
  EXPECT_FALSE(form3.Visible());
}

TEST_F(TForm1Workflow, EndButtonStopsTheWorkersAndEndsTheProgramOnce) {
  f().Button2Click();
  EXPECT_EQ(jobs.stop_all_calls, 1);
  EXPECT_EQ(host.closed, 1);
  EXPECT_TRUE(f().Closed());
  f().Close();
  // Destroys the window, so f() must not be used after this; the counters live in the fakes and
  // can still be read.
  form.reset();  // a closed window does not stop the workers again
  EXPECT_EQ(jobs.stop_all_calls, 1);
  EXPECT_EQ(host.closed, 1);
}

TEST_F(TForm1Workflow, ClickActsLikeTheUserOnlyOnEnabledShownControls) {
  EXPECT_FALSE(f().click("Button3")) << "disabled at start";
  EXPECT_FALSE(f().click("CheckBox4")) << "hidden";
  EXPECT_FALSE(f().checked("CheckBox4"));
  // An unknown name is simply refused here, whereas control() throws for one, as the last test
  // checks.
  EXPECT_FALSE(f().click("NoSuchControl"));
  EXPECT_TRUE(host.save_calls.empty());

  f().set_enabled("Button3", true);
  EXPECT_TRUE(f().click("Button3"));
  EXPECT_EQ(host.save_calls.size(), 1u);

  EXPECT_TRUE(f().click("Button5"));
  EXPECT_TRUE(form2.Visible());
}

TEST_F(TForm1Workflow, ListenersHearChangesOnlyAndMayLeaveWhileBeingTold) {
  f().set_text("Edit3", "44100");  // the value it has
  f().set_enabled("Button1", true);
  f().set_position("ProgressBar1", 0);
  EXPECT_TRUE(changed.empty());

  // Out of range on purpose: 250 is held at 100, and the listener hears of it once.
  f().set_position("ProgressBar1", 250);
  EXPECT_EQ(f().control("ProgressBar1").position, 100);
  EXPECT_EQ(changed, std::vector<std::string>{"ProgressBar1"});

  int calls = 0;
  int self = 0;
  // The lambda captures `self` by reference because its number is known only once add_listener
  // returns. It removes itself during the first call, so the second text change leaves `calls` at
  // 1.
  self = f().add_listener([&](std::string_view) {
    ++calls;
    f().remove_listener(self);
  });
  f().set_text("Edit1", "x");
  f().set_text("Edit1", "y");
  EXPECT_EQ(calls, 1);
  // ProgressBar1 once and Edit1 twice: the other listener misses nothing when its neighbour leaves
  // in mid-call.
  EXPECT_EQ(changed.size(), 3u);

  std::vector<std::string> log_changes;
  form2.add_listener([&](std::string_view name) { log_changes.emplace_back(name); });
  form2.append_line("a");
  form2.set_visible(true);
  // Appending a line is reported under the memo's name, a change of visibility under the window's
  // own.
  EXPECT_EQ(log_changes, (std::vector<std::string>{"Memo1", "Form2"}));
  EXPECT_THROW(f().control("NoSuchControl"), std::out_of_range);
}

}  // namespace
}  // namespace tavo
