/*
 * Differs from the first log window only in its constructor arguments.
 */
#include "form/TForm3.h"

namespace tavo {

TForm3::TForm3() : LogWindow("Form3", "Log - thread 2", -1, 243, 208, 354, memo_at(24, 24, 161, 265)) {}

}  // namespace tavo
