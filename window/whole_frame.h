#pragma once

class QAbstractScrollArea;

namespace fnu {

// At a fractional scale a scroll area's viewport edges fall on half pixels
// and its painting covers the frame's top and left lines: whether the area
// needs a logical pixel of room around its viewport for the frame.
bool NeedsRoomForFrame(const QAbstractScrollArea* area);

// Draws the frame again over whatever the viewport painted; call after each
// paint of the area itself. Does nothing at whole-number scales.
void DrawWholeFrame(QAbstractScrollArea* area);

}  // namespace fnu
