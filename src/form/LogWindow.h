// A worker's log window: a caption, a visible flag and one memo (Memo1) that starts with one empty
// line and to which lines are only appended, whether the window is shown or not. UI thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "form/ChangeNotifier.h"
#include "form/Control.h"

namespace tavo {

class LogWindow {
 public:
  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  bool Visible() const { return visible_; }
  /// Notifies with Name() when the state changes.
  void set_visible(bool visible);

  /// The memo with its designed layout and its lines.
  const Control& Memo1() const { return memo_; }
  const std::vector<std::string>& lines() const { return memo_.lines; }
  /// Appends `line` as the memo's last line and notifies with "Memo1".
  void append_line(const std::string& line);

  int add_listener(ChangeListener listener) { return listeners_.add(std::move(listener)); }
  void remove_listener(int id) { listeners_.remove(id); }

 protected:
  LogWindow(std::string name, std::string caption, int left, int top, int width, int height, Control memo);
  /// The window's multi-line box "Memo1" at its designed place.
  static Control memo_at(int left, int top, int width, int height);

 private:
  std::string name_;
  std::string caption_;
  int left_, top_, width_, height_;
  bool visible_ = false;  // log windows start hidden
  Control memo_;
  ChangeNotifier listeners_;
};

}  // namespace tavo
