#include "gui/JobFeedback.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>

#include "form/WindowSettings.h"
#include "gui/Language.h"
#include "gui/SettingsDialog.h"
#include "job/ByteSource.h"
#include "job/WavReader.h"
#include "platform/File.h"

namespace tavo {

namespace {

QString tr(const char* source) { return QCoreApplication::translate(kFeedbackContext, source); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

QString reason_or_log(const JobReport& r) {
  return r.reason.empty() ? tr("詳しくはログ（Log表示）を見てください。") : qs(r.reason);
}

QString seconds_text(double seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", seconds < 0.0 ? 0.0 : seconds);
  return QString::fromLatin1(buf);
}

}  // namespace

bool readable_with_more_formats(const std::string& path) {
  const FileHandle h = file_open_read(path);
  if (h == kNoFile) return false;
  FileSource source(h, true);
  const WavDescription d = WavReader(source, true).read();
  return d.ok() && d.supported(true);
}

std::string more_formats_hint() {
  return tr("このファイルは、設定の「EXTENSIBLE・32bit・浮動小数点の入力も読む」をオンにすると読めます。")
      .toStdString();
}

std::string unreadable_file_text(const JobReport& r) {
  return tr("WAVファイルとして読み込めません。\n%1\n%2").arg(qs(r.input_path), reason_or_log(r)).toStdString();
}

std::string conversion_end_line(const JobReport& r, double seconds) {
  if (!r.ok) return tr("変換しませんでした: %1 — %2").arg(qs(r.input_path), reason_or_log(r)).toStdString();
  const QString out = qs(r.output_path), rate = QString::number(r.out_rate), frames = QString::number(r.frames_out);
  if (r.clipped > 0)
    return tr("変換完了: %1 %2 Hz %3 frames %4 s クリップ %5")
        .arg(out, rate, frames, seconds_text(seconds), QString::number(r.clipped))
        .toStdString();
  return tr("変換完了: %1 %2 Hz %3 frames %4 s").arg(out, rate, frames, seconds_text(seconds)).toStdString();
}

JobFeedback::JobFeedback(QtHost& host, TForm1& form, std::function<void(const std::string&)> show_status)
    : host_(host), form_(form), show_status_(std::move(show_status)) {}

void JobFeedback::retranslate() {
  if (last_end_) show_status_(conversion_end_line(last_end_->first, last_end_->second));
  if (hint_shown_) show_status_(more_formats_hint());
}

void JobFeedback::job_started(unsigned job_kind, unsigned worker) {
  const unsigned w = slot(worker);
  if (job_kind == 1) {
    boxes_at_inspect_[w] = host_.boxes().size();
    if (hint_shown_) show_status_("");
    hint_shown_ = false;
    return;
  }
  hint_shown_ = false;
  // What the conversion is asked to do, ahead of the job's own lines.
  (worker == 2 ? static_cast<LogWindow&>(form_.Form3()) : form_.Form2())
      .append_line(settings_line(window_settings(form_)));
  file_started_[w] = Clock::now();
  last_end_.reset();
  show_status_("");  // the end of an earlier conversion is not this one's
}

void JobFeedback::report(const JobReport& r) {
  const unsigned w = slot(r.worker);
  if (r.step == JobReport::Step::Inspect) {
    // The header reader and the format test show boxes of their own for most refusals; others
    // (a text file, a cut header, no fmt or data chunk) only log. A box shown since this
    // inspection began means the user has been told: the host records every box, whichever
    // code showed it, so no job needs to say so.
    if (!r.ok && host_.boxes().size() == boxes_at_inspect_[w])
      host_.message_box(unreadable_file_text(r), "エラー", MsgButtons::Ok);
    // A file the window refuses only because it reads the designed forms alone: say where the
    // setting is that reads it.
    if (!r.ok && !form_.checked("CheckBox19") && readable_with_more_formats(r.input_path)) {
      last_end_.reset();
      hint_shown_ = true;
      show_status_(more_formats_hint());
    }
    return;
  }
  if (r.step == JobReport::Step::Progress) return;
  if (r.step == JobReport::Step::Begin) {
    entry_started_[r.file_no] = Clock::now();
    return;
  }
  const Clock::time_point now = Clock::now();
  Clock::time_point started = file_started_[w];
  if (const auto it = entry_started_.find(r.file_no); r.file_no > 0 && it != entry_started_.end()) {
    started = it->second;
    entry_started_.erase(it);
  }
  const double seconds = std::chrono::duration<double>(now - started).count();
  file_started_[w] = now;  // a list job's next file starts here
  last_end_.emplace(r, seconds);
  const std::string line = conversion_end_line(r, seconds);
  (r.worker == 2 ? static_cast<LogWindow&>(form_.Form3()) : form_.Form2()).append_line(line);
  show_status_(line);
}

}  // namespace tavo
