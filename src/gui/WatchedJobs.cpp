/*
 * Keeps a count of running jobs per kind, raised when create_job makes a job and lowered in that
 * job's OnTerminate.
 */
#include "gui/WatchedJobs.h"

namespace tavo {

WatchedJobs::~WatchedJobs() {
  if (running() > 0) stop_all_and_wait();
}

void WatchedJobs::start_job(unsigned job_kind, unsigned worker) {
  // A kind past the table, such as 7, counts in slot 0, so the index stays inside running_.
  next_kind_ = job_kind < kKinds ? job_kind : 0;
  next_worker_ = worker;
  CfilterJobs::start_job(job_kind, worker);
}

int WatchedJobs::running_of_kind(unsigned job_kind) const { return job_kind < kKinds ? running_[job_kind] : 0; }

std::unique_ptr<CFILTER> WatchedJobs::create_job() {
  std::unique_ptr<CFILTER> job = CfilterJobs::create_job();
  // Copied for the end handler, since the next start_job overwrites these members while this job
  // may still run.
  const unsigned kind = next_kind_;
  const unsigned worker = next_worker_;
  ++running_[kind];
  // CfilterJobs chains its own end handler after this one; both run on the UI thread.
  auto own = std::move(job->OnTerminate);
  job->OnTerminate = [this, kind, worker, own = std::move(own)](TThread* sender) {
    if (own) own(sender);
    --running_[kind];
    if (on_ended_) on_ended_(kind, worker);
  };
  if (on_started_) on_started_(kind, worker);
  return job;
}

}  // namespace tavo
