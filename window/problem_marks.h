#pragma once

#include <QObject>
#include <QTimer>
#include <optional>
#include <vector>

#include "window/indicator_marks.h"
#include "window/nc_scan.h"

class QsciScintilla;

namespace fnu {

// Squiggles under what a control would refuse or misread: a jump to a block
// no line or two lines carry, N0, a number above the control's largest, an
// N before the block-skip mark. Checked a moment after the text last
// changed; the text itself is never touched. F8 and Shift+F8 go to the next
// and the previous problem.
class ProblemMarks : public QObject {
  Q_OBJECT

 public:
  explicit ProblemMarks(QsciScintilla* editor);

  // Checks the text again after a short pause, a slice of lines at a time;
  // rules null: marks nothing.
  void scheduleCheck(const NcWordRules* rules);
  // Finishes the check at once.
  void checkNow();
  const std::vector<NcProblem>& problems() const { return problems_; }
  bool goToProblem(bool forward);
  QString message(const NcProblem& problem) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  long positionOf(const NcProblem& problem) const;
  void startCheck();
  void checkSlice();
  void showProblems();

  IndicatorMarks marks_;
  QTimer pause_;
  QTimer slices_;
  std::optional<ProblemSearch> search_;
  const NcWordRules* rules_ = nullptr;
  std::vector<NcProblem> problems_;
};

}  // namespace fnu
