#include "window/indicator_marks.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QHelpEvent>
#include <QToolTip>

namespace fnu {

namespace {

long ColourValue(const QColor& colour) {
  return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

}  // namespace

void IndicatorMarks::define(int style, const QColor& colour, bool under) const {
  const auto indicator = static_cast<unsigned long>(indicator_);
  editor_->SendScintilla(QsciScintilla::SCI_INDICSETSTYLE, indicator, static_cast<long>(style));
  editor_->SendScintilla(QsciScintilla::SCI_INDICSETFORE, indicator, ColourValue(colour));
  editor_->SendScintilla(QsciScintilla::SCI_INDICSETUNDER, indicator, static_cast<long>(under));
  editor_->SendScintilla(QsciScintilla::SCI_INDICSETALPHA, indicator, 60L);
  editor_->SendScintilla(QsciScintilla::SCI_INDICSETOUTLINEALPHA, indicator, 200L);
}

void IndicatorMarks::clear() const {
  editor_->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT,
                         static_cast<unsigned long>(indicator_));
  editor_->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0UL,
                         editor_->SendScintilla(QsciScintilla::SCI_GETLENGTH));
}

void IndicatorMarks::mark(std::size_t line, std::uint32_t begin, std::uint32_t end,
                          int value) const {
  const long start =
      editor_->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  if (start < 0 || end <= begin) return;
  editor_->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT,
                         static_cast<unsigned long>(indicator_));
  editor_->SendScintilla(QsciScintilla::SCI_SETINDICATORVALUE, static_cast<unsigned long>(value));
  editor_->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE,
                         static_cast<unsigned long>(start + begin), static_cast<long>(end - begin));
}

std::optional<int> IndicatorMarks::valueAt(const QPoint& point) const {
  const long position =
      editor_->SendScintilla(QsciScintilla::SCI_POSITIONFROMPOINTCLOSE,
                             static_cast<unsigned long>(point.x()), static_cast<long>(point.y()));
  if (position < 0) return std::nullopt;
  return valueAtPosition(position);
}

std::optional<int> IndicatorMarks::valueAtPosition(long position) const {
  const auto indicator = static_cast<unsigned long>(indicator_);
  const long value =
      editor_->SendScintilla(QsciScintilla::SCI_INDICATORVALUEAT, indicator, position);
  if (value == 0) return std::nullopt;
  return static_cast<int>(value);
}

void ShowEditorTip(QsciScintilla* editor, const QHelpEvent* event, const QString& text) {
  if (text.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(event->globalPos(), text, editor->viewport());
  }
}

}  // namespace fnu
