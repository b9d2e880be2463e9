// ConvertSession: one run of tavo-convert. It drives the main window model the way a user drives
// the desktop program (choose the input, optionally the output, convert), waits for each job on
// the UI thread and turns the jobs' reports into one summary line per file and the exit status.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/CliHost.h"
#include "cli/CliOptions.h"
#include "cli/ConsoleOut.h"
#include "cli/StdStreams.h"
#include "form/FormPort.h"
#include "form/TForm1.h"
#include "form/TForm2.h"
#include "form/TForm3.h"
#include "job/CfilterJobs.h"
#include "job/JobReport.h"
#include "job/RunSettings.h"

namespace tavo {

class ConvertSession {
 public:
  /// Exit statuses.
  static constexpr int kAllConverted = 0;
  static constexpr int kFileNotConverted = 1;
  static constexpr int kUsageError = 2;

  /// `options` must be a successful parse and outlive the session. Call on the thread that is
  /// to be the UI thread.
  explicit ConvertSession(const CliOptions& options);
  ConvertSession(const ConvertSession&) = delete;
  ConvertSession& operator=(const ConvertSession&) = delete;
  ~ConvertSession();

  /// Converts every input; returns the exit status.
  int run();

 private:
  using Clock = std::chrono::steady_clock;
  struct WorkerState {
    Clock::time_point mark;          ///< start of the worker's current file
    double answering_at_mark = 0.0;  ///< the host's answering seconds then
    std::string last_line;           ///< its latest log line, the likely reason of a failure
    std::size_t entry_no = 0;        ///< batch: the place of its current entry among those started
  };

  int run_all();
  bool apply_settings();
  /// Before anything is converted: every input is there (a missing last name is most often meant
  /// as the output, as sox takes it) and no plain input is a folder; the rate of each readable
  /// one is kept for its output's name. False after a usage error line for each.
  bool check_inputs();
  /// The proposed name's suffix for `input`: --suffix when given (and the window's with
  /// --classic), else the window's "_x2" where the rate doubles and the output rate ("_48k",
  /// "_44k1") where it does not.
  std::string suffix_for(const std::string& input);
  /// Before anything is converted: no two inputs (or batch entries) share an output name, and
  /// the files written beside the outputs (the log file, the spectrum plots) name no input or
  /// output of the run, nor one another. False after a usage error line.
  bool check_run_files();
  /// Opens --log-file to append to: a regular file or a new name, found by where its links lead.
  /// False after a usage error line.
  bool open_log_file();
  /// The window's settings now, as a job reads them.
  RunSettings settings();
  /// The output the window will propose (or -o give) for `input`.
  std::string output_for(const std::string& input);
  /// With --spectrum: the SVG plot of the conversion into `output` (the file, or NAME.svg for
  /// NAME.wav in the folder); empty without it.
  std::string spectrum_for(const std::string& output) const;
  /// The input's and the output's average spectra of a converted file into its plot; a failure is
  /// said on standard error and makes the exit status 1.
  void plot_spectrum(const JobReport& report);
  /// After the inspection: false (a usage error) when --engine cannot make the target rate from
  /// this input's rate.
  bool engine_makes_rate(const std::string& input, long long in_rate);
  /// After a stop by SIGINT or SIGTERM: what was left as it was, and the exit status.
  int interrupted_exit();
  void show_settings();
  /// Runs the three steps for one input; false when it was not converted to its end.
  bool convert(const std::string& input);
  /// Several inputs: one list job of them all, its files converted beside each other; false when
  /// one was not converted to its end.
  bool convert_list();
  /// The progress line counts files (a list on one worker) rather than showing a worker's file.
  bool files_counter() const;
  void on_report(const JobReport& report);
  /// A Convert report's lines: the summary (or the failure), its warnings and plot.
  void show_report(const JobReport& report, double elapsed_s, const std::string& last_line);
  /// The first held report, shown.
  void show_held();
  /// After a list: every report still held, in order, and the progress line removed.
  void end_list();
  void on_log(unsigned worker, const std::string& line);
  void on_form_change(std::string_view name);
  /// The warning of a file whose samples were clipped: how many, by how much, and the volume
  /// that would have avoided it.
  void warn_clipping(const JobReport& r);
  /// The line of a file not converted (or left alone), with the message box about it (its
  /// input or output named in the explanation) in the same line.
  void fail(const std::string& input, const std::string& why, const std::string& output = {});
  void skip(const std::string& input, const std::string& why, const std::string& output = {});
  std::string with_box(const std::string& input, const std::string& output, std::string why);
  /// "N converted, M failed, K skipped" and each failed file with its reason.
  void print_tally();
  void usage_error(const std::string& message);

  const CliOptions& options_;
  StdStreams streams_;
  std::vector<std::string> inputs_;  ///< the inputs, "-" replaced by its spooled copy
  std::string stdout_path_;          ///< with -o -: the file that goes to standard output
  std::map<std::string, std::int64_t> in_rates_;  ///< input (as in inputs_) -> its header's rate
  std::set<std::string> in_containers_;            ///< inputs of another container than WAV (FLAC, ...)
  ConsoleOut console_;
  int log_fd_ = -1;          ///< --log-file, open for appending
  bool log_failed_ = false;  ///< a write to it failed (said once; the exit status is 1)
  CliHost host_;
  TForm2 form2_;
  TForm3 form3_;
  FormPort port_;
  CfilterJobs jobs_;
  std::unique_ptr<TForm1> form1_;  // made in run(), after the checks that need no window

  WorkerState workers_[2];
  std::optional<bool> inspected_ok_;  ///< the latest inspection's verdict
  std::string inspect_reason_;        ///< and why it refused the file
  bool inspecting_ = false;           ///< (1) runs: a progress bar emptied then is no conversion's
  int convert_reports_ = 0;           ///< Convert reports of the current input
  bool entry_failed_ = false;         ///< a file of the current input was not converted
  std::size_t inputs_started_ = 0;    ///< inputs whose conversion began
  std::size_t files_planned_ = 0;     ///< files the run is to convert (batch entries included)
  std::size_t entries_started_ = 0;   ///< batch entries begun, both workers
  bool listing_ = false;              ///< convert_list's job runs
  bool settings_two_workers_ = false; ///< the batch is shared by the window's two workers
  /// List entries running: the start of each (by its file number) and the answering seconds then.
  std::map<int, std::pair<Clock::time_point, double>> entry_marks_;
  struct HeldReport {
    JobReport report;
    double elapsed_s = 0.0;
    std::string last_line;
  };
  std::map<int, HeldReport> held_;  ///< list entries ended before an earlier one, by file number
  int next_shown_ = 1;              ///< the file number whose report is shown next
  bool usage_failed_ = false;         ///< an input showed the options cannot work
  bool plot_failed_ = false;          ///< a spectrum plot could not be made or written
  int converted_ = 0;
  int skipped_ = 0;
  std::vector<std::pair<std::string, std::string>> failed_;  ///< input, reason
};

}  // namespace tavo
