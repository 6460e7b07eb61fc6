#include <QCoreApplication>
#include <QDir>
#include <filesystem>
#include <new>
#include <system_error>

#include "files/file_error.h"
#include "files/quoted_name.h"
#include "numbering/refuse.h"
#include "window/core_texts.h"
#include "window/engine.h"
#include "window/name_bytes.h"

namespace fnu {

NoFileNamed::NoFileNamed()
    : std::runtime_error(QCoreApplication::translate(
                             "fnu::FailureMessage",
                             "No file is named in the File field.\n\n"
                             "Type the file's path there, press Ctrl+O to choose the file, or "
                             "drop the file on the window.")
                             .toStdString()) {}

QString Engine::QuotedShownName(const std::string& bytes) {
  if (NeedsEscaping(bytes)) return QString::fromUtf8(QuotedName(bytes));
  return QLatin1Char('"') + ShownName(bytes) + QLatin1Char('"');
}

QString Engine::DescribeFile(const std::string& typedName) {
  const QString quoted = QuotedShownName(typedName);
  if (typedName.empty()) return quoted;
  if (NeedsEscaping(typedName)) {
    // Its picture would not be the name: the absolute path as bytes too.
    std::error_code error;
    const std::string absolute =
        std::filesystem::absolute(typedName, error).lexically_normal().string();
    if (error || absolute == typedName) return quoted;
    return quoted + QStringLiteral(" (") + QuotedShownName(absolute) + QLatin1Char(')');
  }
  const QString name = ShownName(typedName);
  const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(name));
  if (absolute == name) return quoted;
  return quoted + QStringLiteral(" (") + absolute + QLatin1Char(')');
}

QString Engine::FailureMessage(std::exception_ptr failure, const QString& doing) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return QCoreApplication::translate("fnu::FailureMessage", "Not enough memory to %1.")
        .arg(doing);
  } catch (const Refusal& refusal) {
    return RefusalMessage(refusal);
  } catch (const FileError& fileError) {
    // Composed from the parts, in the user's language; in English it reads
    // as the core's own message, the name described in full.
    return FailedAction(fileError.action(), fileError.actionEnd())
               .arg(DescribeFile(fileError.fileName())) +
           QStringLiteral(": ") + FailureReason(fileError.reason());
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  } catch (...) {
    return QCoreApplication::translate("fnu::FailureMessage", "Could not %1: an unknown error.")
        .arg(doing);
  }
}

std::size_t Engine::RefusedLine(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Refusal& refusal) {
    return FirstLineAtFault(refusal);
  } catch (...) {
    return 0;
  }
}

}  // namespace fnu
