/*
 * Shows a log model's lines in a read-only memo and follows the model's visibility through a
 * listener. Before the first showing, planned_frame works out a place beside the main window or
 * beside another log window's planned frame; changed moves the window there once and sets placed_,
 * after which the position is left alone. shown_ holds how many lines the memo already has, so
 * both the constructor and later changes add only what is missing.
 */
#include "gui/LogView.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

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

  // The designed margins around the memo; at the designed size the memo has its designed place.
  const Control& m = model_.Memo1();
  memo_->setObjectName(QString::fromStdString(m.name));
  auto* layout = new QVBoxLayout(this);
  // The right and bottom margins are what the designed memo leaves over: a 400 wide window with
  // the memo at left 8 and width 380 gets 400 - 8 - 380 = 12. A memo reaching past the window gets
  // 0.
  layout->setContentsMargins(m.left, m.top, std::max(0, model_.Width() - m.left - m.width),
                             std::max(0, model_.Height() - m.top - m.height));
  layout->addWidget(memo_);
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  show_new_lines(*memo_, model_.lines(), shown_);

  listener_ = model_.add_listener([this](std::string_view name) { changed(name); });
  setVisible(model_.Visible());
}

LogView::~LogView() { model_.remove_listener(listener_); }

// Only stores the pointers, without owning them; both windows must still exist whenever
// planned_frame follows them.
void LogView::open_beside(const QWidget* main, const LogView* after) {
  main_ = main;
  after_ = after;
}

QRect LogView::planned_frame() const {
  if (placed_ || !main_) return frameGeometry();
  // Not shown yet, so without a frame of its own: it will get one like the main window's.
  const QSize frame = size() + (main_->frameGeometry().size() - main_->size());
  // Asks the other log window for its plan, so the order in which the two are first shown does not
  // matter. The chain of after_ windows must not lead back to this one, or the recursion would not
  // end.
  const QRect anchor = after_ ? after_->planned_frame() : main_->frameGeometry();
  const QScreen* screen = main_->screen();
  const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), frame);
  return QRect(place_beside(anchor, frame, area), frame);
}

void LogView::changed(std::string_view name) {
  if (name == model_.Name()) {
    if (model_.Visible() && !placed_ && main_) {
      // Moved before setVisible so that it appears in place, and before placed_ is set, since
      // planned_frame would then return the current frame.
      move(planned_frame().topLeft());
      placed_ = true;  // from now on where the user leaves it
    }
    setVisible(model_.Visible());
  } else if (name == model_.Memo1().name) {
    show_new_lines(*memo_, model_.lines(), shown_);
  }
}

void LogView::closeEvent(QCloseEvent* event) {
  model_.set_visible(false);
  event->accept();
}

}  // namespace tavo
