// The Qt host's pieces of its own: the UI dispatcher on the Qt event loop and the mapping of the
// dialogs' designed filter and extension.
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "gui/QtHost.h"
#include "gui/QtUiDispatcher.h"

namespace tavo {
namespace {

TEST(QtUiDispatcher, WorkerInvokeRunsOnTheGuiThreadInOrderAndReturnsAfterTheTask) {
  QtUiDispatcher ui;
  QThread* const gui = QThread::currentThread();
  std::vector<int> ran;          // touched on the GUI thread only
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

}  // namespace
}  // namespace tavo
