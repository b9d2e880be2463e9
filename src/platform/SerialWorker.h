// SerialWorker: one thread of its own that runs jobs in the order given, one at a time, at most
// one job behind its caller, so that a pass can write (or read) one buffer while it computes the
// next.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tavo {

/// A job returns false when it failed; the failure is kept and every later job is skipped, so a
/// pass learns of it at its next submit() or at wait(). The worker is used from one thread.
class SerialWorker {
 public:
  SerialWorker();
  /// Waits for the job in hand (its result is dropped), then ends the thread.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  /// Waits until the previous job has ended, then hands `job` to the thread and returns. False
  /// (and `job` not run) when an earlier job failed.
  bool submit(std::function<bool()> job);
  /// Waits until every job handed over has ended; false when one failed.
  bool wait();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<bool()> job_;  ///< the job in hand; empty when none
  bool failed_ = false;
  bool ending_ = false;
  std::thread thread_;  ///< last: it starts once the members above exist
};

}  // namespace tavo
