#pragma once

class QMessageBox;

namespace fnu {

// Window managers shorten a title that does not fit beside their buttons,
// and a message box sizes itself by its text alone: widens the box so that
// its whole title shows.
void MakeRoomForTitle(QMessageBox& box);

}  // namespace fnu
