// What the desktop program tells the user from the jobs' reports: a box for a chosen file that
// cannot be read as WAV (unless the job showed one already) and, in the status line, the setting
// that reads a file refused for its form, at the start of each conversion the
// settings it runs with (one line in the worker's log), and at the end of each conversion a
// line in the worker's log and in the main window's status line. The texts are in the window's
// language (gui/Language.h); the status line follows a change of language.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "form/TForm1.h"
#include "gui/QtHost.h"
#include "job/JobReport.h"

namespace tavo {

/// The box text for a chosen file that is not a WAV file this program reads: the file and the
/// report's reason, or where to look when the report has none.
std::string unreadable_file_text(const JobReport& r);
/// The line for the end of one file's conversion (`seconds` from its start to its report): the
/// output, its rate, frames and the time; for a file not converted, the input and the reason.
std::string conversion_end_line(const JobReport& r, double seconds);

/// True when `path` is a WAV file the window reads with CheckBox19 (the forms other tools
/// write: EXTENSIBLE, 32-bit, float).
bool readable_with_more_formats(const std::string& path);
/// The status line for a file refused that CheckBox19 would read: where that setting is.
std::string more_formats_hint();

class JobFeedback {
 public:
  using Clock = std::chrono::steady_clock;
  /// `show_status` puts a text into the main window's status line. All must outlive this.
  JobFeedback(QtHost& host, TForm1& form, std::function<void(const std::string&)> show_status);

  /// A job of `job_kind` (1 inspect, 2 one file, 3 the list) starts on `worker`.
  void job_started(unsigned job_kind, unsigned worker);
  /// A job's report (the jobs' report sink).
  void report(const JobReport& r);
  /// The language has changed: the status line is shown again in the new one.
  void retranslate();

 private:
  static unsigned slot(unsigned worker) { return worker == 2 ? 1 : 0; }

  QtHost& host_;
  TForm1& form_;
  std::function<void(const std::string&)> show_status_;
  std::size_t boxes_at_inspect_[2] = {};
  Clock::time_point file_started_[2] = {};
  /// List entries running beside each other: each one's start, by its file number.
  std::map<int, Clock::time_point> entry_started_;
  /// The end the status line shows, with its seconds; none while a conversion runs.
  std::optional<std::pair<JobReport, double>> last_end_;
  bool hint_shown_ = false;  ///< the status line shows more_formats_hint()
};

}  // namespace tavo
