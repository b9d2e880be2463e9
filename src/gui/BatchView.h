// The directory batch as the user watches it: a window of its own (the designed form keeps its
// layout) listing the batch's files, each with its state (waiting, converting with its
// percentage, done with its summary, failed with its reason, skipped), a Stop button while the
// batch runs and, at its end, the line "N converted, M failed, K skipped". It is fed with the
// list, the jobs' reports (Begin and Convert) and the workers' progress; with two workers each
// entry follows the worker that took it. Texts through the translators ("Batch" context), shown
// again in a new language.
#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "job/JobReport.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tavo {

inline constexpr const char* kBatchContext = "Batch";

class BatchView : public QWidget {
 public:
  enum class State { Waiting, Converting, Done, Failed, Skipped };
  struct Entry {
    std::string name;  ///< the list entry, a file name of the batch's folder
    State state = State::Waiting;
    int percent = 0;
    JobReport report;      ///< the Convert report, once there is one
    double seconds = 0.0;  ///< from its Begin to its Convert report
    bool stopped = false;  ///< left or ended by Stop
    std::chrono::steady_clock::time_point began;
  };

  explicit BatchView(QWidget* parent = nullptr);

  /// What the Stop button does (stops the running jobs).
  void set_on_stop(std::function<void()> on_stop) { on_stop_ = std::move(on_stop); }

  /// A new list, every entry waiting; no summary yet.
  void show_list(const std::vector<std::string>& names);
  /// The batch starts: Stop is enabled.
  void started();
  void report(const JobReport& r);
  /// Worker `worker`'s progress bar shows `percent`.
  void progress(unsigned worker, int percent);
  /// Every list job has ended: entries never begun are skipped when the batch was stopped, and
  /// the summary line shows.
  void finished();
  void retranslate();

  bool running() const { return running_; }
  const std::vector<Entry>& entries() const { return entries_; }
  /// The state text of entry `i` as shown ("Done — ...").
  QString state_text(std::size_t i) const;
  QString summary_text() const;
  QTreeWidget* list() const { return list_; }
  QPushButton* stop_button() const { return stop_; }
  QLabel* summary() const { return summary_; }

 private:
  void stop();
  void show_entry(std::size_t i);

  std::vector<Entry> entries_;
  int current_[2] = {-1, -1};  ///< the entry each worker converts, or -1
  bool beside_[2] = {false, false};  ///< the worker's entries run beside each other (they tell their percentages)
  bool running_ = false;
  bool stopping_ = false;
  bool ended_ = false;
  std::function<void()> on_stop_;
  QTreeWidget* list_;
  QPushButton* stop_;
  QLabel* summary_;
};

}  // namespace tavo
