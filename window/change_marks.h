#pragma once

#include <QObject>
#include <QString>
#include <string_view>
#include <vector>

#include "window/engine.h"
#include "window/indicator_marks.h"

class QsciScintilla;

namespace fnu {

// Marks in the preview what a renumber did to its jumps: each jump number it
// rewrote and each block number it kept because a jump names it; hovering
// one says what it was. The same list, by line, goes into the question's
// details.
class ChangeMarks : public QObject {
  Q_OBJECT

 public:
  explicit ChangeMarks(QsciScintilla* editor);

  // One mark: a rewritten jump or a kept number, and its line from 1.
  struct Change {
    std::size_t line = 0;
    const RewrittenJump* jump = nullptr;
    const KeptNumber* kept = nullptr;
  };

  // Marks the preview on screen by the checker's comparison with the original.
  void show(ChangeReport report);
  void clear();
  const std::vector<Change>& changes() const { return changes_; }
  // Every change by line, or that only block numbers changed; empty when
  // the preview is not the original renumbered.
  QString details() const;
  QString describe(const Change& change) const;
  // One change as the details list it: its line and what it was.
  QString entry(const Change& change) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  IndicatorMarks rewritten_;
  IndicatorMarks kept_;
  ChangeReport report_;
  std::vector<Change> changes_;
};

}  // namespace fnu
