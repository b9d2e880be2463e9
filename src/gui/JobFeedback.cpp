#include "gui/JobFeedback.h"

#include <cstdio>

namespace tavo {

namespace {

const char* const kSeeTheLog = "詳しくはログ（Log表示）を見てください。";

std::string seconds_text(double seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", seconds < 0.0 ? 0.0 : seconds);
  return buf;
}

}  // namespace

std::string unreadable_file_text(const JobReport& r) {
  return "WAVファイルとして読み込めません。\n" + r.input_path + "\n" +
         (r.reason.empty() ? std::string(kSeeTheLog) : r.reason);
}

std::string conversion_end_line(const JobReport& r, double seconds) {
  if (!r.ok)
    return "変換しませんでした: " + r.input_path + " — " + (r.reason.empty() ? std::string(kSeeTheLog) : r.reason);
  std::string line = "変換完了: " + r.output_path + " " + std::to_string(r.out_rate) + " Hz " +
                     std::to_string(r.frames_out) + " frames " + seconds_text(seconds) + " s";
  if (r.clipped > 0) line += " クリップ " + std::to_string(r.clipped);
  return line;
}

JobFeedback::JobFeedback(QtHost& host, TForm1& form, std::function<void(const std::string&)> show_status)
    : host_(host), form_(form), show_status_(std::move(show_status)) {}

void JobFeedback::job_started(unsigned job_kind, unsigned worker) {
  const unsigned w = slot(worker);
  if (job_kind == 1) {
    boxes_at_inspect_[w] = host_.boxes().size();
    return;
  }
  file_started_[w] = Clock::now();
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
  const std::string line = conversion_end_line(r, seconds);
  (r.worker == 2 ? static_cast<LogWindow&>(form_.Form3()) : form_.Form2()).append_line(line);
  show_status_(line);
}

}  // namespace tavo
