#include "gui/MemoLines.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace tavo {

void show_new_lines(QPlainTextEdit& memo, const std::vector<std::string>& lines, std::size_t& shown) {
  if (lines.size() < shown) {
    memo.clear();
    shown = 0;
  }
  if (shown == lines.size()) return;
  // appendPlainText would put a line into an empty first block, losing the memo's empty first
  // line; so each line after the first starts a block of its own at the end.
  memo.moveCursor(QTextCursor::End);
  for (; shown < lines.size(); ++shown) {
    const QString line = QString::fromStdString(lines[shown]);
    memo.insertPlainText(shown == 0 ? line : QLatin1Char('\n') + line);
  }
  // The newest line in view from its start: the cursor at its end would scroll a long line
  // (a path, the end of a conversion) to its last characters.
  memo.ensureCursorVisible();
  memo.horizontalScrollBar()->setValue(0);
}

}  // namespace tavo
