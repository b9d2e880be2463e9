#include "platform/WorkerPool.h"

#include <algorithm>
#include <chrono>

namespace tavo {

namespace {

// How long a helper looks for the next round before it sleeps: the rounds of one read follow
// each other within microseconds, and a sleep and a wake-up cost more than that.
constexpr auto kSpin = std::chrono::microseconds(50);
// How long the caller looks for the end of its round before it sleeps: it has nothing else to
// do, and the helpers' last pieces end within a piece's time of its own.
constexpr auto kCallerSpin = std::chrono::microseconds(500);

constexpr std::uint64_t round_of(std::uint64_t ticket) { return ticket >> 32; }
constexpr std::size_t piece_of(std::uint64_t ticket) { return static_cast<std::size_t>(ticket & 0xFFFFFFFFU); }

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins while `waiting()` holds, at most `most`; the clock is read every 64 pauses only.
template <class F>
void spin_while(std::chrono::microseconds most, F&& waiting) {
  const auto until = std::chrono::steady_clock::now() + most;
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
  }
  start_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

int WorkerPool::default_threads() {
  const unsigned hw = std::thread::hardware_concurrency();
  if (hw == 0) return 1;
  return static_cast<int>(std::min<unsigned>(hw, kMaxDefault));
}

void WorkerPool::wake_one() {
  if (sleepers_.load() == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // A sleeper already woken for this round is not woken twice.
  if (sleepers_.load() > waking_) {
    ++waking_;
    start_.notify_one();
  }
}

void WorkerPool::take_pieces(std::uint64_t round, int thread, int wakes) {
  std::uint64_t ticket = ticket_.load(std::memory_order_acquire);
  for (;;) {
    // A ticket of this round with pieces left, under the round's own count, was not overtaken
    // by the next round: a round ends only once every piece is taken, and the next one's count
    // is published only after that.
    if (round_of(ticket) != round) return;
    const std::uint64_t shape = shape_.load(std::memory_order_acquire);
    if (round_of(shape) != round) return;
    const std::size_t i = piece_of(ticket);
    const std::size_t n = piece_of(shape);
    if (i >= n) return;
    if (wakes > 0) {
      // A woken helper wakes the next ones while pieces are left, so that the wake-ups do not
      // all fall on the caller and the threads join in a few steps. It does so before it takes
      // a piece: a wake-up is a system call, and a round of short pieces would wait for the one
      // held meanwhile.
      for (; wakes > 0 && i + 1 < n; --wakes) wake_one();
      wakes = 0;
      ticket = ticket_.load(std::memory_order_acquire);
      continue;
    }
    if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      continue;
    try {
      (*piece_.load(std::memory_order_relaxed))(i, thread);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
    }
    if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == n && caller_waiting_.load()) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_one();
    }
    ticket = ticket_.load(std::memory_order_acquire);
  }
}

void WorkerPool::helper_loop(int thread) {
  std::uint64_t seen = 0;
  for (;;) {
    const auto same = [&] { return round_of(ticket_.load(std::memory_order_acquire)) == seen && !ending_.load(); };
    spin_while(kSpin, same);
    int wakes = 0;
    if (same()) {
      std::unique_lock<std::mutex> lock(mutex_);
      sleepers_.fetch_add(1);
      start_.wait(lock, [&] { return ending_ || !same(); });
      sleepers_.fetch_sub(1);
      if (waking_ > 0) --waking_;
      if (ending_) return;
      wakes = 2;
    }
    if (ending_.load()) return;
    seen = round_of(ticket_.load(std::memory_order_acquire));
    take_pieces(seen, thread, wakes);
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
  // Rounds count their pieces in 32 bits.
  constexpr std::size_t kMostPieces = 0xFFFFFFFFU;
  if (n > kMostPieces) {
    for (std::size_t from = 0; from < n; from += kMostPieces) {
      for_each_on(std::min(kMostPieces, n - from), [&](std::size_t i, int thread) { piece(from + i, thread); });
    }
    return;
  }
  // The round's pieces and count, then its ticket: a helper that takes a piece by the ticket
  // sees them.
  const std::uint64_t round = round_of(ticket_.load(std::memory_order_relaxed)) + 1;
  piece_.store(&piece, std::memory_order_relaxed);
  finished_.store(0, std::memory_order_relaxed);
  shape_.store(round << 32 | n);
  ticket_.store(round << 32);
  wake_one();
  take_pieces(round, 0, 0);
  spin_while(kCallerSpin, [&] { return finished_.load(std::memory_order_acquire) < n; });
  if (finished_.load(std::memory_order_acquire) < n) {
    std::unique_lock<std::mutex> lock(mutex_);
    caller_waiting_.store(true);
    done_.wait(lock, [&] { return finished_.load(std::memory_order_acquire) == n; });
    caller_waiting_.store(false);
  }
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    error = error_;
    error_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace tavo
