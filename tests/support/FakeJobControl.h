// A job control for window tests: records the jobs the window starts and runs none.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "job/JobControl.h"

namespace tavo {

class FakeJobControl : public JobControl {
 public:
  struct Start {
    unsigned job_kind;
    unsigned worker;
    bool operator==(const Start&) const = default;
  };
  std::vector<Start> started;
  int stop_all_calls = 0;
  std::function<void()> on_stop;  ///< runs inside stop_all_and_wait when set

  void start_job(unsigned job_kind, unsigned worker) override { started.push_back({job_kind, worker}); }
  void stop_all_and_wait() override {
    ++stop_all_calls;
    if (on_stop) on_stop();
  }
  void wait_all() override {}
  int running() const override { return 0; }
};

}  // namespace tavo
