#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace fnu {

// Where a box of outer size `box` stands on `screen` so that it covers as
// little of `field` as it can: beside the field, below it or above it, kept
// on the screen. Among places that cover equally little, the first of
// right, left, below, above. `keepClear`, a strip of the window below the
// field (the status line), stays clear of the box wherever some place
// leaves it so, before the field is weighed; below the strip is one more
// place, tried before above.
// Gives the outer top-left corner.
QPoint LeastCoveringPlace(QSize box, QRect field, QRect screen, QRect keepClear = {});

// The frame a window manager puts around a top-level window of ours, as the
// framed `window` shows it; none without a window manager.
QMargins FrameOf(const QWidget* window);

}  // namespace fnu
