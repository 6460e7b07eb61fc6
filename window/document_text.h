#pragma once

#include <Qsci/qsciscintilla.h>

#include <string_view>

namespace fnu {

// Bytes [begin, end) of the editor's document, in place. Unlike the whole
// document's character pointer, which may reallocate a full buffer to add a
// terminating NUL, a range pointer at most moves the gap within the buffer:
// reading a program of 90 MB this way costs no second copy of it.
inline std::string_view DocumentText(const QsciScintilla* editor, long begin, long end) {
  if (end <= begin) return {};
  const auto* text = reinterpret_cast<const char*>(editor->SendScintilla(
      QsciScintilla::SCI_GETRANGEPOINTER, static_cast<unsigned long>(begin), end - begin));
  return std::string_view(text, static_cast<std::size_t>(end - begin));
}

inline std::string_view DocumentText(const QsciScintilla* editor) {
  return DocumentText(editor, 0, editor->SendScintilla(QsciScintilla::SCI_GETLENGTH));
}

}  // namespace fnu
