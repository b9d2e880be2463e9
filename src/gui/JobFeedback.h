// What the desktop program tells the user from the jobs' reports: a box for a chosen file that
// cannot be read as WAV, unless the job showed one already.
#pragma once

#include <cstddef>
#include <string>

#include "form/TForm1.h"
#include "gui/QtHost.h"
#include "job/JobReport.h"

namespace tavo {

/// The box text for a chosen file that is not a WAV file this program reads: the file and the
/// report's reason, or where to look when the report has none.
std::string unreadable_file_text(const JobReport& r);

class JobFeedback {
 public:
  /// The host and the window must outlive this.
  JobFeedback(QtHost& host, TForm1& form);

  /// A job of `job_kind` (1 inspect, 2 one file, 3 the list) starts on `worker`.
  void job_started(unsigned job_kind, unsigned worker);
  /// A job's report (the jobs' report sink).
  void report(const JobReport& r);

 private:
  static unsigned slot(unsigned worker) { return worker == 2 ? 1 : 0; }

  QtHost& host_;
  TForm1& form_;
  std::size_t boxes_at_inspect_[2] = {};
};

}  // namespace tavo
