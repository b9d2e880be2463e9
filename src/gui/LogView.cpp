/*
 * Shows a log model's text in a window of its own and follows the model through a listener. Both a
 * change of visibility and new lines arrive in changed(), which fills the memo, fits the width
 * and, on the first showing, picks the place. The window's own resizes and moves are recorded in
 * fitted_ and moved_to_, so the event handlers can tell them from the user's; once user_placed_ is
 * set, automatic fitting stops. open_beside() has to come before the first showing for the window
 * to be placed beside another.
 */
#include "gui/LogView.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "gui/MemoLines.h"
#include "gui/WindowPlace.h"

namespace tavo {

LogView::LogView(LogWindow& model, const QFont& font, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), memo_(new QPlainTextEdit(this)) {
  setObjectName(QString::fromStdString(model_.Name()));
  setWindowTitle(QString::fromStdString(model_.Caption()));
  setFont(font);
  move(model_.Left(), model_.Top());
  resize(model_.Width(), model_.Height());
  fitted_ = size();

  // The designed margins around the memo; at the designed size the memo has its designed place.
  const Control& m = model_.Memo1();
  memo_->setObjectName(QString::fromStdString(m.name));
  auto* layout = new QVBoxLayout(this);
  // The right and bottom margins are what the memo leaves free: a form 600 wide with a memo at 8,
  // 584 wide, gives 8. A memo reaching past the form gives 0.
  layout->setContentsMargins(m.left, m.top, std::max(0, model_.Width() - m.left - m.width),
                             std::max(0, model_.Height() - m.top - m.height));
  layout->addWidget(memo_);
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  show_new_lines_and_fit();

  listener_ = model_.add_listener([this](std::string_view name) { changed(name); });
  setVisible(model_.Visible());
}

LogView::~LogView() { model_.remove_listener(listener_); }

void LogView::open_beside(const QWidget* main, const LogView* after) {
  main_ = main;
  after_ = after;
}

QSize LogView::frame_extra() const {
  if (placed_ || !main_) return frameGeometry().size() - size();
  // Not shown yet, so without a frame of its own: it will get one like the main window's.
  return main_->frameGeometry().size() - main_->size();
}

// Needs main_ set. The anchor may itself be unplaced, so planned_frame() follows the after_ chain;
// that chain must not lead back to this window.
QRect LogView::beside_frame() const {
  const QSize frame = size() + frame_extra();
  const QRect anchor = after_ ? after_->planned_frame() : main_->frameGeometry();
  const QScreen* screen = main_->screen();
  const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), frame);
  return QRect(place_beside(anchor, frame, area), frame);
}

QRect LogView::planned_frame() const {
  if (placed_ || !main_) return frameGeometry();
  return beside_frame();
}

int LogView::wanted_width() const {
  const QMargins margins = layout()->contentsMargins();
  const int chrome = margins.left() + margins.right() + 2 * memo_->frameWidth() +
                     2 * static_cast<int>(std::ceil(memo_->document()->documentMargin())) +
                     memo_->verticalScrollBar()->sizeHint().width() + 4;  // the cursor's room
  return std::max(model_.Width(), widest_line_ + chrome);
}

void LogView::show_new_lines_and_fit() {
  const std::vector<std::string>& lines = model_.lines();
  if (lines.size() < shown_) widest_line_ = 0;  // the memo starts anew
  const QFontMetrics metrics(memo_->font());
  for (std::size_t i = lines.size() < shown_ ? 0 : shown_; i < lines.size(); ++i)
    widest_line_ = std::max(widest_line_, metrics.horizontalAdvance(QString::fromStdString(lines[i])));
  show_new_lines(*memo_, lines, shown_);
  if (user_placed_) return;
  const QScreen* screen = main_ ? main_->screen() : this->screen();
  // The frame has to fit too: a 1280 pixel wide area with 10 pixels of frame allows 1270.
  const int widest = screen ? screen->availableGeometry().width() - frame_extra().width() : width();
  const int width = std::min(wanted_width(), widest);
  if (width <= this->width()) return;  // it only widens
  // Set before resize(), so that resizeEvent() recognises this size as the window's own.
  fitted_ = QSize(width, height());
  resize(fitted_);
  if (placed_ && main_) {
    // Where it still fits beside the main window at its new width: right of it, else below it.
    moved_to_ = beside_frame().topLeft();
    move(moved_to_);
  }
}

void LogView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Spontaneous events come from the window system, which may also echo a size set by the program;
  // hence the comparison.
  if (event->spontaneous() && isVisible() && event->size() != fitted_) user_placed_ = true;
}

void LogView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (event->spontaneous() && isVisible() && placed_ && pos() != moved_to_) user_placed_ = true;
}

void LogView::changed(std::string_view name) {
  if (name == model_.Name()) {
    if (model_.Visible() && !placed_ && main_) {
      // Width first, since the planned place depends on the size. placed_ stays false until after
      // the move, because planned_frame() would otherwise return the present frame.
      show_new_lines_and_fit();
      moved_to_ = planned_frame().topLeft();
      move(moved_to_);
      placed_ = true;  // from now on it moves only to stay beside as it widens, or as the user moves it
    }
    setVisible(model_.Visible());
  } else if (name == model_.Memo1().name) {
    show_new_lines_and_fit();
  }
}

void LogView::closeEvent(QCloseEvent* event) {
  model_.set_visible(false);
  event->accept();
}

}  // namespace tavo
