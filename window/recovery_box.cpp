#include "window/recovery_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "window/box_sizing.h"
#include "window/focus_return.h"

namespace fnu {

Recovery AskRecovery(QWidget* parent, const QString& text) {
  const FocusReturn keep(parent ? parent->focusWidget() : nullptr);
  QMessageBox box(QMessageBox::Warning,
                  QCoreApplication::translate("fnu::RecoveryBox", "File Numeration"), text,
                  QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("recovery"));
  QPushButton* restore = box.addButton(QCoreApplication::translate("fnu::RecoveryBox", "&Restore"),
                                       QMessageBox::AcceptRole);
  QPushButton* discard =
      box.addButton(QCoreApplication::translate("fnu::RecoveryBox", "&Delete Backup"),
                    QMessageBox::DestructiveRole);
  QPushButton* leave = box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(leave);
  box.setEscapeButton(leave);
  MakeRoomForTitle(box);
  box.exec();
  if (box.clickedButton() == restore) return Recovery::kRestore;
  if (box.clickedButton() == discard) return Recovery::kDiscard;
  return Recovery::kLeave;
}

}  // namespace fnu
