#include "platform/UiTaskQueue.h"

#include <memory>

namespace tavo {

UiTaskQueue::UiTaskQueue() : ui_thread_(std::this_thread::get_id()) {}

bool UiTaskQueue::on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

void UiTaskQueue::post(UiTask task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  cv_.notify_all();
}

void UiTaskQueue::invoke(UiTask task) {
  if (on_ui_thread()) {
    task();
    return;
  }
  // The caller waits on its own flag; the UI thread sets it after running the task.
  struct Done {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  post([task = std::move(task), done] {
    task();
    {
      std::lock_guard<std::mutex> lock(done->m);
      done->done = true;
    }
    done->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(done->m);
  done->cv.wait(lock, [&] { return done->done; });
}

int UiTaskQueue::process_pending() {
  std::deque<UiTask> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(tasks_);
  }
  int ran = 0;
  for (auto& task : batch) {
    task();
    ++ran;
  }
  return ran;
}

void UiTaskQueue::pump_until(const std::function<bool()>& done) {
  while (true) {
    process_pending();
    if (done()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait is bounded so that a condition changed without a task (a plain flag set by a
    // worker) is still seen.
    cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return !tasks_.empty(); });
  }
}

}  // namespace tavo
