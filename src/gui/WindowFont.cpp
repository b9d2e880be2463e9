#include "gui/WindowFont.h"

namespace tavo {

QStringList window_font_families(const std::string& designed) {
  QStringList families;
  if (!designed.empty()) families << QString::fromStdString(designed);
  // "ＭＳ Ｐゴシック" is a Windows font; Noto Sans CJK JP comes with fonts-noto-cjk.
  for (const char* f :
       {"MS PGothic", "Noto Sans CJK JP", "Noto Sans JP", "IPAPGothic", "VL PGothic", "Droid Sans Fallback"})
    if (!families.contains(QLatin1String(f))) families << QLatin1String(f);
  return families;
}

QFont window_font(const std::string& designed, int pixel_size) {
  QFont font;
  font.setFamilies(window_font_families(designed));
  font.setPixelSize(pixel_size);
  return font;
}

}  // namespace tavo
