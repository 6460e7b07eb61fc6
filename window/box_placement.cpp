#include "window/box_placement.h"

#include <QWidget>
#include <algorithm>
#include <array>
#include <utility>

namespace fnu {

namespace {

// Room left between the box and the field it stays clear of.
constexpr int kGap = 8;

QPoint OnScreen(QPoint corner, QSize box, QRect screen) {
  const int right = std::max(screen.left(), screen.right() + 1 - box.width());
  const int bottom = std::max(screen.top(), screen.bottom() + 1 - box.height());
  return {std::clamp(corner.x(), screen.left(), right),
          std::clamp(corner.y(), screen.top(), bottom)};
}

long long Covered(QPoint corner, QSize box, QRect field) {
  const QRect common = QRect(corner, box).intersected(field);
  return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

}  // namespace

QPoint LeastCoveringPlace(QSize box, QRect field, QRect screen, QRect keepClear) {
  const int centredX = field.center().x() - box.width() / 2;
  const int belowClear = keepClear.isEmpty() ? field.bottom() : keepClear.bottom();
  const std::array<QPoint, 5> wanted = {
      QPoint(field.right() + 1 + kGap, field.top()),
      QPoint(field.left() - kGap - box.width(), field.top()),
      QPoint(centredX, field.bottom() + 1 + kGap),
      QPoint(centredX, belowClear + 1 + kGap),
      QPoint(centredX, field.top() - kGap - box.height()),
  };
  // What a place covers: of the strip first, then of the field.
  const auto cost = [&](QPoint placed) {
    return std::pair(Covered(placed, box, keepClear), Covered(placed, box, field));
  };
  QPoint best = OnScreen(wanted[0], box, screen);
  auto least = cost(best);
  for (const QPoint& corner : wanted) {
    const QPoint placed = OnScreen(corner, box, screen);
    if (const auto covered = cost(placed); covered < least) {
      best = placed;
      least = covered;
    }
  }
  return best;
}

QMargins FrameOf(const QWidget* window) {
  const QRect outer = window->frameGeometry();
  const QRect inner = window->geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

}  // namespace fnu
