// The Qt host's pieces of its own: the UI dispatcher on the Qt event loop and the mapping of the
// dialogs' designed filter and extension.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "gui/QtHost.h"
#include "gui/QtUiDispatcher.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace tavo {
namespace {

TEST(QtUiDispatcher, WorkerInvokeRunsOnTheGuiThreadInOrderAndReturnsAfterTheTask) {
  QtUiDispatcher ui;
  QThread* const gui = QThread::currentThread();
  std::vector<int> ran;  // touched on the GUI thread only
  std::atomic<int> off_gui{0};
  std::atomic<int> not_done_at_return{0};
  std::atomic<bool> finished{false};

  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      bool done = false;
      ui.invoke([&, i] {
        if (QThread::currentThread() != gui) ++off_gui;
        ran.push_back(i);
        done = true;
      });
      if (!done) ++not_done_at_return;  // the worker must see the task's effect at once
    }
    EXPECT_FALSE(ui.on_ui_thread());
    finished = true;
  });
  ui.pump_until([&] { return finished.load(); });
  worker.join();

  EXPECT_EQ(off_gui.load(), 0);
  EXPECT_EQ(not_done_at_return.load(), 0);
  ASSERT_EQ(ran.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST(QtUiDispatcher, OnTheGuiThreadInvokeRunsAtOnceAndPostWaitsForTheLoop) {
  QtUiDispatcher ui;
  ASSERT_TRUE(ui.on_ui_thread());
  int invoked = 0;
  ui.invoke([&] { ++invoked; });
  EXPECT_EQ(invoked, 1);

  std::vector<int> order;
  ui.post([&] { order.push_back(1); });
  ui.post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty()) << "a posted task waits for the event loop";
  ui.pump_until([&] { return order.size() == 2; });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(QtHostFilter, DesignedFilterAndExtensionMapToQt) {
  struct Case {
    const char* filter;
    const char* qt;
  };
  const Case cases[] = {
      {"*.wav|*.wav", "*.wav"},
      {"WAV|*.wav;*.wave", "WAV (*.wav *.wave)"},
      {"WAV|*.wav|all|*.*", "WAV (*.wav);;all (*.*)"},
      {"*.wav", "*.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(qt_name_filter(c.filter).toStdString(), c.qt);
  }
  for (const char* ext : {"*.wav", ".wav", "wav"}) {
    SCOPED_TRACE(ext);
    EXPECT_EQ(qt_default_suffix(ext).toStdString(), "wav");
  }
}

TEST(QtHostScripted, AnswersComeFromTheQueueAndEveryBoxIsRecorded) {
  QtHost host;
  host.set_scripted(true);
  host.confirm_open("/in/a.wav");
  host.answer_message(kMsgCancel);

  std::string path;
  FileDialog open{"WAVファイルの選択", "*.wav|*.wav", "*.wav", ""};
  EXPECT_TRUE(host.run_open_dialog(open, path));
  EXPECT_EQ(path, "/in/a.wav");
  EXPECT_FALSE(host.run_open_dialog(open, path)) << "nothing queued: cancelled";
  EXPECT_FALSE(host.run_save_dialog(open, path));
  EXPECT_EQ(host.message_box("q", "確認", MsgButtons::OkCancel), kMsgCancel);
  EXPECT_EQ(host.message_box("e", "エラー", MsgButtons::Ok), kMsgOk) << "nothing queued: OK";

  ASSERT_EQ(host.boxes().size(), 2u);
  EXPECT_EQ(host.boxes()[0].caption, "確認");
  EXPECT_EQ(host.boxes()[0].buttons, MsgButtons::OkCancel);
  EXPECT_EQ(host.open_dialogs().size(), 2u);
  EXPECT_EQ(host.save_dialogs().size(), 1u);
}

// Acts on the next modal widget of type W once it is up, as a user would. A modal widget of
// another type is closed (with a failure) rather than left to hang the suite.
template <typename W, typename Act>
void when_modal(Act act) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    poll->stop();
    poll->deleteLater();
    if (auto* w = qobject_cast<W*>(modal)) {
      act(w);
    } else {
      ADD_FAILURE() << "unexpected modal widget " << modal->metaObject()->className();
      modal->close();
    }
  });
  poll->start(10);
}

TEST(QtHostModal, MessageBoxShowsCaptionTextButtonsAndReturnsTheAnswer) {
  QtHost host;
  struct Case {
    MsgButtons buttons;
    QMessageBox::StandardButton press;
    int answer;
  };
  const Case cases[] = {{MsgButtons::Ok, QMessageBox::Ok, kMsgOk},
                        {MsgButtons::OkCancel, QMessageBox::Ok, kMsgOk},
                        {MsgButtons::OkCancel, QMessageBox::Cancel, kMsgCancel}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.press));
    QString title, text;
    QMessageBox::StandardButtons shown;
    when_modal<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      shown = box->standardButtons();
      box->button(c.press)->click();
    });
    EXPECT_EQ(host.message_box("既に保存ファイルが存在します。", "確認", c.buttons), c.answer);
    EXPECT_EQ(title.toStdString(), "確認");
    EXPECT_EQ(text.toStdString(), "既に保存ファイルが存在します。");
    EXPECT_EQ(shown, c.buttons == MsgButtons::Ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel);
  }
}

