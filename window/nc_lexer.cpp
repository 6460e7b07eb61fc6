#include "window/nc_lexer.h"

#include <Qsci/qsciscintilla.h>

#include <QPalette>
#include <algorithm>
#include <array>

namespace fnu {

namespace {

constexpr int kStyleCount = static_cast<int>(NcWordKind::kSkip) + 1;

struct StyleLook {
  const char* name;
  QRgb onLight;  // legible on a white page
  QRgb onDark;   // legible on a page near black
};

// In the order of NcWordKind; a zero colour is the palette's text colour.
constexpr std::array<StyleLook, kStyleCount> kLooks{{
    {"Plain", 0, 0},
    {"Block number", 0x8a5a00, 0xe8b75c},
    {"Program", 0x8b008b, 0xe58ee5},
    {"G code", 0x0044aa, 0x79b8ff},
    {"M code", 0xb0005a, 0xff7ab6},
    {"Axis", 0x00702a, 0x7fd88f},
    {"Feed and speed", 0x6b4f00, 0xd7c26a},
    {"Tool", 0x5a2fb0, 0xb9a3ff},
    {"Other word", 0x505050, 0xbdbdbd},
    {"Comment", 0x6e6e6e, 0x959595},
    {"Macro", 0x00777a, 0x5fd7d7},
    {"Jump", 0xc00000, 0xff7070},
    {"Jump target", 0xc00000, 0xff7070},
    {"Block skip", 0x9a4b00, 0xffa657},
}};

// A screenful either side of the view, so that a page scrolled into view
// rarely shows unstyled first.
constexpr long kMarginLines = 100;

}  // namespace

NcLexer::NcLexer(QObject* parent) : QsciLexerCustom(parent), rules_(FanucWordRules()) {}

QString NcLexer::description(int style) const {
  if (style < 0 || style >= kStyleCount) return {};
  return QString::fromLatin1(kLooks[static_cast<std::size_t>(style)].name);
}

QColor NcLexer::defaultColor(int style) const {
  if (style < 0 || style >= kStyleCount) return text_;
  const StyleLook& look = kLooks[static_cast<std::size_t>(style)];
  const QRgb rgb = dark_ ? look.onDark : look.onLight;
  return rgb == 0 ? text_ : QColor(rgb);
}

QColor NcLexer::defaultPaper(int) const { return paper_; }

QFont NcLexer::defaultFont(int) const { return font_; }

void NcLexer::setEditor(QsciScintilla* editor) {
  QsciLexerCustom::setEditor(editor);
  if (editor) followEditorLook();
}

void NcLexer::setRules(const NcWordRules& rules) { rules_ = rules; }

void NcLexer::followEditorLook() {
  QsciScintilla* view = editor();
  if (!view) return;
  const QPalette palette = view->palette();
  font_ = view->font();
  text_ = palette.color(QPalette::Text);
  paper_ = palette.color(QPalette::Base);
  dark_ = paper_.lightness() < 128;
  setDefaultFont(font_);
  setDefaultColor(text_);
  setDefaultPaper(paper_);
  for (int style = 0; style < kStyleCount; ++style) {
    setFont(font_, style);
    setColor(defaultColor(style), style);
    setPaper(paper_, style);
  }
}

void NcLexer::styleText(int start, int end) {
  QsciScintilla* view = editor();
  if (!view) return;
  const long first = view->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, start);
  const long last = view->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, end);
  const long top = view->SendScintilla(QsciScintilla::SCI_DOCLINEFROMVISIBLE,
                                       view->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE));
  const long shown = view->SendScintilla(QsciScintilla::SCI_LINESONSCREEN);
  // Lines asked for far above the view are left for when they come into view.
  styleLines(std::max(first, top - kMarginLines), std::min(last, top + shown + kMarginLines));
  // The editor takes what is asked for as done, or it asks again and again.
  const long endStyled = view->SendScintilla(QsciScintilla::SCI_GETENDSTYLED);
  if (endStyled < end) {
    startStyling(end);
  }
}

void NcLexer::styleVisibleLines() {
  QsciScintilla* view = editor();
  if (!view) return;
  const long top = view->SendScintilla(QsciScintilla::SCI_DOCLINEFROMVISIBLE,
                                       view->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE));
  const long shown = view->SendScintilla(QsciScintilla::SCI_LINESONSCREEN);
  const long lines = view->SendScintilla(QsciScintilla::SCI_GETLINECOUNT);
  styleLines(std::max(0L, top - kMarginLines), std::min(lines - 1, top + shown + kMarginLines));
}

void NcLexer::styleLines(long firstLine, long lastLine) {
  QsciScintilla* view = editor();
  for (long line = firstLine; line <= lastLine; ++line) {
    const long begin = view->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
    const long end = view->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, line);
    const long next = view->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line + 1);
    const auto* text = reinterpret_cast<const char*>(
        view->SendScintilla(QsciScintilla::SCI_GETRANGEPOINTER, begin, end - begin));
    ReadWords(std::string_view(text, static_cast<std::size_t>(end - begin)), rules_, words_);
    startStyling(static_cast<int>(begin));
    long at = 0;
    for (const NcWord& word : words_) {
      if (word.begin > at)
        setStyling(static_cast<int>(word.begin - at), styleOf(NcWordKind::kPlain));
      setStyling(static_cast<int>(word.end - word.begin), styleOf(word.kind));
      at = word.end;
    }
    // The line end too, so that the editor's idea of what is styled moves on.
    const long rest = std::max(next, end) - begin - at;
    if (rest > 0) setStyling(static_cast<int>(rest), styleOf(NcWordKind::kPlain));
  }
}

}  // namespace fnu
