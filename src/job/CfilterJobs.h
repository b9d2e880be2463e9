// CfilterJobs: the window's JobControl over CFILTER workers (start, count, stop and wait).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "job/CFILTER.h"
#include "job/JobControl.h"
#include "job/WindowPort.h"
#include "platform/UiDispatcher.h"

namespace tavo {

/// All methods except running() belong to the UI thread. Each job frees itself when it ends; the
/// count drops in its OnTerminate (on the UI thread, after close_files). The destructor stops and
/// waits for jobs still running, so none calls back into a destroyed object.
class CfilterJobs : public JobControl {
 public:
  CfilterJobs(UiDispatcher& ui, WindowPort& window);
  ~CfilterJobs() override;
  CfilterJobs(const CfilterJobs&) = delete;
  CfilterJobs& operator=(const CfilterJobs&) = delete;

  void start_job(unsigned job_kind, unsigned worker) override;
  /// A list job of worker 1 over these files rather than the window's folder list.
  void start_list(std::vector<ListEntry> entries);
  void stop_all_and_wait() override;
  /// Asks every running job to stop at its next chunk, without waiting.
  void stop_all();
  void wait_all() override;
  int running() const override { return running_.load(); }
  /// Every job started from now on reports to `sink` (on the UI thread).
  void set_report_sink(JobReportSink sink) { report_sink_ = std::move(sink); }

 protected:
  /// Makes the (suspended) job object; tests hand in a job that records what it runs.
  virtual std::unique_ptr<CFILTER> create_job();
  UiDispatcher& ui_;
  WindowPort& window_;

 private:
  void start(unsigned job_kind, unsigned worker, std::vector<ListEntry> entries);
  void job_ended(TThread* job);
  std::vector<CFILTER*> live_;  // jobs not yet ended; they own themselves (free on terminate)
  std::atomic<int> running_{0};
  JobReportSink report_sink_;
};

}  // namespace tavo
