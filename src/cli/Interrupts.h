// Ctrl-C, SIGTERM and SIGHUP for tavo-convert. The signals are taken by a thread of their own
// (sigwait), so nothing runs in a signal handler: the first one asks the running job to stop at
// its next chunk, which removes its unfinished output; a second one ends the program at once,
// with 128 + the signal, after removing the temporaries being written. SIGPIPE is ignored: a
// reader of standard output that goes away is a failed write, reported as such.
#pragma once

#include <functional>
#include <string>

#include "platform/UiDispatcher.h"

namespace tavo {

/// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every thread started after it, and
/// starts the thread that waits for them; ignores SIGPIPE. Call first in main, before any other
/// thread exists.
void start_interrupt_watch();
/// The first SIGINT, SIGTERM or SIGHUP received so far, or 0.
int interrupt_signal();
/// When the first signal arrives, `handler` runs with it on `ui`'s thread (posted). A null `ui`
/// removes the handler.
void on_interrupt(UiDispatcher* ui, std::function<void(int)> handler);
/// A folder of the program's own temporary files, removed before a second signal ends the
/// program (after the first one the run removes it on its way out). Empty: none.
void remove_on_forced_exit(const std::string& folder);
/// "SIGINT", "SIGTERM", "SIGHUP".
const char* signal_name(int signal);

}  // namespace tavo
