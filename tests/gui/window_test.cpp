// The desktop program through its real widgets: the Qt views bound to the window model, the Qt
// host answering dialogs and boxes from its queue, and the real conversion jobs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "gui/TavoApp.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace tavo {
namespace {

const std::string kCaption = "FFT法による2倍アップサンプリング　試作品";
const char* const kNotice =
    "このプログラムはFFT法によってサンプリングレートを2倍に変換をする試作プログラムです。"
    "動作の保障はありません。";

std::vector<std::string> memo_lines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  for (const QString& l : memo->toPlainText().split(QLatin1Char('\n'))) lines.push_back(l.toStdString());
  return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The percentage of a title part of the form PREFIX "34%", or -1 for any other form.
int percent_of(const std::string& part, const std::string& prefix = "") {
  if (!starts_with(part, prefix) || part.size() < prefix.size() + 2 || part.back() != '%') return -1;
  const std::string digits = part.substr(prefix.size(), part.size() - prefix.size() - 1);
  return all_digits(digits) ? std::stoi(digits) : -1;
}

class GuiWindow : public ::testing::Test {
 protected:
  GuiWindow() { app.show(); }

  QWidget* w(const char* name) {
    QWidget* widget = app.view1().widget(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QString text(const char* name) {
    QWidget* widget = w(name);
    if (auto* e = qobject_cast<QLineEdit*>(widget)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(widget)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) return b->text();
    return {};
  }
  /// A user's click: waits first, like a user, for running jobs to end.
  void click(const char* name) {
    wait_jobs();
    QTest::mouseClick(w(name), Qt::LeftButton);
  }
  void wait_jobs() {
    app.host().ui().pump_until([this] { return app.jobs().running() == 0; });
  }
  std::vector<std::string> log1() { return memo_lines(app.view2().memo()); }
  std::string title() { return app.view1().windowTitle().toStdString(); }
  std::string status() { return app.view1().status_bar()->currentMessage().toStdString(); }

  test::TempDir dir;
  TavoApp app{true};
};

TEST(GuiStart, NoticeBoxComesBeforeAnyWindowIsShown) {
  TavoApp app(true);
  ASSERT_EQ(app.host().boxes().size(), 1u);
  const QtHost::BoxShown& box = app.host().boxes()[0];
  EXPECT_EQ(box.caption, "ご注意");
  EXPECT_EQ(box.text, kNotice);
  EXPECT_EQ(box.buttons, MsgButtons::Ok);
  EXPECT_EQ(box.visible_windows, 0);
  EXPECT_FALSE(app.view1().isVisible());

  app.show();
  EXPECT_TRUE(app.view1().isVisible());
  EXPECT_FALSE(app.view2().isVisible());
  EXPECT_FALSE(app.view3().isVisible());
  EXPECT_EQ(app.view1().windowTitle().toStdString(), "FFT法による2倍アップサンプリング　試作品");
  EXPECT_EQ(app.view1().form_area()->size(), QSize(710, 441)) << "the designed form under the menu bar";
  EXPECT_EQ(app.view1().form_area()->geometry().bottom(), app.view1().height() - 1);
  EXPECT_GT(app.view1().menu_bar()->height(), 10);
  EXPECT_EQ(app.view1().menu_bar()->geometry().bottom() + 1, app.view1().form_area()->y());
  EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "Tavo");
  EXPECT_EQ(app.view2().windowTitle().toStdString(), "Log - thread 1");
  EXPECT_EQ(app.view3().windowTitle().toStdString(), "Log - thread 2");
}

TEST_F(GuiWindow, WidgetsShowTheDesignedControlsAndStates) {
  const std::set<std::string> shown_by_design{"Button1", "Edit1", "Label6",       "Label1",  "Label2",  "Button3",
                                              "Edit2",   "Edit8", "ProgressBar1", "Button4", "Button2", "Button5"};
  std::set<std::string> shown;
  for (const Control& c : app.form1().controls()) {
    SCOPED_TRACE(c.name);
    QWidget* widget = w(c.name.c_str());
    ASSERT_NE(widget, nullptr);
    if (widget->isVisibleTo(&app.view1())) shown.insert(c.name);
    EXPECT_EQ(widget->isEnabled(), c.enabled);
    if (c.width > 0 && c.visible) {
      EXPECT_EQ(widget->geometry(), QRect(c.left, c.top, c.width, c.height));
    }
  }
  EXPECT_EQ(shown, shown_by_design);

  EXPECT_EQ(text("Button1").toStdString(), "(1)WAVファイルの読み込み");
  EXPECT_EQ(text("Button3").toStdString(), "(2)保存ファイルの設定");
  EXPECT_EQ(text("Button4").toStdString(), "(3)変換");
  EXPECT_EQ(text("Button2").toStdString(), "(4)終わり");
  EXPECT_EQ(text("Button5").toStdString(), "Log表示");
  EXPECT_EQ(text("Label6").toStdString(), "追加する語尾");
  EXPECT_EQ(text("Edit8").toStdString(), "_x2");
  for (const char* name : {"Button1", "Button2", "Button5"}) EXPECT_TRUE(w(name)->isEnabled()) << name;
  for (const char* name : {"Button3", "Button4"}) EXPECT_FALSE(w(name)->isEnabled()) << name;
  auto* bar = qobject_cast<QProgressBar*>(w("ProgressBar1"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(w("Label6")->font().pixelSize(), 11);

  // The designed Windows font first, then a Japanese font that is installed here.
  const QFont font = app.view1().font();
  ASSERT_FALSE(font.families().isEmpty());
  EXPECT_EQ(font.families().front().toStdString(), "ＭＳ Ｐゴシック");
  EXPECT_EQ(font.pixelSize(), 12);
  if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP")))
    GTEST_SKIP() << "Noto Sans CJK JP is not installed (fonts-noto-cjk)";
  EXPECT_TRUE(font.families().contains(QFontInfo(font).family())) << "resolved to a listed family";
  EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'法')) << "the resolved font has the Japanese glyphs";
}

TEST_F(GuiWindow, FourStepsThroughTheWidgets) {
  const std::string in = test::write_wav(dir.file("take1.wav"), test::stereo_ramp(44100, 12000));
  const std::string out = dir.file("chosen.wav");

  // A cancelled open dialog changes nothing and starts nothing.
  app.host().cancel_open();
  click("Button1");
  EXPECT_EQ(app.jobs().running(), 0);
  EXPECT_TRUE(text("Edit1").isEmpty());
  EXPECT_EQ(log1(), std::vector<std::string>{""});

  // (1) choose and inspect.
  app.host().confirm_open(in);
  click("Button1");
  wait_jobs();
  ASSERT_EQ(app.host().open_dialogs().size(), 2u);
  EXPECT_EQ(app.host().open_dialogs()[1].title, "WAVファイルの選択");
  EXPECT_EQ(text("Edit1").toStdString(), in);
  EXPECT_EQ(text("Edit2").toStdString(), dir.file("take1_x2.wav"));
  EXPECT_EQ(text("Label1").toStdString(), "サンプリング周波数 44100 Hz");
  EXPECT_EQ(text("Label2").toStdString(), "ステレオ");
  EXPECT_TRUE(w("Button3")->isEnabled());
  EXPECT_TRUE(w("Button4")->isEnabled());
  std::vector<std::string> lines = log1();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], in);
  EXPECT_EQ(lines[2], dir.str());
  for (const char* header : {"RIFF", "WAVE", " freq=44100", " nchannel=2", " nbit=16", "data"})
    EXPECT_TRUE(contains(lines, header)) << header;

