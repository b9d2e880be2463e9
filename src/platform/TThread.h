// The platform's thread class: created suspended, started once, a stop request that the body
// polls, OnTerminate run on the UI thread after the body has returned, and free-on-terminate.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "platform/UiDispatcher.h"

namespace tavo {

class TThread {
 public:
  /// Always created suspended; `ui` runs OnTerminate and the free-on-terminate delete.
  explicit TThread(UiDispatcher& ui);
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  /// Starts the body on a thread of its own. Once only.
  void Start();
  /// Asks the body to stop; the body decides when (it polls Terminated()).
  void Terminate() { terminated_.store(true); }
  /// True once this thread, or the one it follows, was asked to stop.
  bool Terminated() const { return terminated_.load() || (leader_ != nullptr && leader_->Terminated()); }
  /// From now on a stop request of `leader` stops this body too: the helpers a thread runs its
  /// work on stop with it. `leader` must outlive this object.
  void follow(const TThread& leader) { leader_ = &leader; }
  /// Blocks until the body has returned (not for free-on-terminate threads from the UI thread
  /// while the body may need the UI: use the dispatcher's pump_until instead).
  void WaitFor();
  /// True once the body has returned.
  bool Finished() const { return finished_.load(); }

  /// When set, the object deletes itself on the UI thread after OnTerminate.
  bool FreeOnTerminate = false;
  /// Runs on the UI thread after Execute has returned.
  std::function<void(TThread* sender)> OnTerminate;

 protected:
  virtual void Execute() = 0;
  UiDispatcher& ui() { return ui_; }

 private:
  void run();
  UiDispatcher& ui_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  const TThread* leader_ = nullptr;
  std::atomic<bool> finished_{false};
};

}  // namespace tavo
