#include "window/file_filter.h"

#include <QCoreApplication>
#include <QStringList>

#include "window/engine.h"

namespace fnu {

QString ProgramFileFilter() {
  // The dialog matches names case by case, and controls write them in
  // capitals (O1234.MIN, PART.MPF) as often as not.
  const QStringList extensions = Engine::ProgramExtensions();
  QStringList patterns;
  for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
  for (const QString& extension : extensions)
    patterns << QStringLiteral("*.") + extension.toUpper();
  return QCoreApplication::translate("fnu::Form1",
                                     "NC programs (%1);;Text files (*.txt *.TXT);;"
                                     "All files (*)")
      .arg(patterns.join(u' '));
}

}  // namespace fnu
