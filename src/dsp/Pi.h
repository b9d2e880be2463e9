// Pi for every design, table and kernel: one value, so that all of them round alike.
#pragma once

#include <numbers>

namespace tavo {

inline constexpr double kPi = std::numbers::pi;  // the double nearest pi, 3.141592653589793
inline constexpr double kTwoPi = 2.0 * kPi;      // exactly twice kPi

}  // namespace tavo