// A box is a dialog of the main window with its caption as the title (so that a window manager
// frames it above the window), and shows the explanation in itself, after the designed text.
TEST(QtHostModal, ABoxIsADialogOfTheWindowWithTheExplanationInIt) {
  QtHost host;
  QWidget window;
  window.show();
  host.set_parent_widget(&window);
  QWidget* parent = nullptr;
  Qt::WindowType type = Qt::Widget;
  QString title, text, details;
  when_modal<QMessageBox>([&](QMessageBox* box) {
    parent = box->parentWidget();
    type = box->windowType();
    title = box->windowTitle();
    text = box->text();
    details = box->detailedText();
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(host.message_box("対応していません。", "エラー", MsgButtons::Ok, "x.wav: 8-bit samples"), kMsgOk);
  EXPECT_EQ(parent, &window);
  EXPECT_EQ(type, Qt::Dialog);
  EXPECT_EQ(title.toStdString(), "エラー");
  EXPECT_EQ(text.toStdString(), "対応していません。\n\nx.wav: 8-bit samples");
  EXPECT_TRUE(details.isEmpty()) << "nothing behind a details button";
  ASSERT_EQ(host.boxes().size(), 1u);
  EXPECT_EQ(host.boxes()[0].text, "対応していません。") << "recorded as handed in";
  EXPECT_EQ(host.boxes()[0].shown_text, text.toStdString());
  host.set_parent_widget(nullptr);
}

TEST(QtHostModal, FileDialogsCarryTheDesignAndReturnTheChosenPath) {
  test::TempDir dir;
  const std::string in = test::write_wav(dir.file("take1.wav"), test::WavLayout{});
  QtHost host;

  // Open: the user picks an existing file.
  QStringList filters;
  QString suffix, title;
  when_modal<QFileDialog>([&](QFileDialog* d) {
    title = d->windowTitle();
    filters = d->nameFilters();
    suffix = d->defaultSuffix();
    // The user types the file's whole path, which the dialog takes without its folder read
    // (a picked name is relative to a folder the dialog may still be reading, and a name it cannot
    // find gets a box of its own). Typed again, should a loaded machine drop it, for a few seconds.
    auto* name_edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name_edit, nullptr);
    QElapsedTimer waited;
    waited.start();
    do {
      for (QMessageBox* box : d->findChildren<QMessageBox*>()) box->close();
      name_edit->setText(QString::fromStdString(in));
      static_cast<QDialog*>(d)->accept();  // as the dialog's own Open button does
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    } while (d->isVisible() && waited.elapsed() < 5000);
    if (d->isVisible()) {
      ADD_FAILURE() << "the open dialog did not take " << in;
      d->reject();
    }
  });
  std::string path;
  ASSERT_TRUE(host.run_open_dialog({"WAVファイルの選択", "*.wav|*.wav", "*.wav", ""}, path));
  EXPECT_EQ(path, in);
  EXPECT_EQ(title.toStdString(), "WAVファイルの選択");
  EXPECT_EQ(filters, QStringList{QStringLiteral("*.wav")});
  EXPECT_EQ(suffix.toStdString(), "wav");

  // Save: the proposed name is preselected, the default suffix is added, nothing asks before
  // overwriting; a cancel leaves the path alone.
  QStringList proposed;
  bool confirms_overwrite = true;
  when_modal<QFileDialog>([&](QFileDialog* d) {
    proposed = d->selectedFiles();
    confirms_overwrite = !d->testOption(QFileDialog::DontConfirmOverwrite);
    // The dialog reads its folder in the background and then selects the proposed name again:
    // let that settle (under a loaded machine too), then type the new name as a user would.
    auto settle = [] {
      QElapsedTimer waited;
      waited.start();
      while (waited.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    d->setDirectory(QString::fromStdString(dir.str()));
    settle();
    auto* name_edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name_edit, nullptr);
    name_edit->setText(QStringLiteral("chosen"));
    static_cast<QDialog*>(d)->accept();  // as the dialog's own Open/Save button does
  });
  FileDialog save{"保存するファイル名を設定", "*.wav|*.wav", "*.wav", "take1_x2.wav"};
  ASSERT_TRUE(host.run_save_dialog(save, path));
  EXPECT_EQ(path, dir.file("chosen.wav"));
  ASSERT_EQ(proposed.size(), 1);
  EXPECT_TRUE(proposed[0].endsWith(QStringLiteral("/take1_x2.wav"))) << proposed[0].toStdString();
  EXPECT_FALSE(confirms_overwrite);

  when_modal<QFileDialog>([](QFileDialog* d) { d->reject(); });
  path = "unchanged";
  EXPECT_FALSE(host.run_save_dialog(save, path));
  EXPECT_EQ(path, "unchanged");
}

}  // namespace
}  // namespace tavo
