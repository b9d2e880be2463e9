// The program's own windows through the real widgets: the Settings dialog (its two buttons, its
// settings kept and restored), a drop on the main window, the batch window's states, and a new
// user's first conversion in English from start to end.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "form/WindowSettings.h"
#include "gui/JobFeedback.h"
#include "gui/SettingsStore.h"
#include "gui/TavoApp.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace tavo {
namespace {

// Runs the real application object against its widgets, its window model and files on disk, and
// checks that the three agree. The app restores its settings while it is built, so the fixture
// empties the settings store first and empties it again once the app is gone. A test queues the
// answer to a dialog on the host, clicks, then pumps the UI until no job runs, and only then reads
// states, texts and output files. The last test builds its own app, because the language has to be
// set in the environment before the app exists.
bool has_japanese(const QString& s) {
  // Static, so the pattern is compiled once. The ranges take in kana with the ideographic space
  // and Japanese punctuation, the kanji, and the full-width forms. "変換中 40%" matches at its first
  // character, while an em dash (U+2014) does not, so English texts may use one.
  static const QRegularExpression kJapanese(
      QStringLiteral("[\\x{3000}-\\x{30FF}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
  return s.contains(kJapanese);
}

// Every text a window shows: titles, captions, labels, list entries and headers, menus.
QStringList texts_of(const QWidget* window) {
  QStringList all{window->windowTitle()};
  // findChildren searches the whole tree below the window, hidden widgets included. Asking for
  // QAbstractButton gets push buttons, check boxes and radio buttons in one pass.
  for (const auto* b : window->findChildren<QAbstractButton*>()) all << b->text();
  for (const auto* l : window->findChildren<QLabel*>()) all << l->text();
  for (const auto* g : window->findChildren<QGroupBox*>()) all << g->title();
  for (const auto* c : window->findChildren<QComboBox*>())
    for (int i = 0; i < c->count(); ++i) all << c->itemText(i);
  // The text a spin box shows in place of its minimum value. It is empty where none is set, which
  // has_japanese() passes.
  for (const auto* s : window->findChildren<QSpinBox*>()) all << s->specialValueText();
  for (const auto* m : window->findChildren<QMenu*>()) {
    all << m->title();
    for (const QAction* a : m->actions()) all << a->text();
  }
  for (const auto* t : window->findChildren<QTreeWidget*>()) {
    for (int c = 0; c < t->columnCount(); ++c) all << t->headerItem()->text(c);
    for (int i = 0; i < t->topLevelItemCount(); ++i)
      for (int c = 0; c < t->columnCount(); ++c) all << t->topLevelItem(i)->text(c);
  }
  return all;
}

void clear_store() {
  auto store = settings_store();
  store->clear();
  // Writes the cleared state out now, so that the next settings object or app that reads the store
  // finds it empty.
  store->sync();
}

// The program's settings store is empty before and after each test.
class GuiOwnWindows : public ::testing::Test {
 protected:
  GuiOwnWindows() {
    clear_store();
    app = std::make_unique<TavoApp>(true);
    app->show();
  }
  ~GuiOwnWindows() override {
    // The app has to go before the store is cleared, so that whatever it stores up to its end is
    // cleared too. It also ends while `dir` still exists.
    app.reset();
    clear_store();
  }

  // Pumps the UI while it waits instead of sleeping, so that what the jobs send to the windows is
  // handled in the meantime.
  void wait_jobs() {
    app->host().ui().pump_until([this] { return app->jobs().running() == 0; });
  }
  // Waits before the click, not after it. A caller that needs the outcome calls wait_jobs()
  // itself, and one that wants to catch a conversion at work, as the Stop test does, simply goes
  // on.
  void click(const char* name) {
    wait_jobs();
    QTest::mouseClick(app->view1().widget(name), Qt::LeftButton);
  }
  // Opens the dialog through its menu action. The call returns while the dialog is open, so the
  // test can work its controls. The action does nothing while it is disabled, as it is during a
  // conversion. Take the dialog anew from here after each OK or Cancel.
  SettingsDialog& settings() {
    app->view1().settings_action()->trigger();
    SettingsDialog* d = app->settings_dialog();
    EXPECT_NE(d, nullptr);
    return *d;
  }
  /// Every control's state and text against the designed values, except those of `changed`.
  void expect_designed_but(const std::vector<SettingChange>& changed) {
    for (const Control& designed : app->form1().designed_values()) {
      SCOPED_TRACE(designed.name);
      const Control& now = app->form1().control(designed.name);
      // The loop runs over the designed controls, so an entry of `changed` that names no control
      // is not noticed here.
      const auto change = std::find_if(changed.begin(), changed.end(),
                                       [&](const SettingChange& c) { return c.control == designed.name; });
      if (change == changed.end()) {
        EXPECT_EQ(now.checked, designed.checked);
        EXPECT_EQ(now.text, designed.text);
      } else if (now.kind == ControlKind::CheckBox) {
        // A change carries its value as text: for a check box "1" means checked and anything else
        // means unchecked.
        EXPECT_EQ(now.checked, change->value == "1");
      } else {
        EXPECT_EQ(now.text, change->value);
      }
    }
  }
  /// Drops `paths` on the main window as the desktop does: a drop event with their URLs.
  void drop(const std::vector<std::string>& paths) {
    wait_jobs();
    // The events hold only a pointer to this object. sendEvent() delivers at once, so it outlives
    // both of them.
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    mime.setUrls(urls);
    // The drag enters first: the drop goes to the widget that accepted it.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&app->view1(), &enter);
    // A fatal failure returns from drop() only. The calling test goes on to its next line.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&app->view1(), &event);
    EXPECT_TRUE(event.isAccepted());
  }
  std::string status() { return app->view1().status_bar()->currentMessage().toStdString(); }

  test::TempDir dir;
  std::unique_ptr<TavoApp> app;
};

// "Command-line defaults" gives the window the designed values with cli_default_settings() over
// them, "Designed settings" the designed values back; Cancel changes nothing.
TEST_F(GuiOwnWindows, TheDialogsTwoButtonsGiveTheCommandLinesAndTheDesignedSettings) {
  SettingsDialog* d = &settings();
  EXPECT_EQ(d->values(), WindowSettings{}) << "it opens on the window's settings";
  d->cli_button()->click();
  // The button fills in the dialog alone. The window's controls are compared after OK, which
  // carries the values over.
  EXPECT_EQ(d->values(), cli_window_settings(app->form1()));
  EXPECT_TRUE(d->check("CheckBox24")->isChecked());
  d->ok_button()->click();
  expect_designed_but(cli_default_settings());

  d = &settings();
  EXPECT_EQ(d->values(), cli_window_settings(app->form1()));
  // Three edits that Cancel has to drop: the window must still hold the command-line values
  // afterwards.
  d->any_rate()->click();
  d->rate()->setEditText(QStringLiteral("96000"));
  // The entry is looked up by its data, so the test depends neither on the order of the list nor
  // on the language of its texts.
  d->depth()->setCurrentIndex(d->depth()->findData(static_cast<int>(OutputDepth::Float32)));
  d->cancel_button()->click();
  expect_designed_but(cli_default_settings());

  d = &settings();
  // The window still holds the command-line values, and four more settings are edited on top of
  // them. The designed button has to undo both layers, hence the empty list of changes at the end.
  d->any_rate()->click();
  d->rate()->setEditText(QStringLiteral("96000"));
  d->depth()->setCurrentIndex(d->depth()->findData(static_cast<int>(OutputDepth::Float32)));
  d->threads()->setValue(4);
  d->designed_button()->click();
  EXPECT_EQ(d->values(), designed_window_settings(app->form1()));
  d->ok_button()->click();
  expect_designed_but({});
}

// OK stores the settings; the next start restores them. Nothing stored, or a value that does
// not read, is the designed value.
TEST_F(GuiOwnWindows, SettingsAreStoredAndRestoredAtTheStart) {
  SettingsDialog& d = settings();
  d.any_rate()->click();
  d.rate()->setEditText(QStringLiteral("48000"));
  // click() toggles, so this counts on both boxes being off at the start, as they are with an
  // empty store.
  d.check("CheckBox24")->click();
  d.check("CheckBox19")->click();
  d.depth()->setCurrentIndex(d.depth()->findData(static_cast<int>(OutputDepth::Pcm24)));
  d.threads()->setValue(2);
  d.ok_button()->click();
  const WindowSettings chosen = window_settings(app->form1());
  EXPECT_TRUE(chosen.any_rate && chosen.precise && chosen.more_formats);
  EXPECT_EQ(chosen.rate, "48000");
  EXPECT_EQ(chosen.depth, OutputDepth::Pcm24);
  EXPECT_EQ(chosen.threads, "2");
  EXPECT_TRUE(std::filesystem::exists(settings_store()->fileName().toStdString()));

  // The old app is destroyed before the new one is built. Assigning alone would build the second
  // while the first was still alive.
  app.reset();
  app = std::make_unique<TavoApp>(true);
  EXPECT_EQ(window_settings(app->form1()), chosen);
  EXPECT_EQ(app->form1().text("Edit5"), "110") << "restored through the boxes' couplings";
  EXPECT_EQ(app->form1().text("Edit8"), "_48k");

  {
    auto store = settings_store();
    // Three kinds of value that must not be taken: text where a number belongs, a number that is
    // no accepted thread count, and a depth that is not offered.
    store->setValue(QStringLiteral("rate/hz"), QStringLiteral("fast"));
    store->setValue(QStringLiteral("conversion/threads"), 99);
    store->setValue(QStringLiteral("output/depth"), QStringLiteral("12"));
    store->sync();
  }
  app.reset();
  app = std::make_unique<TavoApp>(true);
  // Each setting falls back on its own. Rate, threads and depth return to the designed values,
  // while the three check boxes keep what was chosen and stored before.
  WindowSettings unread = chosen;
  unread.rate = "44100";
  unread.threads = "0";
  unread.depth = OutputDepth::Designed16;
  EXPECT_EQ(window_settings(app->form1()), unread);

  // Cleared while the old app still lives, so the check below also fails if that app writes its
  // settings back when it ends.
  clear_store();
  app.reset();
  app = std::make_unique<TavoApp>(true);
  expect_designed_but({});
}

// One dropped file opens as (1) does; a folder, or files of one folder, fill the batch with
// that folder's WAV files; files of two folders are refused with a box.
TEST_F(GuiOwnWindows, ADroppedFolderFillsTheBatchList) {
  namespace fs = std::filesystem;
  // A folder with a WAV name, which must not be listed. The upper-case extension of C.WAV, on the
  // other hand, has to count as a WAV file.
  fs::create_directories(dir.file("take/sub.wav"));
  for (const char* name : {"b.wav", "a.wav", "C.WAV"})
    test::write_wav(dir.file(std::string("take/") + name), test::stereo_ramp(44100, 2000));
  test::write_file(dir.file("take/notes.txt"), {'x'});
  const std::string other = test::write_wav(dir.file("other.wav"), test::stereo_ramp(44100, 2000));

  drop({dir.file("take")});
  wait_jobs();
  EXPECT_TRUE(app->form1().checked("CheckBox4"));
  EXPECT_EQ(app->form1().text("Edit1"), dir.file("take/a.wav")) << "the first by name is the chosen file";
  EXPECT_EQ(app->form1().text("Edit2"), dir.file("take/a_x2.wav"));
  EXPECT_TRUE(app->view1().widget("Button4")->isEnabled());
  const BatchView& batch = app->batch_view();
  EXPECT_TRUE(batch.isVisible());
  std::vector<std::string> names;
  for (const BatchView::Entry& e : batch.entries()) {
    names.push_back(e.name);
    EXPECT_EQ(e.state, BatchView::State::Waiting);
  }
  EXPECT_EQ(names, app->form1().FileList());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "a.wav");
  // Of the order, only the first entry is checked. This sort compares bytes, which puts "C.WAV"
  // ahead of "a.wav", whereas the program's own order puts a.wav first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"C.WAV", "a.wav", "b.wav"})) << "no folder, no other file";
  EXPECT_EQ(batch.list()->topLevelItemCount(), 3);
  EXPECT_EQ(batch.list()->topLevelItem(0)->text(1).toStdString(), "待機中");

  // Two of the three files, with C.WAV given first. The chosen file becomes b.wav, so the name
  // decides and not the order of the drop.
  drop({dir.file("take/C.WAV"), dir.file("take/b.wav")});
  wait_jobs();
  EXPECT_EQ(app->form1().text("Edit1"), dir.file("take/b.wav"));
  EXPECT_EQ(batch.entries().size(), 3u) << "the folder's files, as the batch converts them";

  const std::size_t boxes = app->host().boxes().size();
  drop({dir.file("take/a.wav"), other});
  ASSERT_EQ(app->host().boxes().size(), boxes + 1);
  // rfind() from position 0 can match only at the start, so this tests the opening sentence and
  // leaves the rest of the text open.
  EXPECT_EQ(app->host().boxes().back().text.rfind("一括変換は一つのフォルダのファイルを変換します。", 0), 0u);
  EXPECT_EQ(app->form1().text("Edit1"), dir.file("take/b.wav")) << "nothing changed";

  drop({other});
  wait_jobs();
  EXPECT_EQ(app->form1().text("Edit1"), other);
  EXPECT_FALSE(app->form1().checked("CheckBox4")) << "one file is one conversion";
  EXPECT_EQ(app->form1().text("Label1"), "サンプリング周波数 44100 Hz") << "inspected as by (1)";
}

// A converted, a failed and a skipped entry, by one worker and by two (each entry by the worker
// the designed split gives it), with the summary line at the end; Stop leaves the rest skipped.
TEST_F(GuiOwnWindows, TheBatchListShowsEachFilesState) {
  for (const bool two : {false, true}) {
    SCOPED_TRACE(two ? "two workers" : "one worker");
    const std::string folder = dir.file(two ? "two" : "one");
    std::filesystem::create_directory(folder);
    // One file for each outcome: a_good converts, b_eight fails because it has 8 bits, and c_done
    // is skipped because its output already exists below.
    test::write_wav(folder + "/a_good.wav", test::stereo_ramp(44100, 3000));
    test::write_wav(folder + "/b_eight.wav", test::stereo_ramp(44100, 100, 8));
    test::write_wav(folder + "/c_done.wav", test::stereo_ramp(44100, 100));
    const std::string outputs = folder + "_out";
    std::filesystem::create_directory(outputs);
    test::write_file(outputs + "/c_done_x2.wav", {'o', 'l', 'd'});
    app->form1().set_checked("CheckBox6", true);  // leave an existing output alone
    app->form1().set_checked("CheckBox7", two);
    drop({folder});
    app->host().confirm_save(outputs + "/a_good_x2.wav");  // (2): the batch's output folder
    click("Button3");
    click("Button4");
    wait_jobs();
    const BatchView& batch = app->batch_view();
    ASSERT_EQ(batch.entries().size(), 3u);
    // Entries are found by name, so the checks do not depend on where each file stands in the
    // list.
    std::map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < batch.entries().size(); ++i) at[batch.entries()[i].name] = i;
    const std::size_t good = at["a_good.wav"], eight = at["b_eight.wav"], done = at["c_done.wav"];
    EXPECT_EQ(batch.entries()[good].state, BatchView::State::Done);
    // 3000 frames at 44100 Hz become 6000 frames at 88200 Hz. Only the start is compared, since
    // more text follows.
    EXPECT_EQ(batch.state_text(good).toStdString().rfind("完了 — 88200 Hz、2 ch、16bit、6000 frames、", 0), 0u)
        << batch.state_text(good).toStdString();
    EXPECT_EQ(batch.entries()[eight].state, BatchView::State::Failed);
    EXPECT_EQ(batch.state_text(eight).toStdString(), "失敗 — " + batch.entries()[eight].report.reason);
    EXPECT_NE(batch.entries()[eight].report.reason.find("8-bit"), std::string::npos);
    EXPECT_EQ(batch.entries()[done].state, BatchView::State::Skipped);
    EXPECT_EQ(batch.state_text(done).toStdString(), "スキップ — 保存ファイルが既にあります");
    EXPECT_EQ(test::read_file(outputs + "/c_done_x2.wav"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // With two workers the entries alternate: indexes 0, 1 and 2 go to workers 1, 2 and 1. With
    // one worker, all go to worker 1.
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(batch.entries()[i].report.worker, two ? 1 + i % 2 : 1u) << batch.entries()[i].name;
    EXPECT_EQ(batch.summary()->text().toStdString(), "1 件変換、1 件失敗、1 件スキップ");
    EXPECT_FALSE(batch.stop_button()->isEnabled());
  }
  // A change of language has to rewrite the summary of a batch that has already ended. Japanese is
  // set again because the checks below compare Japanese texts.
  app->view1().language_action(Language::English)->trigger();
  EXPECT_EQ(app->batch_view().summary()->text().toStdString(), "1 converted, 1 failed, 1 skipped");
  app->view1().language_action(Language::Japanese)->trigger();

  // Stop during the first of three long files: it and the two not begun are skipped.
  const std::string folder = dir.file("long");
  std::filesystem::create_directory(folder);
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) test::write_wav(folder + "/" + name, test::stereo_ramp(44100, 30 * 44100));
  // With a single worker, entry 0 is the one at work while entries 1 and 2 still wait. Thirty
  // seconds of sound in each file leave time to press Stop.
  app->form1().set_checked("CheckBox7", false);
  drop({folder});
  click("Button4");
  BatchView& batch = app->batch_view();
  // The second condition ends the wait if the jobs finish or fail before 1% is seen. The assertion
  // after it then reports that.
  app->host().ui().pump_until([&] { return batch.entries()[0].percent >= 1 || app->jobs().running() == 0; });
  ASSERT_EQ(batch.entries()[0].state, BatchView::State::Converting);
  EXPECT_EQ(batch.state_text(0).toStdString(), "変換中 " + std::to_string(batch.entries()[0].percent) + "%");
  ASSERT_TRUE(batch.stop_button()->isEnabled());
  EXPECT_FALSE(app->view1().settings_action()->isEnabled()) << "no settings change under a conversion";
  // Clicked directly, because click() would first wait for the conversion to end and there would
  // be nothing left to stop.
  QTest::mouseClick(batch.stop_button(), Qt::LeftButton);
  wait_jobs();
  EXPECT_TRUE(app->view1().settings_action()->isEnabled());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(batch.entries()[i].state, BatchView::State::Skipped) << i;
    EXPECT_EQ(batch.state_text(i).toStdString(), "スキップ — 中止しました");
  }
  EXPECT_EQ(batch.summary()->text().toStdString(), "0 件変換、0 件失敗、3 件スキップ");
  EXPECT_FALSE(std::filesystem::exists(folder + "/a_x2.wav")) << "the stopped output is not left";

  // Entries converted beside each other show their own percentages, not the worker's bar, which
  // is then the whole list's.
  auto told = [](JobReport::Step step, int file_no, int percent) {
    JobReport r;
    r.step = step;
    r.file_no = file_no;
    r.percent = percent;
    return r;
  };
  // No job runs here; the reports are made by hand. file_no counts from 1, so file 1 is entry 0.
  batch.started();
  batch.report(told(JobReport::Step::Begin, 1, 0));
  batch.report(told(JobReport::Step::Begin, 2, 0));
  batch.report(told(JobReport::Step::Progress, 1, 40));
  batch.report(told(JobReport::Step::Progress, 2, 70));
  // 55 differs from both 40 and 70, so a text that took its number from the bar would show up at
  // once.
  batch.progress(1, 55);
  EXPECT_EQ(batch.state_text(0).toStdString(), "変換中 40%");
  EXPECT_EQ(batch.state_text(1).toStdString(), "変換中 70%");
}

// Sets the locale variables for one scope.
class Lang {
 public:
  explicit Lang(const char* lang) : old_(std::getenv("LANG") ? std::getenv("LANG") : "") {
    // Both variables take precedence over LANG, so LANG would not decide the language while either
    // is set. The old LANG was copied into a string beforehand, as setenv() may invalidate the
    // pointer getenv() returned.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", lang, 1);
  }
  ~Lang() { setenv("LANG", old_.c_str(), 1); }

