#include "window/whole_frame.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <cmath>

namespace fnu {

namespace {

bool FractionalScale(const QWidget* widget) {
  const qreal scale = widget->devicePixelRatioF();
  return scale != std::floor(scale);
}

}  // namespace

bool NeedsRoomForFrame(const QAbstractScrollArea* area) { return FractionalScale(area); }

void DrawWholeFrame(QAbstractScrollArea* area) {
  if (!FractionalScale(area)) return;
  QPainter painter(area);
  QPen pen(area->palette().color(QPalette::Dark));
  pen.setCosmetic(true);
  pen.setWidthF(1.0);
  painter.setPen(pen);
  painter.drawRect(QRectF(area->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace fnu
