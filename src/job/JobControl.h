// The window's side of its workers: start a job, and at close stop every running one and wait.
#pragma once

namespace tavo {

class JobControl {
 public:
  virtual ~JobControl() = default;
  /// Creates a worker suspended with `job_kind` (1 inspect, 2 convert one file, 3 convert the
  /// file list) and `worker` (1 or 2), starts it and returns without waiting.
  virtual void start_job(unsigned job_kind, unsigned worker) = 0;
  /// On the UI thread: asks every running worker to stop and waits for all of them, running
  /// UI tasks meanwhile so that workers blocked on the window can finish.
  virtual void stop_all_and_wait() = 0;
  /// Waits, running UI tasks, until no worker runs.
  virtual void wait_all() = 0;
  /// Number of workers not yet ended.
  virtual int running() const = 0;
};

}  // namespace tavo
