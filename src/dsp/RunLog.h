// How a signal-processing tool reports its design to the run log without knowing any window:
// the owner hands in a sink that takes the worker number and one line.
#pragma once

#include <functional>
#include <string>

namespace tavo {

/// worker: 2 for the second worker's log, any other value the first's.
using RunLog = std::function<void(int worker, const std::string& line)>;

}  // namespace tavo
