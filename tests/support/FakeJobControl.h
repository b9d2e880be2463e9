// A job control for window tests: records the jobs the window starts and runs none.
#pragma once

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

  void start_job(unsigned job_kind, unsigned worker) override {
    started.push_back({job_kind, worker});
  }
  void stop_all_and_wait() override { ++stop_all_calls; }
  void wait_all() override {}
  int running() const override { return 0; }
};

}  // namespace tavo
