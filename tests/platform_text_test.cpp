/*
 * Checks number-to-text conversion and its strict inverse, where text that is not wholly a plain
 * number throws EConvertError.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace tavo {

TEST(FloatToStr, GeneralRealFormat) {
  struct Case {
    double v;
    const char* text;
  };
  // Results carry at most 15 significant digits: 0.1f is slightly above 0.1, so the second case
  // shows 0.8999... instead of 0.9.
  const Case cases[] = {
      {10.06126, "10.06126"},
      {1.0 - static_cast<double>(0.1f), "0.899999998509884"},
      {1.0, "1"},
      {0.0, "0"},
      {-2.5, "-2.5"},
      {0.501187233627272, "0.501187233627272"},
      {1e-20, "1E-20"},
      {2.827433, "2.827433"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(float_to_str(c.v), c.text);
  }
}

TEST(StrToNumber, AcceptsPlainDecimalAndRejectsTheRest) {
  EXPECT_EQ(str_to_int("44100"), 44100);
  EXPECT_EQ(str_to_int("-7"), -7);
  EXPECT_EQ(str_to_int("+3"), 3);
  for (const char* bad : {"", "44100.5", "abc", "1 2", "99999999999", "直接入力"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(str_to_int(bad), EConvertError);
  }
  EXPECT_DOUBLE_EQ(str_to_float("0.9"), 0.9);
  EXPECT_DOUBLE_EQ(str_to_float("-6"), -6.0);
  EXPECT_DOUBLE_EQ(str_to_float("1e-3"), 1e-3);
  // The C library's strtod accepts "nan", "inf" and "0x10", and stops early in "1.0.0"; all must
  // be refused here.
  for (const char* bad : {"", "abc", "nan", "inf", "0x10", "1.0.0"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(str_to_float(bad), EConvertError);
  }
}

}  // namespace tavo