  // (2) choose the output: the dialog proposes the name part of the proposed path.
  app.host().confirm_save(out);
  click("Button3");
  ASSERT_EQ(app.host().save_dialogs().size(), 1u);
  EXPECT_EQ(app.host().save_dialogs()[0].title, "保存するファイル名を設定");
  EXPECT_EQ(app.host().save_dialogs()[0].file_name, "take1_x2.wav");
  EXPECT_EQ(text("Edit2").toStdString(), out);

  // (3) convert: the job runs to its end and the convert button comes back.
  const std::size_t before = log1().size();
  const auto started = std::chrono::steady_clock::now();
  click("Button4");
  wait_jobs();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(app.jobs().running(), 0);
  EXPECT_TRUE(w("Button4")->isEnabled());
  EXPECT_GT(log1().size(), before) << "the conversion writes its log";
  EXPECT_EQ(qobject_cast<QProgressBar*>(w("ProgressBar1"))->value(), 100);
  EXPECT_TRUE(contains(log1(), "open hozon file (trans02)"));
  EXPECT_TRUE(contains(log1(), "output sampling frequecny is set to 2 times of input: 88200"));
  const test::WavInfo converted = test::read_wav(out);
  EXPECT_EQ(converted.rate, 88200u);
  ASSERT_EQ(converted.block_align, 4u);
  EXPECT_EQ(converted.data_size / 4u, 2u * 12000u) << "twice the frames";
  // The end shows in the status line and in the log: output, rate, frames written, time taken.
  const std::string end_line = status();
  const std::string done = "変換完了: " + out + " 88200 Hz 24000 frames ";
  ASSERT_TRUE(starts_with(end_line, done) && end_line.size() > done.size() + 2) << end_line;
  const std::string seconds = end_line.substr(done.size(), end_line.size() - done.size() - 2);
  const std::size_t dot = seconds.find('.');
  ASSERT_TRUE(dot != std::string::npos && all_digits(seconds.substr(0, dot)) && seconds.substr(dot + 1).size() == 1 &&
              all_digits(seconds.substr(dot + 1)) && end_line.substr(end_line.size() - 2) == " s")
      << end_line;
  EXPECT_LE(std::stod(seconds), took + 0.05) << "timed from the start of this conversion";
  EXPECT_EQ(log1().back(), end_line);
  EXPECT_EQ(title(), kCaption) << "no conversion runs: the caption alone";

