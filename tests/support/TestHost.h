// A scripted host for tests: dialog and message-box answers queued by the test, every call
// recorded in order, and a UI task queue whose constructing thread is the UI thread.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "form/Host.h"
#include "platform/UiTaskQueue.h"

namespace tavo {

class TestHost : public Host {
 public:
  struct DialogCall {
    FileDialog dialog;  ///< as the window handed it in (title, filter, default ext, file name)
  };
  struct MessageCall {
    std::string caption;
    std::string text;
    MsgButtons buttons;
    std::string detail;
  };

  // Scripting. Each run of a dialog or box takes the oldest queued answer; with none queued a
  // dialog is cancelled and a box answered with OK.
  void confirm_open(const std::string& path) { open_answers_.push_back({true, path}); }
  void cancel_open() { open_answers_.push_back({false, ""}); }
  void confirm_save(const std::string& path) { save_answers_.push_back({true, path}); }
  void cancel_save() { save_answers_.push_back({false, ""}); }
  void answer_message(int answer) { message_answers_.push_back(answer); }

  // Records.
  std::vector<DialogCall> open_calls;
  std::vector<DialogCall> save_calls;
  std::vector<MessageCall> messages;  ///< every box shown, in order
  std::vector<std::string> titles;    ///< every title handed to the display, in order
  std::vector<std::string> events;    ///< "open", "save", "box <caption>", "title <t>", "closed"
  int closed = 0;                     ///< main_window_closed calls
  int calls_off_ui_thread = 0;        ///< host calls made from another thread than the UI thread

  UiTaskQueue& queue() { return queue_; }

  bool run_open_dialog(const FileDialog& dialog, std::string& path) override;
  bool run_save_dialog(const FileDialog& dialog, std::string& path) override;
  int message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                  const std::string& detail = {}) override;
  UiDispatcher& ui() override { return queue_; }
  void show_title(const std::string& title) override;
  void main_window_closed() override;

 private:
  struct DialogAnswer {
    bool confirmed;
    std::string path;
  };
  void check_thread();
  bool answer_dialog(std::deque<DialogAnswer>& answers, std::string& path);

  UiTaskQueue queue_;
  std::deque<DialogAnswer> open_answers_;
  std::deque<DialogAnswer> save_answers_;
  std::deque<int> message_answers_;
};

}  // namespace tavo
