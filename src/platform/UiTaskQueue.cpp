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
  // One task at a time off the queue: a task that pumps itself (closing the window waits for
  // the workers) must still find the tasks queued behind it, or a worker waiting on one of them
  // would never finish.
  std::size_t due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    due = tasks_.size();
  }
  int ran = 0;
  for (; due > 0; --due) {
    UiTask task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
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
