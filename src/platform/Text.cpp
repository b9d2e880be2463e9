/*
 * Converts between numbers and text. Parsing trims spaces and tabs, then demands that the whole
 * remainder be a number, throwing EConvertError otherwise; formatting gives up to 15 significant
 * digits without trailing zeros.
 */
#include "platform/Text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tavo {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

int str_to_int(std::string_view text) {
  std::string_view s = trim(text);
  // from_chars does not accept a leading plus sign, so it is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Rejects empty text, values outside int, and leftovers: "12a" stops at the "a", short of the
  // end.
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size())
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return value;
}

double str_to_float(std::string_view text) {
  std::string s(trim(text));
  if (!s.empty() && s.front() == '+') s.erase(0, 1);
  // Only plain decimal notation: no hex, no inf/nan words.
  bool digit = false;
  for (char c : s) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != '-' && c != '.' && c != 'e' && c != 'E' && c != '+')
      throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  }
  // Text such as "." or "e" passes the character test but holds no number.
  if (!digit) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  // Overflow such as "1e999" is refused, while a value too small for a double is accepted as
  // strtod returns it, zero or nearly so.
  if (end != s.c_str() + s.size() || (errno == ERANGE && std::isinf(v)))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

std::string int_to_str(long long value) { return std::to_string(value); }

std::string float_to_str(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Also catches negative zero, which would otherwise print as "-0", and keeps zero away from
  // log10.
  if (value == 0.0) return "0";
  char buf[64];
  double mag = std::fabs(value);
  int exp10 = static_cast<int>(std::floor(std::log10(mag)));
  // Fixed notation while the 15 significant digits fit around the decimal point, like the
  // desktop platform's general format; exponent form otherwise.
  std::snprintf(buf, sizeof buf, "%.15g", value);
  std::string out = buf;
  auto e = out.find('e');
  if (e == std::string::npos) {
    if (out.find('.') != std::string::npos) {
      while (out.back() == '0') out.pop_back();
      if (out.back() == '.') out.pop_back();
    }
    return out;
  }
  // %.15g already turns to an exponent at -5, but this format keeps that case fixed. For
  // 0.00001234, exp10 is -5, so 19 decimals are printed and trimmed to "0.00001234".
  if (exp10 >= -5 && exp10 < 15) {
    std::snprintf(buf, sizeof buf, "%.*f", 14 - exp10 < 0 ? 0 : 14 - exp10, value);
    out = buf;
    if (out.find('.') != std::string::npos) {
      while (out.back() == '0') out.pop_back();
      if (out.back() == '.') out.pop_back();
    }
    return out;
  }
  // Mantissa without trailing zeros, "E", signed exponent without padding: 1.5E-20.
  std::string mant = out.substr(0, e);
  if (mant.find('.') != std::string::npos) {
    while (mant.back() == '0') mant.pop_back();
    if (mant.back() == '.') mant.pop_back();
  }
  // atoi reads the sign and drops the padding: "e-07" gives -7, written as "E-7".
  int ex = std::atoi(out.c_str() + e + 1);
  return mant + "E" + (ex < 0 ? "-" : "+") + std::to_string(std::abs(ex));
}

}  // namespace tavo
