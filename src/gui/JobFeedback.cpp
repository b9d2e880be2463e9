#include "gui/JobFeedback.h"

namespace tavo {

namespace {

const char* const kSeeTheLog = "詳しくはログ（Log表示）を見てください。";

}  // namespace

std::string unreadable_file_text(const JobReport& r) {
  return "WAVファイルとして読み込めません。\n" + r.input_path + "\n" +
         (r.reason.empty() ? std::string(kSeeTheLog) : r.reason);
}

JobFeedback::JobFeedback(QtHost& host, TForm1& form) : host_(host), form_(form) {}

void JobFeedback::job_started(unsigned job_kind, unsigned worker) {
  if (job_kind == 1) boxes_at_inspect_[slot(worker)] = host_.boxes().size();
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
  }
}

}  // namespace tavo