 private:
  std::string old_;
};

// Under LANG=en_US.UTF-8 a new user opens a 24-bit EXTENSIBLE file as sox writes it, learns from
// the status line which setting reads it, chooses 48000 Hz and the precision mode in Settings,
// converts the file, and reads every text on the way in English.
TEST(GuiNewUser, ConvertsASox24BitFileTo48kInPrecisionModeReadingEnglishAllTheWay) {
  clear_store();
  Lang lang("en_US.UTF-8");
  test::TempDir dir;
  // Built after `lang` has changed the environment and the store has been cleared. With no
  // language passed in, choose_language() has to arrive at English from LANG.
  TavoApp app(true, {}, choose_language(std::nullopt));
  app.show();
  // Kept across the calls of read_everything(), so each box is read once, including those shown
  // before the first call.
  std::size_t boxes_read = 0;
  auto read_everything = [&](const QWidget* window) {
    for (const QString& t : texts_of(window)) {
      if (t == QStringLiteral("日本語")) continue;  // the Language menu names Japanese in Japanese
      EXPECT_FALSE(has_japanese(t)) << t.toStdString();
    }
    for (; boxes_read < app.host().boxes().size(); ++boxes_read) {
      const QtHost::BoxShown& box = app.host().boxes()[boxes_read];
      EXPECT_FALSE(has_japanese(QString::fromStdString(box.shown_caption + box.shown_text))) << box.shown_text;
    }
    const QString status = app.view1().status_bar()->currentMessage();
    EXPECT_FALSE(has_japanese(status)) << status.toStdString();
  };
  auto wait = [&] { app.host().ui().pump_until([&] { return app.jobs().running() == 0; }); };
  read_everything(&app.view1());

  // One second of sound: 44100 frames, which must come out as 48000 frames at 48000 Hz.
  test::WavLayout sox24 = test::stereo_ramp(44100, 44100, 24);
  sox24.sub_format = 1;
  sox24.fact = true;
  const std::string in = test::write_wav(dir.file("take.wav"), sox24);
  app.host().confirm_open(in);
  QTest::mouseClick(app.view1().widget("Button1"), Qt::LeftButton);
  wait();
  EXPECT_EQ(app.host().boxes().back().shown_caption, "Error");
  EXPECT_EQ(app.view1().status_bar()->currentMessage().toStdString(), more_formats_hint());
  EXPECT_NE(more_formats_hint().find("Also read EXTENSIBLE, 32-bit and float inputs"), std::string::npos);
  read_everything(&app.view1());

  SettingsDialog& d = *[&] {
    app.view1().settings_action()->trigger();
    return app.settings_dialog();
  }();
  read_everything(&d);
  QTest::mouseClick(d.any_rate(), Qt::LeftButton);
  d.rate()->setCurrentIndex(d.rate()->findText(QStringLiteral("48000")));
  d.check("CheckBox24")->click();
  d.check("CheckBox19")->click();
  QTest::mouseClick(d.ok_button(), Qt::LeftButton);

  // The file is opened again because the first attempt was refused. The new settings apply to this
  // second reading, and the hint must be gone from the status line.
  app.host().confirm_open(in);
  QTest::mouseClick(app.view1().widget("Button1"), Qt::LeftButton);
  wait();
  EXPECT_EQ(app.view1().status_bar()->currentMessage(), QString());
  QTest::mouseClick(app.view1().widget("Button4"), Qt::LeftButton);
  wait();
  const std::string out = dir.file("take_48k.wav");
  // Compared by its start only, because what follows the frame count is not fixed. The output name
  // carries the suffix _48k that goes with the chosen rate.
  EXPECT_EQ(app.view1().status_bar()->currentMessage().toStdString().rfind(
                "Converted: " + out + " 48000 Hz 48000 frames ", 0),
            0u)
      << app.view1().status_bar()->currentMessage().toStdString();
  const test::WavInfo written = test::read_wav(out);
  EXPECT_EQ(written.rate, 48000u);
  EXPECT_EQ(written.bits, 16) << "the designed depth";
  read_everything(&app.view1());
  QTest::mouseClick(app.view1().widget("Button5"), Qt::LeftButton);
  const std::vector<std::string>& log = app.form2().lines();
  const auto settings_line =
      std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Settings: ", 0) == 0; });
  ASSERT_NE(settings_line, log.end());
  EXPECT_EQ(*settings_line,
            "Settings: output 48000 Hz (the ratio chooses the engine), precision mode, 16 bit (as designed), mono "
            "doubled to two channels (as designed), EXTENSIBLE and float inputs: on, RF64: off, metadata: off, "
            "dither: off, threads: automatic");
  EXPECT_TRUE(std::find(log.begin(), log.end(), "precision mode") != log.end()) << "the job ran in it";
  // The About box is added to the host's list of boxes, where the next read_everything() finds it
  // as unread.
  app.view1().about_action()->trigger();
  read_everything(&app.view1());
  // This test does not use the fixture, so it has to empty the store itself, or its settings would
  // reach later runs.
  clear_store();
}

}  // namespace
}  // namespace tavo
