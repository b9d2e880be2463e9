// ConsoleOut: tavo-convert's terminal output. Lines go to standard error (messages, log) or
// standard output (summaries); a progress line, when shown, is cleared before any other line and
// drawn again after it, so the two never mix. UI thread only.
#pragma once

#include <chrono>
#include <string>

namespace tavo {

class ConsoleOut {
 public:
  /// `progress`: draw the progress line (standard error is a terminal and not --quiet).
  explicit ConsoleOut(bool progress) : progress_(progress) {}

  /// One line on standard error.
  void error_line(const std::string& line);
  /// One line on standard output.
  void out_line(const std::string& line);
  /// Text on standard error without a line end (a prompt); the progress line stays cleared.
  void prompt(const std::string& text);

  /// Percentage of a worker's progress bar (1 or 2), the name of the file it converts and where
  /// that file stands in the run ("file 2/5", or empty). The bar also shows the time since the
  /// file began and the time its percentage says is left.
  void set_progress(unsigned worker, int percent, const std::string& name, const std::string& counter);
  /// Removes a worker's bar (after each of its files), the line with it when no bar is left.
  void end_progress(unsigned worker);

 private:
  struct Bar {
    bool active = false;
    int percent = 0;
    std::string name;
    std::string counter;
    std::chrono::steady_clock::time_point start;
  };
  void erase();
  void draw();

  bool progress_;
  bool drawn_ = false;
  Bar bars_[2];
};

}  // namespace tavo
