#pragma once

#include <QObject>
#include <QString>
#include <string_view>
#include <vector>

#include "window/indicator_marks.h"
#include "window/nc_scan.h"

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

  // Marks the preview on screen, compared line by line with the original.
  void show(std::string_view original, std::string_view preview, const NcWordRules& rules);
  void clear();
  const std::vector<NcChange>& changes() const { return changes_; }
  // Every change by line, or that only block numbers changed.
  QString details() const;
  QString describe(const NcChange& change) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  IndicatorMarks rewritten_;
  IndicatorMarks kept_;
  std::vector<NcChange> changes_;
};

}  // namespace fnu
