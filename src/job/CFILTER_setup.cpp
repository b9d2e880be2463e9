// setup_pass: the settings of a run, the gain, the tables and the engine objects.
#include "job/CFILTER.h"

namespace tavo {

void CFILTER::setup_pass() {}

}  // namespace tavo
