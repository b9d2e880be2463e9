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
  for (;;) {
    std::size_t i;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (next_ >= count_) return;
      i = next_++;
    }
    try {
      (*piece_)(i, thread);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
    }
  }
}

void WorkerPool::helper_loop(int thread) {
  unsigned long long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return ending_ || round_ != seen; });
      if (ending_) return;
      seen = round_;
    }
    take_pieces(thread);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
    }
    done_.notify_one();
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
    busy_ = static_cast<int>(helpers_.size());
    error_ = nullptr;
    ++round_;
  }
  start_.notify_all();
  take_pieces(0);
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
    piece_ = nullptr;
    error = error_;
    error_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace tavo
