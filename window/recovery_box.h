#pragma once

#include "files/recovery.h"

class QWidget;

namespace fnu {

// What the user wants done with the backup an interrupted save left.
enum class Recovery { kRestore, kDiscard, kLeave };

// Names the file and its backup and asks whether to put the backup back.
// Leaving it (the default) stops the command, so that nothing touches the
// file while its old content exists only in the backup.
Recovery AskRecovery(QWidget* parent, const InterruptedSave& save);

}  // namespace fnu
