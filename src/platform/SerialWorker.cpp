/*
 * Hands jobs one at a time from a caller to a single thread through one slot, job_, guarded by the
 * mutex. A filled slot means busy, so submit, wait and the destructor all block until the thread
 * empties it. A failure stays set for the worker's lifetime.
 */
#include "platform/SerialWorker.h"

#include <utility>

namespace tavo {

SerialWorker::SerialWorker() : thread_([this] { loop(); }) {}

SerialWorker::~SerialWorker() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !job_; });
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SerialWorker::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return ending_ || job_; });
    if (!job_) return;  // ending, nothing in hand
    // Copied, not moved: job_ must stay filled while the job runs unlocked, or waiters would take
    // the worker for idle.
    std::function<bool()> job = job_;
    lock.unlock();
    bool ok = false;
    try {
      ok = job();
    } catch (...) {
      ok = false;
    }
    lock.lock();
    if (!ok) failed_ = true;
    job_ = nullptr;
    changed_.notify_all();
  }
}

bool SerialWorker::submit(std::function<bool()> job) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !job_; });
    if (failed_) return false;
    job_ = std::move(job);
  }
  changed_.notify_all();
  return true;
}

bool SerialWorker::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !job_; });
  return !failed_;
}

}  // namespace tavo
