// CliHost: the window model's host on the command line. The dialogs are answered from the
// arguments; a message box is held until the session's line about the file it concerns takes
// it (one line per problem: the English explanation, then the box's own words), or printed on
// its own line; a question is answered by --overwrite, by the user on a terminal, or refused.
// The UI thread is the thread that constructs the host; its task queue runs whenever the
// program waits for a job.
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
    bool notice = false;     ///< print the window's start-up notice (once)
    bool quiet = false;      ///< only warnings and errors: no line for a question --overwrite answers
    bool overwrite = false;  ///< answer questions with OK
    bool can_ask = false;    ///< a terminal on standard input and standard error
  };
  /// A message box not printed yet.
  struct Box {
    std::string caption, text;  ///< the window's words
    std::string detail;         ///< the English explanation; may be empty
    std::string note;           ///< what the command line made of it ("no terminal to ask; ...")
    /// "caption: text", the box as the window shows it.
    std::string words() const { return caption + ": " + text; }
  };
  CliHost(ConsoleOut& console, Policy policy) : console_(console), policy_(policy) {}

  /// The path the next open (save) dialog returns; without one the dialog is cancelled.
  void answer_open(const std::string& path) { open_answer_ = path; }
  void answer_save(const std::string& path) { save_answer_ = path; }
  /// The box held since it was shown, when its explanation names `name` (a file name) or it
  /// has none; the caller prints it in its own line.
  std::optional<Box> take_box(const std::string& name);
  /// Prints a held box on its own line: "tavo-convert: explanation (caption: text)".
  void flush_box();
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
  int ask(const Box& question);

  ConsoleOut& console_;
  Policy policy_;
  UiTaskQueue queue_;
  std::optional<std::string> open_answer_;
  std::optional<std::string> save_answer_;
  void hold(Box box);

  std::optional<Box> held_;
  bool notice_shown_ = false;
  int questions_declined_ = 0;
  double seconds_answering_ = 0.0;
};

}  // namespace tavo
