// CliHost: the window model's host on the command line. The dialogs are answered from the
// arguments, message boxes are printed on standard error as "caption: text", and a question is
// answered by --overwrite, by the user on a terminal, or refused. The UI thread is the thread
// that constructs the host; its task queue runs whenever the program waits for a job.
#pragma once

#include <optional>
#include <string>

#include "cli/ConsoleOut.h"
#include "form/Host.h"
#include "platform/UiTaskQueue.h"

namespace tavo {

class CliHost : public Host {
 public:
  struct Policy {
    bool quiet = false;      ///< leave out the start-up notice
    bool overwrite = false;  ///< answer questions with OK
    bool can_ask = false;    ///< a terminal on standard input and standard error
  };
  CliHost(ConsoleOut& console, Policy policy) : console_(console), policy_(policy) {}

  /// The path the next open (save) dialog returns; without one the dialog is cancelled.
  void answer_open(const std::string& path) { open_answer_ = path; }
  void answer_save(const std::string& path) { save_answer_ = path; }
  /// Questions answered with Cancel so far (by the user, or because nobody could be asked).
  int questions_declined() const { return questions_declined_; }
  /// Seconds spent waiting for the user's answers so far (not conversion time).
  double seconds_answering() const { return seconds_answering_; }

  bool run_open_dialog(const FileDialog& dialog, std::string& path) override;
  bool run_save_dialog(const FileDialog& dialog, std::string& path) override;
  int message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                  const std::string& detail = {}) override;
  UiDispatcher& ui() override { return queue_; }
  void show_title(const std::string&) override {}  // the progress line shows the percentage
  void main_window_closed() override {}

 private:
  int ask(const std::string& question);

  ConsoleOut& console_;
  Policy policy_;
  UiTaskQueue queue_;
  std::optional<std::string> open_answer_;
  std::optional<std::string> save_answer_;
  bool notice_shown_ = false;
  int questions_declined_ = 0;
  double seconds_answering_ = 0.0;
};

}  // namespace tavo
