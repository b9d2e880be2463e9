/*
 * Reads the system clock as whole seconds since its epoch, dropping fractions.
 */
#include "platform/Clock.h"

#include <chrono>

namespace tavo {

long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace tavo
