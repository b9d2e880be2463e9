// UI-thread task queue for hosts without a window toolkit (the command line and the tests): the
// thread that constructs it is the UI thread and runs queued tasks while it pumps.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/UiDispatcher.h"

namespace tavo {

class UiTaskQueue : public UiDispatcher {
 public:
  UiTaskQueue();
  void invoke(UiTask task) override;
  void post(UiTask task) override;
  void pump_until(const std::function<bool()>& done) override;
  bool on_ui_thread() const override;
  /// Runs the tasks queued now; returns how many ran.
  int process_pending();

 private:
  std::thread::id ui_thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<UiTask> tasks_;
};

}  // namespace tavo
