// WorkerPool: a fixed set of threads that share the independent pieces of one step of a pass
// (the blocks of a read, ranges of output instants) and return when all are done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavo {

/// Pieces run in any order on any thread, so a caller makes every piece write only its own part
/// of the results: the results are then the same for every thread count. for_each is called
/// from one thread at a time (the pass's worker); the pool is not reentrant.
class WorkerPool {
 public:
  /// threads: the threads that take part, the caller's own included (1: everything runs on the
  /// caller, no thread is started). Values below 1 count as 1.
  explicit WorkerPool(int threads);  ///< std::system_error when the threads cannot be started
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const { return static_cast<int>(helpers_.size()) + 1; }

  /// Runs piece(i) for every i in [0, n), shared among the threads, the caller taking part;
  /// returns when every piece has returned. When pieces throw, the first exception is rethrown
  /// here after all pieces have ended (the remaining pieces still run).
  void for_each(std::size_t n, const std::function<void(std::size_t)>& piece);
  /// for_each whose pieces also learn which thread runs them (0 the caller, up to threads() - 1),
  /// so that each thread can keep scratch space of its own while the pieces stay small.
  void for_each_on(std::size_t n, const std::function<void(std::size_t piece, int thread)>& piece);

  /// The default thread count: the machine's hardware threads, at most kMaxDefault (1 when the
  /// machine does not say).
  static int default_threads();
  /// A thread count as asked for in the settings: below 1 the default, else as asked.
  static int threads_for(int asked) { return asked < 1 ? default_threads() : asked; }
  static constexpr int kMaxDefault = 8;

 private:
  void helper_loop(int thread);
  /// Ends the helper threads and waits for them.
  void stop_helpers();
  /// Takes pieces of round `round` until none is left; a helper that was asleep wakes up to
  /// `wakes` others on its first piece.
  void take_pieces(std::uint64_t round, int thread, int wakes);
  /// Wakes a sleeping helper, unless every sleeper has been woken already.
  void wake_one();

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable start_;  ///< a round began, or the pool ends
  std::condition_variable done_;   ///< the round's last piece ended
  std::atomic<bool> ending_{false};
  std::atomic<const std::function<void(std::size_t, int)>*> piece_{nullptr};
  std::atomic<std::uint64_t> shape_{0};   ///< the round (high 32 bits) and its count of pieces
  std::atomic<std::uint64_t> ticket_{0};  ///< the round (high 32 bits) and its next piece to take
  std::atomic<std::size_t> finished_{0};  ///< pieces of the round that have ended
  std::atomic<int> sleepers_{0};          ///< helpers waiting on start_
  int waking_ = 0;                        ///< sleepers woken and not yet up (under mutex_)
  std::atomic<bool> caller_waiting_{false};  ///< the caller waits on done_
  std::exception_ptr error_;                 ///< first exception of the round (under mutex_)
};

}  // namespace tavo
