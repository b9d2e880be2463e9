#include "gui/JobFeedback.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>

#include "gui/Language.h"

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
}

void JobFeedback::job_started(unsigned job_kind, unsigned worker) {
  const unsigned w = slot(worker);
  if (job_kind == 1) {
    boxes_at_inspect_[w] = host_.boxes().size();
    return;
  }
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
    return;
  }
  if (r.step == JobReport::Step::Begin) return;
  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - file_started_[w]).count();
  file_started_[w] = now;  // a list job's next file starts here
  last_end_.emplace(r, seconds);
  const std::string line = conversion_end_line(r, seconds);
  (r.worker == 2 ? static_cast<LogWindow&>(form_.Form3()) : form_.Form2()).append_line(line);
  show_status_(line);
}

}  // namespace tavo
