#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

class QsciScintilla;
class QColor;
class QHelpEvent;
class QPoint;

namespace fnu {

// One kind of mark drawn under text of the editor, with a number on each
// marked range so that the range's own tooltip can be found again.
class IndicatorMarks {
 public:
  IndicatorMarks(QsciScintilla* editor, int indicator) : editor_(editor), indicator_(indicator) {}

  // How the marks are drawn: a Scintilla indicator style and its colour.
  void define(int style, const QColor& colour, bool under) const;
  void clear() const;
  // Marks [begin, end) of a line (bytes, from 0); `value` comes back from valueAt.
  void mark(std::size_t line, std::uint32_t begin, std::uint32_t end, int value) const;
  // The value of the mark at a point of the viewport, if there is one.
  std::optional<int> valueAt(const QPoint& point) const;
  std::optional<int> valueAtPosition(long position) const;

  QsciScintilla* editor() const { return editor_; }

 private:
  QsciScintilla* editor_;
  int indicator_;
};

// Shows a tooltip for a help event, or hides any.
void ShowEditorTip(QsciScintilla* editor, const QHelpEvent* event, const QString& text);

}  // namespace fnu
