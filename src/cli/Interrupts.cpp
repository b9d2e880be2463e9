#include "cli/Interrupts.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/File.h"

namespace tavo {

namespace {

std::atomic<int> g_signal{0};
std::mutex g_mutex;
UiDispatcher* g_ui = nullptr;
std::function<void(int)> g_handler;
// Plain storage: a second signal may come while main's return runs the static destructors.
char g_folder[PATH_MAX] = {};

sigset_t watched() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void watch() {
  const sigset_t set = watched();
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    int none = 0;
    if (g_signal.compare_exchange_strong(none, sig)) {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (g_ui != nullptr && g_handler) g_ui->post([handler = g_handler, sig] { handler(sig); });
      continue;
    }
    // Asked again: the user does not want to wait for the job to stop. The outputs being
    // written go first, whatever the other threads are doing with them: no hidden temporary is
    // left beside an output.
    remove_open_temps();
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      std::error_code ec;
      if (g_folder[0] != '\0') std::filesystem::remove_all(g_folder, ec);
    }
    ::_exit(128 + sig);
  }
}

}  // namespace

void start_interrupt_watch() {
  const sigset_t set = watched();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  std::thread(watch).detach();  // lives as long as the process; blocked in sigwait at exit
}

int interrupt_signal() { return g_signal.load(); }

void on_interrupt(UiDispatcher* ui, std::function<void(int)> handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_ui = ui;
  g_handler = ui != nullptr ? std::move(handler) : nullptr;
}

void remove_on_forced_exit(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A path longer than the system takes is no folder that was made.
  const bool fits = folder.size() < sizeof g_folder;
  std::memcpy(g_folder, fits ? folder.c_str() : "", fits ? folder.size() + 1 : 1);
}

const char* signal_name(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "a signal";
}

}  // namespace tavo
