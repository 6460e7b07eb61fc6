#include "window/editor_field.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace fnu {

namespace {

// Checks the whole text, so that a character cut in two at the end counts
// as invalid too.
bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    int extra = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    if ((*p & 0xE0) == 0xC0) {
      extra = 1, minimum = 0x80, code = *p & 0x1F;
    } else if ((*p & 0xF0) == 0xE0) {
      extra = 2, minimum = 0x800, code = *p & 0x0F;
    } else if ((*p & 0xF8) == 0xF0) {
      extra = 3, minimum = 0x10000, code = *p & 0x07;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

}  // namespace

EditorField::EditorField(QWidget* parent) : QsciScintilla(parent) {
  // A plain text box: no margins, no horizontal scrolling, CR LF for Enter.
  setMargins(0);
  for (int margin = 0; margin < 5; ++margin) setMarginWidth(margin, 0);
  SendScintilla(SCI_SETHSCROLLBAR, 0UL);
  setEolMode(EolWindows);
  setWrapMode(WrapNone);
  setUtf8(true);
  // The window's font, as for every other field, rather than Scintilla's own.
  setFont(font());
  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char* text, int length, int, int, int, int, int,
                 int) { noteModified(position, type, text, length); });
}

std::string_view EditorField::bytes() const {
  const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
  if (length == 0) return {};
  // Scintilla's own buffer, made contiguous: no copy of a huge document.
  const char* data = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  return std::string_view(data, length);
}

void EditorField::setBytes(std::string_view text) {
  const std::string_view current = bytes();
  if (text == current) return;
  // Load File adds below the text: append only what is new.
  if (!current.empty() && text.substr(0, current.size()) == current) {
    appendBytes(text.substr(current.size()));
    return;
  }
  settingText_ = true;
  SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
  SendScintilla(SCI_CLEARALL);
  SendScintilla(SCI_SETCODEPAGE, IsValidUtf8(text) ? SC_CP_UTF8 : 0);
  SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(text.size()), text.data());
  SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  settingText_ = false;
  widestLine_ = estimateWidestLine(text);
  updateWrap();
}

void EditorField::appendBytes(std::string_view tail) {
  settingText_ = true;
  if (isUtf8() && !IsValidUtf8(tail)) SendScintilla(SCI_SETCODEPAGE, 0);
  SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(tail.size()), tail.data());
  settingText_ = false;
  widestLine_ = std::max(widestLine_, estimateWidestLine(tail));
  updateWrap();
}

void EditorField::noteModified(int position, int type, const char* text, int length) {
  if (settingText_ || !(type & SC_MOD_INSERTTEXT) || length <= 0) return;
  // The lines the insertion touched, from the start of the first to the end
  // of the last.
  const long firstLine = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
  const long lastLine =
      SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position + length));
  const long begin = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
  const long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(lastLine));
  const std::string_view all = bytes();
  (void)text;
  widestLine_ = std::max(widestLine_, estimateWidestLine(all.substr(begin, end - begin)));
  updateWrap();
}

void EditorField::resizeEvent(QResizeEvent* event) {
  QsciScintilla::resizeEvent(event);
  updateWrap();
}

bool EditorField::focusNextPrevChild(bool next) {
  // Tab walks the window's controls instead of typing a tab.
  return QWidget::focusNextPrevChild(next);
}

void EditorField::updateWrap() {
  // Scintilla keeps a pixel of text margin on each side.
  const int room = viewport()->width() - 4;
  const WrapMode wanted = widestLine_ > room ? WrapWord : WrapNone;
  if (wrapMode() != wanted) setWrapMode(wanted);
}

int EditorField::estimateWidestLine(std::string_view text) const {
  // An upper bound, never less than what Scintilla draws: a printable byte
  // is counted as a wide letter (a character of several UTF-8 bytes gets more
  // room than it takes), a tab as a full tab stop and a control byte as the
  // box with its mnemonic in which Scintilla shows it.
  const QFontMetrics metrics(font());
  const int letter = metrics.horizontalAdvance(QLatin1Char('W')) * 5 / 4 + 1;
  const int tab = metrics.horizontalAdvance(QLatin1Char(' ')) * tabWidth() + letter;
  const int control = metrics.horizontalAdvance(QStringLiteral("WWW")) + 8;
  std::int64_t widest = 0;
  std::int64_t line = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n' || byte == '\r') {
      widest = std::max(widest, line);
      line = 0;
    } else if (byte == '\t') {
      line += tab;
    } else if (byte < 0x20 || byte == 0x7F) {
      line += control;
    } else {
      line += letter;
    }
  }
  return static_cast<int>(std::min<std::int64_t>(std::max(widest, line), INT_MAX));
}

}  // namespace fnu
