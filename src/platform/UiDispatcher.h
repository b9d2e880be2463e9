// The UI thread as the workers see it: tasks handed to the thread that owns the windows.
#pragma once

#include <functional>

namespace tavo {

using UiTask = std::function<void()>;

class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;
  /// Runs `task` on the UI thread and returns when it has finished. Called on the UI thread
  /// itself, it runs the task at once.
  virtual void invoke(UiTask task) = 0;
  /// Queues `task` for the UI thread and returns at once.
  virtual void post(UiTask task) = 0;
  /// On the UI thread: processes UI tasks (and, in a toolkit, events) until `done()` is true.
  virtual void pump_until(const std::function<bool()>& done) = 0;
  virtual bool on_ui_thread() const = 0;
};

}  // namespace tavo
