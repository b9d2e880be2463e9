#include "platform/WorkerPool.h"

#include <algorithm>
#include <chrono>

namespace tavo {

namespace {

// How long a thread looks for the next round (or the end of this one) before it sleeps: the
// rounds of one read follow each other within microseconds, and a sleep and a wake-up cost
// more than that.
constexpr auto kSpin = std::chrono::microseconds(50);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins while `waiting()` holds, at most kSpin; the clock is read every 64 pauses only.
template <class F>
void spin_while(F&& waiting) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (;;) {
    for (int k = 0; k < 64; ++k) {
      if (!waiting()) return;
      relax();
    }
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

}  // namespace

WorkerPool::WorkerPool(int threads) {
  const int helpers = std::max(threads, 1) - 1;
  helpers_.reserve(static_cast<std::size_t>(helpers));
  try {
    for (int i = 0; i < helpers; ++i) helpers_.emplace_back([this, i] { helper_loop(i + 1); });
  } catch (...) {
    // The system gave fewer threads than asked (no memory for their stacks, a process limit):
    // those started end before the failure goes on, or their destruction would end the program.
    stop_helpers();
    throw;
  }
}

WorkerPool::~WorkerPool() { stop_helpers(); }

void WorkerPool::stop_helpers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    rounds_.fetch_add(1);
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
    if (finished_.fetch_add(1) + 1 == count_ && caller_waiting_) done_.notify_one();
  }
}

void WorkerPool::helper_loop(int thread) {
  unsigned long long seen = 0;
  for (;;) {
    spin_while([&] { return rounds_.load() == seen; });
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Only a round with pieces left wakes a helper for good: one that wakes late, after the
      // others took every piece, goes back to sleep without holding the round up.
      if (!ending_ && next_ >= count_) {
        ++sleepers_;
        start_.wait(lock, [&] { return ending_ || next_ < count_; });
        --sleepers_;
      }
      if (ending_) return;
      seen = rounds_.load();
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
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    piece_ = &piece;
    count_ = n;
    next_ = 0;
    finished_ = 0;
    error_ = nullptr;
    rounds_.fetch_add(1);
    wake = sleepers_ > 0;
  }
  if (wake) start_.notify_all();
  take_pieces(0);
  spin_while([&] { return finished_.load() < n; });
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    caller_waiting_ = true;
    done_.wait(lock, [&] { return finished_.load() == count_; });
    caller_waiting_ = false;
    count_ = 0;
    next_ = 0;
    piece_ = nullptr;
    error = error_;
    error_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace tavo
