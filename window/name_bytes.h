#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

class QUrl;

namespace fnu {

// A file name is bytes to the system, and not every name's bytes are text in
// the locale's encoding. A name that came as bytes (the command line, a drop,
// the file dialog) is kept as those bytes; what the File field shows is only
// its picture, with U+FFFD for bytes that are no character.

// The picture of a name's bytes in the locale's encoding.
QString ShownName(std::string_view bytes);

// The bytes of a name the user typed, in the locale's encoding; nothing when
// a character has no bytes there, or is U+FFFD: that one stands for bytes a
// picture could not show, and saving under it would make a look-alike name.
std::optional<std::string> TypedNameBytes(const QString& typed);

// The bytes of a local file address's path, escapes undone byte for byte, so
// that file:///D%FCse.nc is the name D\xfcse.nc.
std::string UrlPathBytes(const QUrl& url);

// The bytes of a path as the file dialog shows it: each component is the one
// entry of its folder whose picture it is. Nothing when a component has no
// such entry or several that look alike.
std::optional<std::string> ShownPathBytes(const QString& path);

}  // namespace fnu
