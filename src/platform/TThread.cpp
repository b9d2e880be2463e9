#include "platform/TThread.h"

namespace tavo {

TThread::TThread(UiDispatcher& ui) : ui_(ui) {}

TThread::~TThread() {
  // A thread object deleted by its own OnTerminate task: the body has returned, so the join is
  // immediate. Joining from the thread itself would deadlock, so that case detaches.
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
}

void TThread::Start() {
  if (thread_.joinable() || finished_.load()) return;
  thread_ = std::thread([this] { run(); });
}

void TThread::WaitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TThread::run() {
  Execute();
  finished_.store(true);
  // OnTerminate and the free-on-terminate delete happen on the UI thread, after the body.
  ui_.post([this] {
    if (OnTerminate) OnTerminate(this);
    if (FreeOnTerminate) delete this;
  });
}

}  // namespace tavo
