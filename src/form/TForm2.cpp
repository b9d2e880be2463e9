#include "form/TForm2.h"

namespace tavo {

namespace {
Control log_memo() {
  Control memo;
  memo.name = "Memo1";
  memo.kind = ControlKind::Memo;
  memo.left = 16;
  memo.top = 24;
  memo.width = 169;
  memo.height = 265;
  return memo;
}
}  // namespace

TForm2::TForm2() : LogWindow("Form2", "Log - thread 1", 5, 127, 209, 354, log_memo()) {}

}  // namespace tavo
