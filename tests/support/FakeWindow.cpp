/*
 * Each call hands its work on the records to on_ui as a lambda, and that goes through the
 * dispatcher's invoke. Results come back in a local captured by reference, so the code relies on
 * invoke returning only after the task has run. The getters for named controls and the setters
 * look the name up first; an unknown name reports a test failure and changes nothing.
 */
#include "support/FakeWindow.h"

#include <gtest/gtest.h>

#include "support/OpenedWindow.h"

namespace tavo::test {

FakeWindow::FakeWindow(UiDispatcher& ui) : ui_(ui) {
  texts = opened_texts();
  checks = opened_checks();
  enabled = opened_enabled();
}

void FakeWindow::on_ui(const std::function<void()>& task) {
  // Everything is captured by reference, including the caller's locals behind task. EXPECT_TRUE
  // does not abort, so a call on the wrong thread is reported and still carried out.
  ui_.invoke([&] {
    EXPECT_TRUE(ui_.on_ui_thread()) << "window touched off the UI thread";
    task();
  });
}

std::string FakeWindow::text(std::string_view control) {
  std::string out;
  on_ui([&] {
    auto it = texts.find(control);
    if (it == texts.end()) {
      // ADD_FAILURE lets the caller run on; it then gets the empty string.
      ADD_FAILURE() << "no text control " << control;
      return;
    }
    out = it->second;
  });
  return out;
}

bool FakeWindow::checked(std::string_view control) {
  bool out = false;
  on_ui([&] {
    auto it = checks.find(control);
    if (it == checks.end()) {
      // An unknown box reads as unchecked once the failure is reported.
      ADD_FAILURE() << "no check box " << control;
      return;
    }
    out = it->second;
  });
  return out;
}

void FakeWindow::set_text(std::string_view control, const std::string& value) {
  on_ui([&] {
    auto it = texts.find(control);
    if (it == texts.end()) {
      ADD_FAILURE() << "no text control " << control;
      return;
    }
    it->second = value;
  });
}

void FakeWindow::set_enabled(std::string_view control, bool on) {
  on_ui([&] {
    auto it = enabled.find(control);
    if (it == enabled.end()) {
      ADD_FAILURE() << "no button " << control;
      return;
    }
    it->second = on;
    // Recorded even when the state stays the same, so repeated calls show up as separate entries.
    enable_calls.emplace_back(std::string(control), on);
  });
}

void FakeWindow::log(unsigned worker, const std::string& line) {
  // Worker 2 has its own log; any other number, 0 for instance, lands under key 1.
  on_ui([&] { logs[worker == 2 ? 2 : 1].push_back(line); });
}

void FakeWindow::set_progress(unsigned worker, int percent) {
  on_ui([&] {
    // A position outside 0 to 100 fails the test but is still recorded below.
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    progress[worker == 2 ? 2 : 1].push_back(percent);
  });
}

std::string FakeWindow::title() {
  std::string out;
  on_ui([&] { out = app_title; });
  return out;
}

void FakeWindow::set_title(const std::string& t) {
  on_ui([&] {
    app_title = t;
    titles.push_back(t);
  });
}

void FakeWindow::update_title(const std::function<std::string(const std::string&)>& edit) {
  // Reading, editing and storing happen in one UI task, so no other UI task can change the title
  // in between.
  on_ui([&] {
    app_title = edit(app_title);
    titles.push_back(app_title);
  });
}

int FakeWindow::message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                            const std::string& detail) {
  int answer = kMsgOk;
  on_ui([&] {
    boxes.push_back({text, caption, buttons, detail});
    // The box is recorded before its answer is taken; each box uses up one scripted answer.
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
  });
  return answer;
}

std::string FakeWindow::open_dialog_file_name() {
  std::string out;
  on_ui([&] { out = dialog_file; });
  return out;
}

std::vector<std::string> FakeWindow::file_list() {
  std::vector<std::string> out;
  on_ui([&] { out = files; });
  return out;
}

std::string FakeWindow::in_dir() {
  std::string out;
  on_ui([&] { out = input_dir; });
  return out;
}

std::string FakeWindow::out_dir() {
  std::string out;
  on_ui([&] { out = output_dir; });
  return out;
}

}  // namespace tavo::test
