#include "window/box_sizing.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace fnu {

void MakeRoomForTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  // Title bars often use a larger, bold font, so the room is reckoned
  // generously.
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const QFontMetrics metrics(titleFont);
  const int titleWidth = metrics.horizontalAdvance(box.windowTitle()) * 5 / 4;
  const int buttonsAndIcon = 5 * (metrics.height() + 10);
  grid->addItem(new QSpacerItem(titleWidth + buttonsAndIcon, 0, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace fnu
