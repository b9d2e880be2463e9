// The window's jobs, told apart by kind: the desktop program needs to know whether a conversion
// (not only an inspection) runs, and when one starts and ends, for the title, the status line
// and the question before closing. CfilterJobs only counts jobs of every kind together.
#pragma once

#include <functional>

#include "job/CfilterJobs.h"

namespace tavo {

class WatchedJobs : public CfilterJobs {
 public:
  /// Called on the UI thread with the job kind (1 inspect, 2 convert one file, 3 convert the
  /// list) and the worker (1 or 2).
  using JobEvent = std::function<void(unsigned job_kind, unsigned worker)>;

  using CfilterJobs::CfilterJobs;
  /// Stops and waits for running jobs while this object's part is still whole (their end is
  /// counted here).
  ~WatchedJobs() override;

  void start_job(unsigned job_kind, unsigned worker) override;

  /// Jobs of `job_kind` not yet ended. UI thread.
  int running_of_kind(unsigned job_kind) const;
  /// Conversion jobs (kinds 2 and 3) not yet ended. UI thread.
  int conversions_running() const { return running_of_kind(2) + running_of_kind(3); }

  /// Runs once the job is counted, before its thread starts.
  void set_on_started(JobEvent on_started) { on_started_ = std::move(on_started); }
  /// Runs once the job has ended and is no longer counted here (after its own end handler).
  void set_on_ended(JobEvent on_ended) { on_ended_ = std::move(on_ended); }

 protected:
  std::unique_ptr<CFILTER> create_job() override;

 private:
  static constexpr unsigned kKinds = 4;  // 0 unused, 1..3
  // CfilterJobs::start_job makes its job through create_job, which tags it with these.
  unsigned next_kind_ = 0;
  unsigned next_worker_ = 1;
  int running_[kKinds] = {};
  JobEvent on_started_;
  JobEvent on_ended_;
};

}  // namespace tavo
