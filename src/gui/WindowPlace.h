// Where a window goes beside another one on the screen, so that it covers none of it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tavo {

/// The top-left corner for a window of frame size `size` beside the frame `anchor` within the
/// screen's available area `screen`: to its right (top edges level) when that fits, else below
/// it (left edges level) when that fits, else to its right pushed back onto the screen (it then
/// covers the anchor's right side rather than its left edge).
QPoint place_beside(const QRect& anchor, const QSize& size, const QRect& screen);

}  // namespace tavo