  // (4) end: with no conversion running nothing is asked; the model closes, and the windows go.
  const std::size_t boxes = app.host().boxes().size();
  click("Button2");
  EXPECT_EQ(app.host().boxes().size(), boxes);
  EXPECT_TRUE(app.form1().Closed());
  EXPECT_FALSE(app.view1().isVisible());
  EXPECT_FALSE(app.view2().isVisible());
}

// A file the inspection refuses leaves nothing of the file shown before it: no rate or
// channels, an empty bar, and (2) and (3) off until a file opens, so that no conversion of the
// earlier file's plan can start.
TEST_F(GuiWindow, ARefusedFileClearsTheShownFileUntilOneOpens) {
  const std::string good = test::write_wav(dir.file("ok.wav"), test::stereo_ramp(44100, 4000));
  const std::string text_file = dir.file("notes.txt");
  test::write_file(text_file, {'N', 'o', 't', ' ', 'W', 'A', 'V', '\n'});
  auto* bar = qobject_cast<QProgressBar*>(w("ProgressBar1"));
  ASSERT_NE(bar, nullptr);
  app.host().confirm_open(good);
  click("Button1");
  click("Button4");
  wait_jobs();
  ASSERT_EQ(bar->value(), 100);
  for (const std::string& refused : {text_file, test::write_wav(dir.file("eight.wav"), test::stereo_ramp(44100, 100, 8))}) {
    SCOPED_TRACE(refused);
    app.host().confirm_open(good);
    click("Button1");
    wait_jobs();
    app.form1().set_position("ProgressBar1", 100);
    ASSERT_TRUE(w("Button4")->isEnabled());

    app.host().confirm_open(refused);
    click("Button1");
    wait_jobs();
    EXPECT_EQ(text("Label1"), QString());
    EXPECT_EQ(text("Label2"), QString());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(w("Button3")->isEnabled());
    EXPECT_FALSE(w("Button4")->isEnabled());
    const std::size_t lines = log1().size();
    EXPECT_FALSE(app.form1().click("Button4")) << "(3) cannot be clicked";
    EXPECT_EQ(app.jobs().running(), 0);
    EXPECT_EQ(log1().size(), lines) << "nothing planned, nothing converted";
  }

  app.host().confirm_open(good);
  click("Button1");
  wait_jobs();
  EXPECT_EQ(text("Label1").toStdString(), "サンプリング周波数 44100 Hz");
  EXPECT_EQ(text("Label2").toStdString(), "ステレオ");
  EXPECT_TRUE(w("Button3")->isEnabled());
  EXPECT_TRUE(w("Button4")->isEnabled());
}

