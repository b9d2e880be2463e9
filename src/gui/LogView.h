// The Qt window of a log window model (Form2 "Log - thread 1", Form3 "Log - thread 2"): a memo
// with both scroll bars showing the worker's log, shown and hidden as the model says. The memo
// keeps its designed margins and grows with the window; the window opens beside the main window.
// It widens, from its designed width, to show its longest line whole (as far as the screen
// allows), and stays beside the main window (to its right, else below it), until the user moves
// or sizes it.
#pragma once

#include <QWidget>
#include <cstddef>

#include "form/LogWindow.h"

class QPlainTextEdit;

namespace tavo {

class LogView : public QWidget {
 public:
  /// The model must outlive the view. `font`: the main window's.
  LogView(LogWindow& model, const QFont& font, QWidget* parent = nullptr);
  ~LogView() override;
  LogView(const LogView&) = delete;
  LogView& operator=(const LogView&) = delete;

  QPlainTextEdit* memo() const { return memo_; }

  /// Where the window opens the first time it is shown: beside `main`, or beside `after` (another
  /// log window, shown or still to be shown) when given. Until set, at its designed place.
  void open_beside(const QWidget* main, const LogView* after = nullptr);
  /// The frame the window has, or will have when it is first shown.
  QRect planned_frame() const;
  /// The width that shows the longest line so far whole.
  int wanted_width() const;

 protected:
  /// Closing the window by its frame hides it, and the model learns it.
  void closeEvent(QCloseEvent* event) override;
  /// A place or a size the user gives the window is kept from then on.
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void changed(std::string_view name);
  void show_new_lines_and_fit();
  /// Where place_beside puts the window's frame, at the window's present size.
  QRect beside_frame() const;
  /// The size of the frame around the window (the main window's, until it has one itself).
  QSize frame_extra() const;

  LogWindow& model_;
  QPlainTextEdit* memo_;
  const QWidget* main_ = nullptr;
  const LogView* after_ = nullptr;
  bool placed_ = false;
  bool user_placed_ = false;  ///< the user moved or sized the window
  QSize fitted_;              ///< the size the window last gave itself
  QPoint moved_to_;           ///< and the place
  int widest_line_ = 0;       ///< pixels
  std::size_t shown_ = 0;
  int listener_ = 0;
};

}  // namespace tavo
