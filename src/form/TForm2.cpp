/*
 * Supplies only constructor arguments; the line handling is inherited from LogWindow.
 */
#include "form/TForm2.h"

namespace tavo {

TForm2::TForm2() : LogWindow("Form2", "Log - thread 1", 5, 127, 209, 354, memo_at(16, 24, 169, 265)) {}

}  // namespace tavo
