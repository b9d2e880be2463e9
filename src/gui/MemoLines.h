// Showing a memo model's lines in a QPlainTextEdit: lines are only ever appended, so the view
// appends the ones it has not shown yet.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace tavo {

/// Appends lines[shown..] to `memo` (the first line replaces the empty document) and advances
/// `shown`; the memo then shows the last line from its start. A model with fewer lines than
/// shown starts the memo anew.
void show_new_lines(QPlainTextEdit& memo, const std::vector<std::string>& lines, std::size_t& shown);

}  // namespace tavo
