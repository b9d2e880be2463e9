#include "form/TForm3.h"

namespace tavo {

namespace {
Control log_memo() {
  Control memo;
  memo.name = "Memo1";
  memo.kind = ControlKind::Memo;
  memo.left = 24;
  memo.top = 24;
  memo.width = 161;
  memo.height = 265;
  return memo;
}
}  // namespace

TForm3::TForm3() : LogWindow("Form3", "Log - thread 2", -1, 243, 208, 354, log_memo()) {}

}  // namespace tavo
