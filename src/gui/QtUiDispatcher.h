// The UI thread of the Qt program: tasks from workers run on the thread that owns the widgets,
// through the Qt event loop.
#pragma once

#include <QObject>

#include "platform/UiDispatcher.h"

namespace tavo {

/// Construct on the GUI thread; that thread is the UI thread for its whole life. A worker's
/// invoke is a blocking queued invocation: it returns once the GUI thread has run the task, so
/// the worker's changes land in the order it makes them. The GUI thread must keep serving its
/// event queue (exec, a modal loop or pump_until) while workers run.
class QtUiDispatcher : public UiDispatcher {
 public:
  QtUiDispatcher();
  void invoke(UiTask task) override;
  void post(UiTask task) override;
  /// Serves the event queue until `done()` is true. User input is held back meanwhile (it is
  /// delivered afterwards), so that waiting for workers does not run a click handler halfway;
  /// a message box a worker opens meanwhile runs its own loop and takes input as usual.
  void pump_until(const std::function<bool()>& done) override;
  bool on_ui_thread() const override;

 private:
  QObject context_;  ///< lives on the GUI thread; queued tasks are delivered to it
};

}  // namespace tavo
