// trans2: one conversion pass.
#include "job/CFILTER.h"

namespace tavo {

bool CFILTER::trans2(int /*file_no*/) {
  log("engine not available");
  return false;
}

}  // namespace tavo
