// Text <-> number conversions of the platform layer: what the settings check, the run log and the
// header reader expect of the desktop platform's conversion routines.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavo {

/// Raised by str_to_int / str_to_float when the text is not a number of that kind. The settings
/// check catches it; nothing else in the program throws.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Plain decimal integer with optional sign and surrounding blanks; anything else, or a value
/// outside 32 bits, raises EConvertError.
int str_to_int(std::string_view text);

/// Decimal real ("0.9", "-6", "1e-3", with optional sign and blanks); raises EConvertError.
double str_to_float(std::string_view text);

/// Plain decimal, minus sign when negative, no padding.
std::string int_to_str(long long value);

/// The run log's general real format: at most 15 significant digits, no trailing zeros, "." as
/// decimal point, exponent form only for very small or very large magnitudes
/// (10.06126, 0.899999998509884, 1, 1E-20).
std::string float_to_str(double value);

}  // namespace tavo
