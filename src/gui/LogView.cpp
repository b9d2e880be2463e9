#include "gui/LogView.h"

#include <QCloseEvent>
#include <QPlainTextEdit>

#include "gui/MemoLines.h"

namespace tavo {

LogView::LogView(LogWindow& model, const QFont& font, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), memo_(new QPlainTextEdit(this)) {
  setObjectName(QString::fromStdString(model_.Name()));
  setWindowTitle(QString::fromStdString(model_.Caption()));
  setFont(font);
  move(model_.Left(), model_.Top());
  resize(model_.Width(), model_.Height());

  const Control& m = model_.Memo1();
  memo_->setObjectName(QString::fromStdString(m.name));
  memo_->setGeometry(m.left, m.top, m.width, m.height);
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  show_new_lines(*memo_, model_.lines(), shown_);

  listener_ = model_.add_listener([this](std::string_view name) { changed(name); });
  setVisible(model_.Visible());
}

LogView::~LogView() { model_.remove_listener(listener_); }

void LogView::changed(std::string_view name) {
  if (name == model_.Name())
    setVisible(model_.Visible());
  else if (name == model_.Memo1().name)
    show_new_lines(*memo_, model_.lines(), shown_);
}

void LogView::closeEvent(QCloseEvent* event) {
  model_.set_visible(false);
  event->accept();
}

}  // namespace tavo
