// Ctrl-C and SIGTERM for tavo-convert. The signals are taken by a thread of their own (sigwait),
// so nothing runs in a signal handler: the first one asks the running job to stop at its next
// chunk, which removes its unfinished output; a second one ends the program at once.
#pragma once

#include <functional>

#include "platform/UiDispatcher.h"

namespace tavo {

/// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread started after it, and
/// starts the thread that waits for them. Call first in main, before any other thread exists.
void start_interrupt_watch();
/// The first SIGINT or SIGTERM received so far, or 0.
int interrupt_signal();
/// When the first signal arrives, `handler` runs with it on `ui`'s thread (posted). A null `ui`
/// removes the handler.
void on_interrupt(UiDispatcher* ui, std::function<void(int)> handler);
/// "SIGINT", "SIGTERM".
const char* signal_name(int signal);

}  // namespace tavo
