#include "gui/WindowPlace.h"

#include <algorithm>

namespace tavo {

namespace {

constexpr int kGap = 4;  // pixels between the two frames

int clamp_into(int pos, int length, int first, int span) {
  // A window larger than the screen keeps its top-left corner on the screen.
  return std::max(first, std::min(pos, first + span - length));
}

}  // namespace

QPoint place_beside(const QRect& anchor, const QSize& size, const QRect& screen) {
  const QPoint right(anchor.right() + 1 + kGap, anchor.top());
  if (screen.contains(QRect(right, size))) return right;
  const QPoint below(anchor.left(), anchor.bottom() + 1 + kGap);
  if (screen.contains(QRect(below, size))) return below;
  return {clamp_into(right.x(), size.width(), screen.left(), screen.width()),
          clamp_into(right.y(), size.height(), screen.top(), screen.height())};
}

}  // namespace tavo