TEST_F(GuiWindow, Button5TogglesTheLogWindow) {
  click("Button5");
  EXPECT_TRUE(app.view2().isVisible());
  EXPECT_FALSE(app.view3().isVisible()) << "the second worker's log stays hidden";
  EXPECT_EQ(log1(), std::vector<std::string>{""}) << "one empty line before any job";
  EXPECT_EQ(app.view2().memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(app.view2().memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  click("Button5");
  EXPECT_FALSE(app.view2().isVisible());

  // Closed by its frame, the window is hidden in the model too, so the next press shows it.
  click("Button5");
  app.view2().close();
  EXPECT_FALSE(app.form2().Visible());
  click("Button5");
  EXPECT_TRUE(app.view2().isVisible());
  click("Button5");

  // With the second worker on, the press shows both log windows.
  app.form1().set_checked("CheckBox7", true);
  click("Button5");
  EXPECT_TRUE(app.view2().isVisible());
  EXPECT_TRUE(app.view3().isVisible());
}

TEST_F(GuiWindow, ProgressLogAndTitleFromAWorkerReachTheWidgets) {
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    for (int p = 0; p <= 100; p += 25) {
      app.port().log(1, "step " + std::to_string(p));
      app.port().set_progress(1, p);
      app.port().set_title(" " + std::to_string(p) + "%");
    }
    finished = true;
  });
  app.host().ui().pump_until([&] { return finished.load(); });
  worker.join();

  EXPECT_EQ(qobject_cast<QProgressBar*>(w("ProgressBar1"))->value(), 100);
  EXPECT_EQ(log1(), (std::vector<std::string>{"", "step 0", "step 25", "step 50", "step 75", "step 100"}));
  EXPECT_EQ(app.form1().title(), " 100%");
  EXPECT_EQ(title(), kCaption) << "a title with no conversion running is not shown";

  app.form1().set_position("ProgressBar1", 40);
  EXPECT_EQ(qobject_cast<QProgressBar*>(w("ProgressBar1"))->value(), 40);
}

TEST_F(GuiWindow, TwoWorkersKeepToTheirOwnBarAndLogAndLoseNoTitleEdit) {
  constexpr int kEdits = 200;
  std::atomic<int> finished{0};
  auto work = [&](unsigned worker, char mark) {
    for (int i = 0; i < kEdits; ++i) app.port().update_title([mark](const std::string& t) { return t + mark; });
    app.port().set_progress(worker, worker == 2 ? 30 : 70);
    app.port().log(worker, std::string("worker ") + mark);
    ++finished;
  };
  app.form1().set_title("");
  std::thread one(work, 1u, '1');
  std::thread two(work, 2u, '2');
  app.host().ui().pump_until([&] { return finished.load() == 2; });
  one.join();
  two.join();

  const std::string title = app.form1().title();
  EXPECT_EQ(title.size(), 2u * kEdits) << "a read-modify-write of the title was lost";
  EXPECT_EQ(std::count(title.begin(), title.end(), '1'), kEdits);
  EXPECT_EQ(qobject_cast<QProgressBar*>(w("ProgressBar1"))->value(), 70);
  EXPECT_EQ(qobject_cast<QProgressBar*>(w("ProgressBar2"))->value(), 30);
  EXPECT_EQ(log1(), (std::vector<std::string>{"", "worker 1"}));
  EXPECT_EQ(memo_lines(app.view3().memo()), (std::vector<std::string>{"", "worker 2"}));
}

TEST_F(GuiWindow, ClosingTheWindowWaitsForTheRunningJob) {
  app.host().confirm_open(test::write_wav(dir.file("take.wav"), test::stereo_ramp(44100, 4000)));
  QTest::mouseClick(w("Button1"), Qt::LeftButton);
  app.view1().close();  // at once, while the inspection may still run
  EXPECT_TRUE(app.form1().Closed());
  EXPECT_EQ(app.jobs().running(), 0);
  EXPECT_FALSE(app.view1().isVisible());
}

// Closing while a conversion runs stops it: the previous output stays as it was and nothing of
// the unfinished one is left.
TEST_F(GuiWindow, ClosingDuringAConversionKeepsThePreviousOutput) {
  const std::string in = test::write_wav(dir.file("take.wav"), test::stereo_ramp(44100, 60 * 44100));
  const std::vector<std::uint8_t> previous = {'o', 'l', 'd'};
  test::write_file(dir.file("take_x2.wav"), previous);
  app.host().confirm_open(in);
  click("Button1");
  wait_jobs();
  app.host().answer_message(kMsgOk);  // replace the previous output
  click("Button4");
  app.view1().close();
  EXPECT_TRUE(app.form1().Closed());
  EXPECT_EQ(app.jobs().running(), 0);
  EXPECT_EQ(test::read_file(dir.file("take_x2.wav")), previous);
  for (const auto& e : std::filesystem::directory_iterator(dir.str()))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
}

