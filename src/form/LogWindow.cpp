/*
 * Builds the memo's layout and tells listeners of changes, passing the window's name for
 * visibility and the memo's name for text.
 */
#include "form/LogWindow.h"

#include <utility>

namespace tavo {

Control LogWindow::memo_at(int left, int top, int width, int height) {
  Control memo;
  memo.name = "Memo1";
  memo.kind = ControlKind::Memo;
  memo.left = left;
  memo.top = top;
  memo.width = width;
  memo.height = height;
  return memo;
}

LogWindow::LogWindow(std::string name, std::string caption, int left, int top, int width, int height, Control memo)
    : name_(std::move(name)),
      caption_(std::move(caption)),
      left_(left),
      top_(top),
      width_(width),
      height_(height),
      memo_(std::move(memo)) {
  // Replaces any lines that the passed memo already held.
  memo_.lines.assign(1, std::string());
}

void LogWindow::set_visible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  listeners_.notify(name_);
}

void LogWindow::append_line(const std::string& line) {
  // Stored before the notification, so a listener that reads lines() already finds the new line.
  memo_.lines.push_back(line);
  listeners_.notify(memo_.name);
}

}  // namespace tavo
