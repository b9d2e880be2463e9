// The windows' font: the designed family first, then Japanese fonts that a Linux desktop has, so
// that the Japanese captions render where the designed font is missing.
#pragma once

#include <QFont>
#include <QStringList>
#include <string>

namespace tavo {

/// `designed` (when given) followed by its usual Latin spelling and Japanese families of Linux.
QStringList window_font_families(const std::string& designed);
/// That family list at `pixel_size` pixels.
QFont window_font(const std::string& designed, int pixel_size);

}  // namespace tavo
