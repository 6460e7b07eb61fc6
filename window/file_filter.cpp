#include "window/file_filter.h"

#include <QCoreApplication>
#include <QStringList>

#include "numbering/nc_dialect.h"

namespace fnu {

QString ProgramFileFilter() {
  // The dialog matches names case by case, and controls write them in
  // capitals (O1234.MIN, PART.MPF) as often as not.
  QStringList patterns;
  for (const std::string& extension : NcFileExtensions()) {
    patterns << QStringLiteral("*.") + QString::fromStdString(extension);
  }
  for (const std::string& extension : NcFileExtensions()) {
    patterns << QStringLiteral("*.") + QString::fromStdString(extension).toUpper();
  }
  return QCoreApplication::translate("fnu::Form1",
                                     "NC programs (%1);;Text files (*.txt *.TXT);;"
                                     "All files (*)")
      .arg(patterns.join(u' '));
}

}  // namespace fnu
