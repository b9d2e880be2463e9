// trans0: one conversion pass.
#include "job/CFILTER.h"

namespace tavo {

bool CFILTER::trans0(int /*file_no*/) {
  log("engine not available");
  return false;
}

}  // namespace tavo
