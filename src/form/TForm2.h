// The log window of worker 1, "Log - thread 1".
#pragma once

#include "form/LogWindow.h"

namespace tavo {

class TForm2 : public LogWindow {
 public:
  TForm2();
};

}  // namespace tavo
