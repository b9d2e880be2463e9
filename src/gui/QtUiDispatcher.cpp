#include "gui/QtUiDispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace tavo {

QtUiDispatcher::QtUiDispatcher() = default;

bool QtUiDispatcher::on_ui_thread() const { return QThread::currentThread() == context_.thread(); }

void QtUiDispatcher::invoke(UiTask task) {
  if (on_ui_thread()) {
    task();
    return;
  }
  QMetaObject::invokeMethod(
      &context_, [&task] { task(); }, Qt::BlockingQueuedConnection);
}

void QtUiDispatcher::post(UiTask task) { QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection); }

void QtUiDispatcher::pump_until(const std::function<bool()>& done) {
  // The timer bounds each wait, so a condition that changes without an event is still seen.
  QTimer tick;
  tick.start(20);
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}

}  // namespace tavo
