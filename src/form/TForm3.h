// The log window of worker 2, "Log - thread 2".
#pragma once

#include "form/LogWindow.h"

namespace tavo {

class TForm3 : public LogWindow {
 public:
  TForm3();
};

}  // namespace tavo
