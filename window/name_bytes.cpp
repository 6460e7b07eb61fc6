#include "window/name_bytes.h"

#include <dirent.h>
#include <langinfo.h>

#include <QStringList>
#include <QUrl>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <memory>

namespace fnu {

namespace {

// Qt takes the 8-bit encoding of a Unix system to be UTF-8, and a "C" locale
// gives no better answer; any other locale's encoding is the C library's.
bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset == nullptr || std::strcmp(codeset, "UTF-8") == 0 ||
         std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
}

QString DecodeInLocale(std::string_view bytes) {
  QString shown;
  std::mbstate_t state{};
  while (!bytes.empty()) {
    wchar_t character = 0;
    const std::size_t used = std::mbrtowc(&character, bytes.data(), bytes.size(), &state);
    if (used == 0 || used > bytes.size()) {
      shown += QChar::ReplacementCharacter;
      state = {};
      bytes.remove_prefix(1);
      continue;
    }
    shown += QString::fromWCharArray(&character, 1);
    bytes.remove_prefix(used);
  }
  return shown;
}

std::optional<std::string> EncodeInLocale(const QString& text) {
  std::string bytes;
  std::mbstate_t state{};
  for (const wchar_t character : text.toStdWString()) {
    char out[MB_LEN_MAX];
    const std::size_t size = std::wcrtomb(out, character, &state);
    if (size == static_cast<std::size_t>(-1)) return std::nullopt;
    bytes.append(out, size);
  }
  return bytes;
}

// The entries of `folder` whose picture is `shown`: the one name, or
// nothing when none or several look so.
std::optional<std::string> EntryShownAs(const std::string& folder, const QString& shown) {
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.c_str()), ::closedir);
  if (!entries) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(entries.get())) {
    if (ShownName(entry->d_name) != shown) continue;
    if (found) return std::nullopt;
    found = entry->d_name;
  }
  return found;
}

}  // namespace

QString ShownName(std::string_view bytes) {
  if (LocaleIsUtf8()) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return DecodeInLocale(bytes);
}

std::optional<std::string> TypedNameBytes(const QString& typed) {
  if (typed.contains(QChar::ReplacementCharacter)) return std::nullopt;
  if (LocaleIsUtf8()) return typed.toUtf8().toStdString();
  return EncodeInLocale(typed);
}

std::string UrlPathBytes(const QUrl& url) {
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

std::optional<std::string> ShownPathBytes(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
  std::string bytes;
  for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    // A component that reads back as itself needs no folder listing.
    std::optional<std::string> name = TypedNameBytes(component);
    if (!name || ShownName(*name) != component)
      name = EntryShownAs(bytes.empty() ? "/" : bytes, component);
    if (!name) return std::nullopt;
    bytes += '/';
    bytes += *name;
  }
  return bytes.empty() ? std::string("/") : bytes;
}

}  // namespace fnu
