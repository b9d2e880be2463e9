/*
 * Each host call first checks its thread, then records itself in its own list and in the shared
 * event order, and the dialogs and boxes last take a scripted answer. Open dialogs, save dialogs
 * and boxes have separate answer queues, so one kind never uses up another's answers.
 */
#include "support/TestHost.h"

namespace tavo {

void TestHost::check_thread() {
  // Only counted, not failed here; a test has to look at the counter itself.
  if (!queue_.on_ui_thread()) ++calls_off_ui_thread;
}

bool TestHost::answer_dialog(std::deque<DialogAnswer>& answers, std::string& path) {
  if (answers.empty()) return false;
  DialogAnswer a = answers.front();
  answers.pop_front();
  // A cancelled dialog leaves the caller's path as it was.
  if (a.confirmed) path = a.path;
  return a.confirmed;
}

bool TestHost::run_open_dialog(const FileDialog& dialog, std::string& path) {
  check_thread();
  open_calls.push_back({dialog});
  events.push_back("open");
  return answer_dialog(open_answers_, path);
}

bool TestHost::run_save_dialog(const FileDialog& dialog, std::string& path) {
  check_thread();
  save_calls.push_back({dialog});
  events.push_back("save");
  return answer_dialog(save_answers_, path);
}

int TestHost::message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                          const std::string& detail) {
  check_thread();
  messages.push_back({caption, text, buttons, detail});
  events.push_back("box " + caption);
  if (message_answers_.empty()) return kMsgOk;
  const int answer = message_answers_.front();
  message_answers_.pop_front();
  return answer;
}

void TestHost::show_title(const std::string& title) {
  check_thread();
  titles.push_back(title);
  events.push_back("title " + title);
}

void TestHost::main_window_closed() {
  check_thread();
  ++closed;
  events.push_back("closed");
}

}  // namespace tavo
