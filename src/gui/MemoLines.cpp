#include "gui/MemoLines.h"

#include <QPlainTextEdit>

namespace tavo {

void show_new_lines(QPlainTextEdit& memo, const std::vector<std::string>& lines, std::size_t& shown) {
  if (lines.size() < shown) {
    memo.clear();
    shown = 0;
  }
  for (; shown < lines.size(); ++shown) {
    const QString line = QString::fromStdString(lines[shown]);
    if (shown == 0)
      memo.setPlainText(line);
    else
      memo.appendPlainText(line);
  }
}

}  // namespace tavo
