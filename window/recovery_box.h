#pragma once

#include <QString>

#include "window/engine.h"

class QWidget;

namespace fnu {

// Says what was found (`text`, as the engine words it) and asks whether to
// put the backup back. Leaving it (the default) stops the command, so that
// nothing touches the file while its old content may exist only in the backup.
Recovery AskRecovery(QWidget* parent, const QString& text);

}  // namespace fnu
