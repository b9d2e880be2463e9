/*
 * Path-box reads are answered from this entry's own strings, while other controls go to the shared
 * window. Log lines queue under a mutex until flush() passes them on, which message_box() does
 * before asking.
 */
#include "job/EntryPort.h"

#include <utility>

namespace tavo {

EntryPort::EntryPort(WindowPort& window, unsigned worker, std::string input, std::string output,
                     std::function<void(int)> progress)
    : window_(window),
      worker_(worker),
      input_(std::move(input)),
      output_(std::move(output)),
      progress_(std::move(progress)) {}

// Worker 2 has its own pair of boxes, Edit11 and Edit12; any other worker number means Edit1 and
// Edit2.
bool EntryPort::is_input_box(std::string_view control) const { return control == (worker_ == 2 ? "Edit11" : "Edit1"); }
bool EntryPort::is_output_box(std::string_view control) const {
  return control == (worker_ == 2 ? "Edit12" : "Edit2");
}

std::string EntryPort::text(std::string_view control) {
  if (is_input_box(control)) return input_;
  if (is_output_box(control)) return output_;
  return window_.text(control);
}

void EntryPort::set_text(std::string_view control, const std::string& text) {
  if (is_input_box(control)) input_ = text;
  if (is_output_box(control)) output_ = text;
  window_.set_text(control, text);
}

void EntryPort::log(unsigned, const std::string& line) {
  const std::lock_guard<std::mutex> lock(lines_mutex_);
  lines_.push_back(line);
}

void EntryPort::flush() {
  std::vector<std::string> lines;
  {
    // The lock covers just the swap, so a thread calling log() never waits on the window, and each
    // line is handed over once even if flushes overlap.
    const std::lock_guard<std::mutex> lock(lines_mutex_);
    lines.swap(lines_);
  }
  for (const std::string& line : lines) window_.log(worker_, line);
}

void EntryPort::set_progress(unsigned, int percent) {
  if (progress_) progress_(percent);
}

int EntryPort::message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                           const std::string& detail) {
  // What led to the question comes before it.
  flush();
  return window_.message_box(text, caption, buttons, detail);
}

}  // namespace tavo
