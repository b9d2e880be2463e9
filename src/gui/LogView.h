// The Qt window of a log window model (Form2 "Log - thread 1", Form3 "Log - thread 2"): a memo
// with both scroll bars showing the worker's log, shown and hidden as the model says. The memo
// keeps its designed margins and grows with the window; the window opens beside the main window.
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

 protected:
  /// Closing the window by its frame hides it, and the model learns it.
  void closeEvent(QCloseEvent* event) override;

 private:
  void changed(std::string_view name);

  LogWindow& model_;
  QPlainTextEdit* memo_;
  const QWidget* main_ = nullptr;
  const LogView* after_ = nullptr;
  bool placed_ = false;
  std::size_t shown_ = 0;
  int listener_ = 0;
};

}  // namespace tavo
