/*
 * Runs the threading classes with real threads: a thread object whose body calls into the UI, the
 * UI task queue, the worker pool and the serial worker. In the UI tests the test's own thread
 * plays the UI thread. It has to keep pumping the queue while others invoke, because an invoke
 * returns only after its task has run. The pool and serial tests count runs with atomics, and read
 * their results after the round or the wait has ended.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/SerialWorker.h"
#include "platform/TThread.h"
#include "platform/UiTaskQueue.h"
#include "platform/WorkerPool.h"

using namespace tavo;

namespace {

// Records what its body does. The events are added inside invoked tasks, on the thread that pumps,
// so the vector needs no lock. Both references must outlive the object, since the destructor still
// sets the flag: that is how a test sees the freeing without touching the object.
class RecordingThread : public TThread {
 public:
  RecordingThread(UiDispatcher& ui, std::vector<std::string>& events, std::atomic<bool>& gone)
      : TThread(ui), events_(events), gone_(gone) {}
  ~RecordingThread() override { gone_ = true; }

 protected:
  void Execute() override {
    // The body reaches the UI only through the dispatcher; the call returns when it has run.
    ui().invoke([this] { events_.push_back(ui().on_ui_thread() ? "body-ui" : "body-not-ui"); });
    while (!Terminated() && stop_on_request) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ui().invoke([this] { events_.push_back("body-end"); });
  }

 public:
  // A plain bool that the body reads on its own thread, so it has to be set before Start. While
  // false, the body ends without waiting for a request.
  bool stop_on_request = false;

 private:
  std::vector<std::string>& events_;
  std::atomic<bool>& gone_;
};

}  // namespace

TEST(PlatformThread, OnTerminateRunsOnUiThreadAfterTheBodyThenFrees) {
  UiTaskQueue ui;
  std::vector<std::string> events;
  std::atomic<bool> gone{false};
  // Nothing here deletes the object, as it frees itself. After Start the test must not use the
  // pointer again, which is why the pump below watches the flag instead.
  auto* t = new RecordingThread(ui, events, gone);
  t->FreeOnTerminate = true;
  t->OnTerminate = [&](TThread*) { events.push_back(ui.on_ui_thread() ? "terminate-ui" : "terminate-not-ui"); };
  EXPECT_TRUE(events.empty()) << "created suspended";
  t->Start();
  ui.pump_until([&] { return gone.load(); });
  EXPECT_EQ(events, (std::vector<std::string>{"body-ui", "body-end", "terminate-ui"}));
}

TEST(PlatformThread, StopRequestIsSeenByTheBody) {
  UiTaskQueue ui;
  std::vector<std::string> events;
  std::atomic<bool> gone{false};
  {
    RecordingThread t(ui, events, gone);
    t.stop_on_request = true;
    t.Start();
    // The first event proves that the body has started, so Finished is then asked of a thread that
    // is held in its loop.
    ui.pump_until([&] { return !events.empty(); });
    EXPECT_FALSE(t.Finished());
    t.Terminate();
    // The body's last step is another invoke, so waiting here without pumping would never end.
    ui.pump_until([&] { return t.Finished(); });
    ui.process_pending();
  }
  EXPECT_TRUE(gone);
  EXPECT_EQ(events.back(), "body-end");
}

// The tasks run on the pumping thread, so the vector needs no lock. The two workers may mix in any
// way, but each one's own numbers must come in order.
TEST(PlatformUiTaskQueue, InvokeFromWorkersKeepsEachWorkersOrder) {
  UiTaskQueue ui;
  std::vector<int> seen;
  std::atomic<int> finished{0};
  auto work = [&](int base) {
    for (int i = 0; i < 200; ++i) ui.invoke([&seen, base, i] { seen.push_back(base + i); });
    ++finished;
  };
  std::thread a(work, 0), b(work, 1000);
  // A worker counts itself finished after its last invoke has returned, so the joins cannot be
  // held up by a task still queued.
  ui.pump_until([&] { return finished == 2; });
  a.join();
  b.join();
  ASSERT_EQ(seen.size(), 400u);
  // Each start value is one below the worker's first number. The order 0, 1000, 1, 1001 passes; 1
  // before 0 fails.
  int last_a = -1, last_b = 999;
  for (int v : seen) {
    int& last = v < 1000 ? last_a : last_b;
    EXPECT_EQ(v, last + 1);
    last = v;
  }
}

TEST(WorkerPool, EveryPieceRunsOnceWhateverTheThreadCount) {
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    WorkerPool pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    std::vector<std::atomic<int>> runs(1000);
    // Many short rounds one after another: a round must not begin before the last one ended.
    for (int round = 0; round < 200; ++round) {
      // Round 0 has no pieces and must still return, round 1 has 2 * 37 = 74, and the largest has
      // 5 * 37 = 185, well inside the 1000 counters.
      const std::size_t n = static_cast<std::size_t>(round % 7 == 0 ? 0 : round % 5 + 1) * 37;
      pool.for_each(n, [&](std::size_t i) { runs[i].fetch_add(1); });
    }
    int total = 0;
    for (auto& r : runs) total += r.load();
    int expected = 0;
    for (int round = 0; round < 200; ++round) expected += (round % 7 == 0 ? 0 : round % 5 + 1) * 37;
    EXPECT_EQ(total, expected);
  }
}

TEST(WorkerPool, ARoundReturnsWhenEachOfItsPiecesRanOnce) {
  // Rounds of few pieces between rounds of many: a helper still looking at the end of a short
  // round must not take a piece of the next one under the old round, nor make it end early.
  WorkerPool pool(8);
  std::vector<std::atomic<int>> runs(64);
  int bad_rounds = 0;
  for (int round = 0; round < 30000 && bad_rounds == 0; ++round) {
    const std::size_t n = round % 2 == 0 ? 2 : 64;
    pool.for_each(n, [&](std::size_t i) { runs[i].fetch_add(1); });
    for (std::size_t i = 0; i < n; ++i) {
      // Reading and clearing in one step readies the counter for the next round. A piece skipped
      // reads 0, and one run twice reads 2.
      if (runs[i].exchange(0) != 1) ++bad_rounds;
    }
  }
  EXPECT_EQ(bad_rounds, 0);
}

TEST(WorkerPool, ThreadsShareTheWorkAndAnExceptionComesBackAfterAllPieces) {
  WorkerPool pool(4);
  std::mutex m;
  std::set<std::thread::id> ids;
  std::atomic<int> ran{0};
  pool.for_each(64, [&](std::size_t) {
    // The pause gives the helpers time to wake; without it the caller might finish all the pieces
    // alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> lock(m);
    ids.insert(std::this_thread::get_id());
    ++ran;
  });
  EXPECT_EQ(ran.load(), 64);
  EXPECT_GT(ids.size(), 1U) << "the helpers took part";
  // Each thread has its own number, the caller 0: scratch indexed by it is never shared.
  std::vector<std::set<std::thread::id>> by_number(4);
  pool.for_each_on(64, [&](std::size_t, int thread) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> lock(m);
    // A failed ASSERT returns from the lambda, so a bad number never reaches the index below.
    ASSERT_GE(thread, 0);
    ASSERT_LT(thread, 4);
    by_number[static_cast<std::size_t>(thread)].insert(std::this_thread::get_id());
  });
  // An empty set is allowed, since a thread may come too late to get a piece.
  for (const auto& one : by_number) EXPECT_LE(one.size(), 1U);

  ran = 0;
  EXPECT_THROW(pool.for_each(20,
                             [&](std::size_t i) {
                               ++ran;
                               // Seven of the twenty pieces throw (0, 3, 6 and so on to 18). The
                               // caller gets one exception, and the other pieces still run.
                               if (i % 3 == 0) throw std::runtime_error("piece failed");
                             }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 20);
  // The pool is usable after a failed round.
  ran = 0;
  pool.for_each(5, [&](std::size_t) { ++ran; });
  EXPECT_EQ(ran.load(), 5);
  EXPECT_GE(WorkerPool::default_threads(), 1);
  EXPECT_LE(WorkerPool::default_threads(), WorkerPool::kMaxDefault);
}

TEST(SerialWorker, RunsJobsInOrderAtMostOneBehindAndKeepsAFailure) {
  // Declared before the locals that the jobs refer to, the worker is destroyed after them, so the
  // jobs must be waited for before the test ends.
  SerialWorker w;
  std::vector<int> order;  // written by the worker's thread only, read after wait()
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(w.submit([&, i] {
      // If two jobs overlapped, the second would count 2 here, and the final check for 1 would
      // fail.
      const int now = ++running;
      if (now > most) most = now;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      order.push_back(i);
      --running;
      return true;
    }));
  }
  ASSERT_TRUE(w.wait());
  std::vector<int> want(50);
  for (int i = 0; i < 50; ++i) want[i] = i;
  EXPECT_EQ(order, want);
  EXPECT_EQ(most.load(), 1);

  std::atomic<int> after{0};
  // The job is accepted because its result is not known yet; the wait is what reports the failure.
  EXPECT_TRUE(w.submit([] { return false; }));
  EXPECT_FALSE(w.wait());
  EXPECT_FALSE(w.submit([&] { return ++after > 0; })) << "a failure stops the jobs after it";
  // This job is refused like the one before it, so it does not get to throw. Its return type is
  // written out because a body without a return statement would give void.
  EXPECT_FALSE(w.submit([]() -> bool { throw std::runtime_error("x"); }));
  EXPECT_EQ(after.load(), 0);
}