// While a conversion runs the main window's title carries the jobs' title text ahead of the
// caption; when none runs, the caption alone. The display name, which Qt adds to the title of
// every window made later (the boxes), never carries a percentage.
TEST_F(GuiWindow, TitleShowsTheConversionsPercentageThenTheCaptionAgain) {
  std::vector<std::string> jobs_titles;  // the job's part of each title shown, "" for the caption
  QObject::connect(&app.view1(), &QWidget::windowTitleChanged, &app.view1(), [&](const QString& t) {
    const std::string s = t.toStdString();
    const std::string tail = " - " + kCaption;
    if (s == kCaption)
      jobs_titles.emplace_back();
    else if (s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0)
      jobs_titles.push_back(s.substr(0, s.size() - tail.size()));
    else
      ADD_FAILURE() << "title " << s;
  });

  // One file, twice: the second conversion starts from its own percentage, not the first's 100%.
  // Long enough for several reads with 8 threads.
  app.host().confirm_open(test::write_wav(dir.file("take1.wav"), test::stereo_ramp(44100, 8 * 44100)));
  click("Button1");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    jobs_titles.clear();
    if (run == 1) app.host().answer_message(kMsgOk);  // replace the first run's output
    click("Button4");
    wait_jobs();
    ASSERT_GE(jobs_titles.size(), 3u);
    EXPECT_EQ(jobs_titles.back(), "") << "the caption alone at the end";
    jobs_titles.pop_back();
    int last = -1;
    for (const std::string& t : jobs_titles) {
      const int p = percent_of(t);
      ASSERT_GE(p, 0) << t;
      EXPECT_GT(p, last) << t;
      last = p;
    }
    EXPECT_LT(percent_of(jobs_titles.front()), 50);
    EXPECT_EQ(last, 100);
  }

  // Two workers through a folder: the two-worker form, each worker's part as the jobs write it.
  std::filesystem::create_directory(dir.file("batch"));
  test::write_wav(dir.file("batch/b.wav"), test::stereo_ramp(44100, 44100));
  app.host().confirm_open(test::write_wav(dir.file("batch/a.wav"), test::stereo_ramp(44100, 44100)));
  click("Button1");
  app.form1().set_checked("CheckBox4", true);
  app.form1().set_checked("CheckBox7", true);
  jobs_titles.clear();
  click("Button4");
  wait_jobs();
  ASSERT_FALSE(jobs_titles.empty());
  EXPECT_EQ(jobs_titles.back(), "");
  jobs_titles.pop_back();
  bool both = false;
  for (const std::string& t : jobs_titles) {
    // "1 34%.2 10%": worker 1's part (file 1) before the dot, worker 2's (file 2) after it.
    const std::size_t dot = t.find('.');
    ASSERT_NE(dot, std::string::npos) << t;
    const std::string one = t.substr(0, dot), two = t.substr(dot + 1);
    EXPECT_TRUE(one.empty() || percent_of(one, "1 ") >= 0) << t;
    EXPECT_TRUE(two.empty() || percent_of(two, "2 ") >= 0) << t;
    both = both || (!one.empty() && !two.empty());
  }
  EXPECT_TRUE(both) << "both workers' parts at once";

  EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "Tavo");
}

