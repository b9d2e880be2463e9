#include "platform/WorkerPool.h"

#include <algorithm>

namespace tavo {

WorkerPool::WorkerPool(int threads) {
  const int helpers = std::max(threads, 1) - 1;
  helpers_.reserve(static_cast<std::size_t>(helpers));
  for (int i = 0; i < helpers; ++i) helpers_.emplace_back([this, i] { helper_loop(i + 1); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  start_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

int WorkerPool::default_threads() {
  const unsigned hw = std::thread::hardware_concurrency();
  if (hw == 0) return 1;
  return static_cast<int>(std::min<unsigned>(hw, kMaxDefault));
}

void WorkerPool::take_pieces(int thread) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (next_ < count_) {
    const std::size_t i = next_++;
    const std::function<void(std::size_t, int)>& piece = *piece_;
    lock.unlock();
    try {
      piece(i, thread);
    } catch (...) {
      lock.lock();
      if (!error_) error_ = std::current_exception();
      lock.unlock();
    }
    lock.lock();
    if (++finished_ == count_) done_.notify_one();
  }
}

void WorkerPool::helper_loop(int thread) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Only a round with pieces left wakes a helper for good: one that wakes late, after the
      // others took every piece, goes back to sleep without holding the round up.
      start_.wait(lock, [&] { return ending_ || next_ < count_; });
      if (ending_) return;
    }
    take_pieces(thread);
  }
}

void WorkerPool::for_each(std::size_t n, const std::function<void(std::size_t)>& piece) {
  for_each_on(n, [&piece](std::size_t i, int) { piece(i); });
}

void WorkerPool::for_each_on(std::size_t n, const std::function<void(std::size_t, int)>& piece) {
  if (n == 0) return;
  if (helpers_.empty() || n == 1) {
    for (std::size_t i = 0; i < n; ++i) piece(i, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    piece_ = &piece;
    count_ = n;
    next_ = 0;
    finished_ = 0;
    error_ = nullptr;
  }
  start_.notify_all();
  take_pieces(0);
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return finished_ == count_; });
    count_ = 0;
    next_ = 0;
    piece_ = nullptr;
    error = error_;
    error_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace tavo
