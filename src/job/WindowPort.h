// What a job may do with the main window: the few operations on named controls, the logs, the
// progress bars, the title and the message boxes. Every call is carried out on the UI thread and
// has finished when it returns, so one worker's changes appear in the order it makes them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

enum class MsgButtons { Ok, OkCancel };
constexpr int kMsgOk = 1;      ///< message_box answer: OK
constexpr int kMsgCancel = 2;  ///< message_box answer: Cancel (or the box was closed)

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  /// Text of a named edit box, label or drop-down list.
  virtual std::string text(std::string_view control) = 0;
  /// Checked state of a named check box.
  virtual bool checked(std::string_view control) = 0;
  /// Sets the text of a named label or edit box.
  virtual void set_text(std::string_view control, const std::string& text) = 0;
  /// Enables or disables a named button.
  virtual void set_enabled(std::string_view control, bool enabled) = 0;

  /// Appends one line to a worker's log: worker 2 is "Log - thread 2", any other value
  /// "Log - thread 1".
  virtual void log(unsigned worker, const std::string& line) = 0;
  /// Position 0..100 of a worker's progress bar (ProgressBar2 for worker 2, else ProgressBar1).
  virtual void set_progress(unsigned worker, int percent) = 0;

  /// The application title; update_title runs the read-modify-write as one UI-thread task.
  virtual std::string title() = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void update_title(const std::function<std::string(const std::string&)>& edit) = 0;

  /// Modal message box; returns kMsgOk or kMsgCancel. `detail` says in English what the box is
  /// about: the file, the field and its value, what is supported ("song8.wav: 8-bit samples;
  /// Tavo reads 16- and 24-bit PCM"). The command line prints it beside the text.
  virtual int message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                          const std::string& detail = {}) = 0;

  /// The path OpenDialog1 last returned.
  virtual std::string open_dialog_file_name() = 0;
  /// The file list of a directory batch and its two folders; written by the window before list
  /// workers start and only read while they run.
  virtual std::vector<std::string> file_list() = 0;
  virtual std::string in_dir() = 0;
  virtual std::string out_dir() = 0;
};

}  // namespace tavo