// A chosen file that is no WAV file this program reads gets one box: the job's own where it has
// one, else one that names the file.
TEST_F(GuiWindow, AnUnreadableFileGetsOneBoxThatSaysSo) {
  const std::string text_file = dir.file("notes.txt");
  test::write_file(text_file, {'N', 'o', 't', ' ', 'a', ' ', 'W', 'A', 'V', ' ', 'f', 'i', 'l', 'e', '.', '\n'});
  const std::string cut = dir.file("cut.wav");
  test::write_file(cut, {'R', 'I', 'F', 'F', 0x24, 0});
  test::WavLayout wide_fmt = test::stereo_ramp(44100, 100);
  wide_fmt.fmt_size = 24;
  struct Case {
    std::string path;
    const char* caption;
    const char* job_box;  ///< the box the job shows itself; null: the window's own
  };
  const Case cases[] = {
      {text_file, "エラー", nullptr},
      {cut, "エラー", nullptr},
      {test::write_wav(dir.file("eight.wav"), test::stereo_ramp(44100, 100, 8)), "エラー", "対応していません。"},
      {dir.file("missing.wav"), "エラー", "ファイルが開けません。"},
      {test::write_wav(dir.file("wide.wav"), wide_fmt), "ErrorMessage", "WaveFormAtex is bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::size_t before = app.host().boxes().size();
    app.host().confirm_open(c.path);
    click("Button1");
    wait_jobs();
    ASSERT_EQ(app.host().boxes().size(), before + 1) << "one box, no more";
    const QtHost::BoxShown& box = app.host().boxes().back();
    EXPECT_EQ(box.caption, c.caption);
    if (c.job_box) {
      EXPECT_EQ(box.text, c.job_box);
    } else {
      EXPECT_EQ(box.text.rfind("WAVファイルとして読み込めません。\n" + c.path + "\n", 0), 0u) << box.text;
    }
  }

  // The reason a report carries is in the box.
  app.feedback().job_started(1, 1);
  JobReport refused;
  refused.input_path = text_file;
  refused.reason = "no RIFF header at the start of the file";
  app.feedback().report(refused);
  EXPECT_NE(app.host().boxes().back().text.find(refused.reason), std::string::npos);
}

// Each conversion's end is in the status line and the worker's log; a new conversion clears
// the line first, and one that does not convert says so.
TEST_F(GuiWindow, StatusLineTellsHowEachConversionEnded) {
  const std::string in = test::write_wav(dir.file("take.wav"), test::stereo_ramp(44100, 4000));
  app.host().confirm_open(in);
  click("Button1");
  click("Button4");
  wait_jobs();
  EXPECT_EQ(status().rfind("変換完了: " + dir.file("take_x2.wav") + " 88200 Hz ", 0), 0u) << status();

  std::vector<std::string> shown;
  QObject::connect(app.view1().status_bar(), &QStatusBar::messageChanged, app.view1().status_bar(),
                   [&](const QString& m) { shown.push_back(m.toStdString()); });
  app.host().answer_message(kMsgCancel);  // keep the output of the first run
  click("Button4");
  wait_jobs();
  const std::string refused = "変換しませんでした: " + in + " — 詳しくはログ（Log表示）を見てください。";
  EXPECT_EQ(shown, (std::vector<std::string>{"", refused}));
  EXPECT_EQ(log1().back(), refused);
}

TEST_F(GuiWindow, LogWindowOpensBesideTheMainWindowAndItsMemoFollowsItsSizeAndNewLines) {
  click("Button5");
  const QRect main = app.view1().frameGeometry();
  const QRect log = app.view2().frameGeometry();
  EXPECT_TRUE(app.view1().screen()->availableGeometry().contains(log)) << "on the screen";
  EXPECT_GT(log.left(), main.left() + 161) << "clear of the main window's buttons";
  EXPECT_EQ(app.view2().size(), QSize(209, 354)) << "the designed size";
  QPlainTextEdit* memo = app.view2().memo();
  EXPECT_EQ(memo->geometry(), QRect(16, 24, 169, 265)) << "the designed place";

  app.view2().resize(420, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(memo->geometry(), QRect(16, 24, 420 - 16 - 24, 600 - 24 - 65)) << "the memo grows with it";

  // New lines come into view, a long one from its start.
  for (int i = 0; i < 40; ++i) app.form2().append_line("line " + std::to_string(i));
  app.form2().append_line("変換完了: " + std::string(300, 'x') + ".wav 88200 Hz 529200 frames 1.2 s");
  QCoreApplication::processEvents();
  EXPECT_GT(memo->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
  EXPECT_GT(memo->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(memo->horizontalScrollBar()->value(), 0);

  // Once shown, it opens again where it was left.
  app.view2().move(30, 40);
  const QPoint left_at = app.view2().pos();
  click("Button5");
  click("Button5");
  EXPECT_EQ(app.view2().pos(), left_at);
}

// A log window widens to show a line whole (the designed 209 px cut the end lines), on the
// screen; a line wider than the screen scrolls.
TEST_F(GuiWindow, LogWindowWidensToShowItsLinesWhole) {
  click("Button5");
  ASSERT_EQ(app.view2().width(), 209);
  QPlainTextEdit* memo = app.view2().memo();
  app.form2().append_line("変換完了: " + dir.file("take1_x2.wav") + " 88200 Hz 529200 frames 1.2 s");
  QCoreApplication::processEvents();
  EXPECT_GT(app.view2().width(), 209);
  EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0) << "the line is whole";
  const QRect screen = app.view1().screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(app.view2().frameGeometry())) << "on the screen";
  EXPECT_EQ(app.view2().height(), 354) << "as tall as designed";

  const int width = app.view2().width();
  app.form2().append_line("short");
  QCoreApplication::processEvents();
  EXPECT_EQ(app.view2().width(), width) << "a shorter line changes nothing";
  app.form2().append_line(std::string(400, 'x'));
  QCoreApplication::processEvents();
  EXPECT_LE(app.view2().frameGeometry().width(), screen.width());
  EXPECT_GT(memo->horizontalScrollBar()->maximum(), 0);
}

// Closing while a conversion runs asks first, by the frame and by (4) alike. Cancel keeps the
// window and the conversion; OK stops it and closes: the earlier output stays as it was and
// nothing of the unfinished one is left.
TEST(GuiClose, DuringAConversionAsksAndTheAnswerDecides) {
  const std::vector<std::uint8_t> previous = {'o', 'l', 'd'};
  for (const char* route : {"frame", "Button2"}) {
    SCOPED_TRACE(route);
    test::TempDir dir;
    TavoApp app(true);
    app.show();
    auto* bar = qobject_cast<QProgressBar*>(app.view1().widget("ProgressBar1"));
    auto pump_until_bar = [&](int percent) {
      app.host().ui().pump_until([&] { return bar->value() >= percent || app.jobs().running() == 0; });
      return bar->value() >= percent && app.jobs().running() > 0;
    };
    auto close = [&] {
      if (std::string(route) == "frame")
        app.view1().close();
      else
        QTest::mouseClick(app.view1().widget("Button2"), Qt::LeftButton);
    };
    const std::string in = test::write_wav(dir.file("take.wav"), test::stereo_ramp(44100, 60 * 44100));
    test::write_file(dir.file("take_x2.wav"), previous);
    app.host().confirm_open(in);
    QTest::mouseClick(app.view1().widget("Button1"), Qt::LeftButton);
    app.host().ui().pump_until([&] { return app.jobs().running() == 0; });
    app.host().answer_message(kMsgOk);  // replace the previous output
    QTest::mouseClick(app.view1().widget("Button4"), Qt::LeftButton);
    ASSERT_TRUE(pump_until_bar(1)) << "the conversion is under way";

    std::size_t boxes = app.host().boxes().size();
    app.host().answer_message(kMsgCancel);
    close();
    ASSERT_EQ(app.host().boxes().size(), boxes + 1);
    EXPECT_EQ(app.host().boxes().back().caption, "確認");
    EXPECT_EQ(app.host().boxes().back().text, "変換中です。変換を中止して終了しますか？");
    EXPECT_EQ(app.host().boxes().back().buttons, MsgButtons::OkCancel);
    EXPECT_FALSE(app.form1().Closed());
    EXPECT_TRUE(app.view1().isVisible());
    ASSERT_TRUE(pump_until_bar(50)) << "the conversion goes on";

    boxes = app.host().boxes().size();
    app.host().answer_message(kMsgOk);
    close();
    EXPECT_EQ(app.host().boxes().size(), boxes + 1);
    EXPECT_TRUE(app.form1().Closed());
    EXPECT_FALSE(app.view1().isVisible());
    EXPECT_EQ(app.jobs().running(), 0);
    EXPECT_LT(bar->value(), 100) << "stopped, not finished";
    EXPECT_EQ(test::read_file(dir.file("take_x2.wav")), previous);
    for (const auto& e : std::filesystem::directory_iterator(dir.str()))
      EXPECT_NE(e.path().extension(), ".part") << e.path();
  }
}

// An inspection running alone is no conversion: closing then asks nothing.
TEST_F(GuiWindow, AnInspectionAloneDoesNotAskBeforeClosing) {
  int asked_during = -1;
  bool may_close = false;
  const int listener = app.form1().add_listener([&](std::string_view name) {
    // The header reader sets Label1 from the worker, so the inspection runs here.
    if (name != "Label1" || asked_during >= 0) return;
    const std::size_t boxes = app.host().boxes().size();
    may_close = app.form1().CloseQuery();
    asked_during = static_cast<int>(app.host().boxes().size() - boxes);
    EXPECT_EQ(app.jobs().running(), 1);
  });
  app.host().confirm_open(test::write_wav(dir.file("take.wav"), test::stereo_ramp(44100, 4000)));
  click("Button1");
  wait_jobs();
  app.form1().remove_listener(listener);
  EXPECT_EQ(asked_during, 0);
  EXPECT_TRUE(may_close);
}

}  // namespace
}  // namespace tavo
