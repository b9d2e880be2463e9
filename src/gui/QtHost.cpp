#include "gui/QtHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "gui/Language.h"

namespace tavo {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// message_box calls this before it creates its own box, so that box is not in the count.
int visible_top_level_widgets() {
  int n = 0;
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) ++n;
  return n;
}

// A dialog of the main window (once there is one: the notice box of the start comes before it),
// with its caption as the title, so that a window manager frames it and keeps it above the window.
std::unique_ptr<QMessageBox> make_box(const QtHost::BoxShown& shown, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(
      QMessageBox::NoIcon, qs(shown.shown_caption), qs(shown.shown_text),
      shown.buttons == MsgButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, parent);
  box->setDefaultButton(QMessageBox::Ok);
  box->setTextFormat(Qt::PlainText);  // a file name in the text is shown as it is, never as markup
  return box;
}

}  // namespace

// Reads the parts in pairs: "WAV|*.wav;*.wave|All|*.*" becomes "WAV (*.wav *.wave);;All (*.*)". An
// unpaired last part after a full pair is dropped, while a filter without any "|" is used whole as
// one entry. An empty filter gives an empty result.
QString qt_name_filter(const std::string& filter) {
  const QStringList parts = qs(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    const QString patterns = parts[i + 1].trimmed().replace(QLatin1Char(';'), QLatin1Char(' '));
    if (description.isEmpty() || description == patterns)
      filters << patterns;
    else
      filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  if (parts.size() == 1 && !parts[0].trimmed().isEmpty()) filters << parts[0].trimmed();
  return filters.join(QStringLiteral(";;"));
}

QString qt_default_suffix(const std::string& default_ext) {
  QString s = qs(default_ext).trimmed();
  // The star goes first so that the dot behind it is then in front: "*.wav" becomes ".wav", then
  // "wav".
  if (s.startsWith(QLatin1Char('*'))) s.remove(0, 1);
  if (s.startsWith(QLatin1Char('.'))) s.remove(0, 1);
  return s;
}

QString box_text(const std::string& text, const std::string& detail) {
  QString shown = shown_text(kBoxContext, text);
  if (!detail.empty()) shown += QStringLiteral("\n\n") + qs(detail);
  return shown;
}

QtHost::QtHost() {
  on_closed_ = [] { QCoreApplication::quit(); };
}

// Returns false and leaves path untouched both for an empty queue and for a queued cancel, but the
// cancel is used up. The answer is copied because pop_front destroys the front element.
bool QtHost::take(std::deque<DialogAnswer>& answers, std::string& path) {
  if (answers.empty()) return false;
  const DialogAnswer a = answers.front();
  answers.pop_front();
  if (a.confirmed) path = a.path;
  return a.confirmed;
}

bool QtHost::run_dialog(const FileDialog& dialog, bool save, std::string& path) {
  QFileDialog box(parent_, shown_text(kFormContext, dialog.title));
  box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  box.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The save dialog does not ask before overwriting: the job asks when it finds the file.
  if (save) box.setOption(QFileDialog::DontConfirmOverwrite);
  box.setNameFilter(qt_name_filter(dialog.filter));
  box.setDefaultSuffix(qt_default_suffix(dialog.default_ext));
  if (!dialog.file_name.empty()) box.selectFile(qs(dialog.file_name));
  if (box.exec() != QDialog::Accepted) return false;
  const QStringList files = box.selectedFiles();
  if (files.isEmpty()) return false;
  path = files.front().toStdString();
  return true;
}

bool QtHost::run_open_dialog(const FileDialog& dialog, std::string& path) {
  open_dialogs_.push_back(dialog);
  if (scripted_) return take(open_answers_, path);
  return run_dialog(dialog, false, path);
}

bool QtHost::run_save_dialog(const FileDialog& dialog, std::string& path) {
  save_dialogs_.push_back(dialog);
  if (scripted_) return take(save_answers_, path);
  return run_dialog(dialog, true, path);
}

int QtHost::message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                        const std::string& detail) {
  boxes_.push_back({caption, text, buttons, visible_top_level_widgets(), shown_text(kBoxContext, caption).toStdString(),
                    box_text(text, detail).toStdString()});
  if (scripted_) {
    if (!box_shots_.empty()) save_box_shot(boxes_.back());
    if (message_answers_.empty()) return kMsgOk;
    const int answer = message_answers_.front();
    message_answers_.pop_front();
    return answer;
  }
  const auto box = make_box(boxes_.back(), parent_);
  return box->exec() == QMessageBox::Ok ? kMsgOk : kMsgCancel;
}

void QtHost::save_box_shot(const BoxShown& box_shown) {
  const auto box = make_box(box_shown, parent_);
  box->show();
  // Let it lay out and paint; user input waits, as under a modal box.
  QElapsedTimer shown;
  shown.start();
  while (shown.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  box->grab().save(qs(box_shots_ + std::to_string(boxes_.size()) + ".png"), "PNG");
  box->hide();
}

void QtHost::show_title(const std::string& title) {
  // Not the application display name: Qt 6.4 does not retitle windows that already exist when
  // it changes, and dialogs made later would carry a stale percentage.
  if (on_title_) on_title_(title);
}

void QtHost::main_window_closed() {
  // Calling an empty std::function would throw, and set_on_closed can replace the default with an
  // empty one.
  if (on_closed_) on_closed_();
}

}  // namespace tavo
