// CfilterJobs: starting CFILTER workers and waiting for them on the UI thread.
#include "job/CfilterJobs.h"

#include <algorithm>

namespace tavo {

CfilterJobs::CfilterJobs(UiDispatcher& ui, WindowPort& window) : ui_(ui), window_(window) {}

CfilterJobs::~CfilterJobs() {
  if (running() > 0) stop_all_and_wait();
}

std::unique_ptr<CFILTER> CfilterJobs::create_job() { return std::make_unique<CFILTER>(ui_, window_); }

void CfilterJobs::start_job(unsigned job_kind, unsigned worker) { start(job_kind, worker, {}); }

void CfilterJobs::start_list(std::vector<ListEntry> entries) { start(3, 1, std::move(entries)); }

void CfilterJobs::start(unsigned job_kind, unsigned worker, std::vector<ListEntry> entries) {
  std::unique_ptr<CFILTER> job = create_job();
  job->job_kind = job_kind;
  job->worker = worker;
  job->entries = std::move(entries);
  job->FreeOnTerminate = true;
  job->on_report = report_sink_;
  // Chain after the job's own handler (close_files), which must still see the object whole.
  auto own = std::move(job->OnTerminate);
  job->OnTerminate = [this, own = std::move(own)](TThread* sender) {
    if (own) own(sender);
    job_ended(sender);
  };
  running_.fetch_add(1);
  live_.push_back(job.get());
  job->Start();
  job.release();  // from here the thread frees the object when it ends
}

void CfilterJobs::job_ended(TThread* job) {
  live_.erase(std::remove(live_.begin(), live_.end(), job), live_.end());
  running_.fetch_sub(1);
}

void CfilterJobs::stop_all() {
  for (CFILTER* job : live_) job->Terminate();
}

void CfilterJobs::stop_all_and_wait() {
  stop_all();
  wait_all();
}

void CfilterJobs::wait_all() {
  ui_.pump_until([this] { return running() == 0; });
}

}  // namespace tavo
