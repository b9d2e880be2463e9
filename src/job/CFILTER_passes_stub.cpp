// Stand-ins for the setup step and the conversion passes until the engines are built in.
#include "job/CFILTER.h"

namespace tavo {

void CFILTER::setup_pass() {}

bool CFILTER::trans02(int /*file_no*/) {
  log("engine not available");
  return false;
}

bool CFILTER::trans2(int /*file_no*/) {
  log("engine not available");
  return false;
}

bool CFILTER::trans0(int /*file_no*/) {
  log("engine not available");
  return false;
}

}  // namespace tavo
