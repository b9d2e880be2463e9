/*
 * Checks that a FormPort lets worker threads use the window while window code runs on the UI
 * thread. Each test hands its worker bodies to a helper that starts one thread per body and pumps
 * the host's task queue until the bodies are done. The port's calls therefore take effect on the
 * test's own thread, and results are compared after the workers have been joined. The cases cover
 * call order, unknown controls, logs and title edits from two workers, and a port without a
 * window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "form/FormPort.h"
#include "support/FormFixture.h"

namespace tavo {
namespace {

class Port : public FormFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first because attach() needs the window that f() gives.
    FormFixture::SetUp();
    port.attach(f());
  }

  /// Runs `bodies` on threads of their own while this (UI) thread pumps the task queue.
  void run_workers(std::vector<std::function<void()>> bodies) {
    // Atomic because the workers increment it while the UI thread reads it in the pump's
    // condition.
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (auto& body : bodies)
      threads.emplace_back([&done, body] {
        body();
        ++done;
      });
    const int n = static_cast<int>(bodies.size());
    // Pumping has to come before the joins: a worker waiting for a result from the UI thread would
    // never end if this thread were already blocked in join().
    host.queue().pump_until([&] { return done.load() == n; });
    for (auto& t : threads) t.join();
  }

  // As a member of the derived class it is built after the fixture's host and destroyed before it.
  FormPort port{host};
};

TEST_F(Port, WorkerCallsRunOnTheUiThreadInTheWorkersOrder) {
  const std::thread::id ui = std::this_thread::get_id();
  std::vector<std::string> seen;  // written on the UI thread only
  bool all_on_ui = true;
  // The inner lambda copies `where`, a parameter that is gone once record() returns; the rest
  // outlives the worker run and is held by reference.
  auto record = [&](const char* where) {
    return [&, where](std::string_view name) {
      all_on_ui = all_on_ui && std::this_thread::get_id() == ui;
      seen.push_back(std::string(where) + ":" + std::string(name));
    };
  };
  f().add_listener(record("Form1"));
  form2.add_listener(record("Form2"));
  form3.add_listener(record("Form3"));
  // Queued before the worker starts, so the box in the middle of its calls finds its answer.
  host.answer_message(kMsgCancel);

  std::string rate, missing, dialog_name;
  bool fft2 = false;
  int answer = 0;
  run_workers({[&] {
    port.log(1, "one");
    port.set_text("Label1", "rate");
    port.log(2, "two");
    port.set_progress(1, 50);
    port.set_progress(2, 150);
    port.set_enabled("Button4", true);
    rate = port.text("Edit3");
    fft2 = port.checked("CheckBox16");
    missing = port.text("NoSuchControl");
    port.set_text("NoSuchControl", "ignored");
    answer = port.message_box("question", "確認", MsgButtons::OkCancel);
    dialog_name = port.open_dialog_file_name();
    port.log(0, "zero is worker 1");
  }});

  EXPECT_TRUE(all_on_ui);
  EXPECT_EQ(host.calls_off_ui_thread, 0);
  // Seven entries for seven changes: the reads, the message box and the write to the unknown
  // control notify nobody.
  EXPECT_EQ(seen, (std::vector<std::string>{"Form2:Memo1", "Form1:Label1", "Form3:Memo1", "Form1:ProgressBar1",
                                            "Form1:ProgressBar2", "Form1:Button4", "Form2:Memo1"}));
  EXPECT_EQ(form2.lines(), (std::vector<std::string>{"", "one", "zero is worker 1"}));
  EXPECT_EQ(form3.lines(), (std::vector<std::string>{"", "two"}));
  EXPECT_EQ(f().text("Label1"), "rate");
  EXPECT_EQ(f().control("ProgressBar1").position, 50);
  // The worker sent 150; positions stop at 100.
  EXPECT_EQ(f().control("ProgressBar2").position, 100);
  EXPECT_TRUE(f().control("Button4").enabled);
  EXPECT_EQ(rate, "44100");
  EXPECT_TRUE(fft2);
  EXPECT_EQ(missing, "");
  EXPECT_EQ(answer, kMsgCancel);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].caption, "確認");
  EXPECT_EQ(host.messages[0].buttons, MsgButtons::OkCancel);
  EXPECT_EQ(dialog_name, "");
}

TEST_F(Port, TwoWorkersLogsEachKeepTheirOrder) {
  constexpr int kLines = 200;
  auto writer = [this](unsigned worker) {
    return [this, worker] {
      for (int i = 0; i < kLines; ++i) port.log(worker, std::to_string(i));
    };
  };
  run_workers({writer(1), writer(2)});
  for (const LogWindow* w : {static_cast<const LogWindow*>(&form2), static_cast<const LogWindow*>(&form3)}) {
    ASSERT_EQ(w->lines().size(), static_cast<std::size_t>(kLines + 1));
    // Index 0 is the empty line a log starts with, so number i sits at i + 1: "0" at 1 and "199"
    // at 200.
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(w->lines()[static_cast<std::size_t>(i + 1)], std::to_string(i));
  }
}

// The edit is passed as a function of the current title. With a separate read and write, both
// workers could read the same title and one mark would be lost. The marks may interleave freely,
// so they are counted, 300 of each, and not compared in order.
TEST_F(Port, TitleUpdatesOfTwoWorkersAreNeverLost) {
  constexpr int kEdits = 300;
  auto editor = [this](char mark) {
    return [this, mark] {
      for (int i = 0; i < kEdits; ++i) port.update_title([mark](const std::string& t) { return t + mark; });
    };
  };
  run_workers({editor('1'), editor('2')});
  const std::string title = f().title();
  EXPECT_EQ(title.substr(0, 4), "Tavo");
  EXPECT_EQ(std::count(title.begin(), title.end(), '1'), kEdits);
  EXPECT_EQ(std::count(title.begin(), title.end(), '2'), kEdits);
  EXPECT_EQ(host.titles.back(), title) << "the title display follows";
}

TEST_F(Port, BatchFieldsComeFromTheWindow) {
  TestHost other_host;
  FormPort unattached(other_host);
  EXPECT_EQ(unattached.text("Edit3"), "") << "no window yet: nothing to read";

  host.confirm_open("/no/such/tavo/a.wav");
  f().Button1Click();
  f().MakeFileList();
  std::vector<std::string> list;
  std::string in, out, name;
  run_workers({[&] {
    list = port.file_list();
    in = port.in_dir();
    out = port.out_dir();
    name = port.open_dialog_file_name();
  }});
  // The list holds the bare file name; the folder comes separately from in_dir().
  EXPECT_EQ(list, std::vector<std::string>{"a.wav"});
  EXPECT_EQ(in, "/no/such/tavo");
  EXPECT_EQ(out, "/no/such/tavo");
  EXPECT_EQ(name, "/no/such/tavo/a.wav");
}

}  // namespace
}  // namespace tavo
