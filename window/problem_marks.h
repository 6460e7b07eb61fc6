#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "window/buffer_hold.h"
#include "window/engine.h"
#include "window/indicator_marks.h"

class QsciScintilla;

namespace fnu {

// Squiggles under what a control would refuse or misread: a jump to a block
// no line or two lines carry, N0, a number above the control's largest, an
// N before the block-skip mark. Checked a moment after the text last
// changed, on a thread of its own that reads the editor's buffer in place
// under a hold (the window stays free on a program of millions of lines),
// which stops the check before anything changes or moves that buffer; the
// text itself is never touched. F8 and Shift+F8 go to the next and the previous problem.
class ProblemMarks : public QObject {
  Q_OBJECT

 public:
  explicit ProblemMarks(QsciScintilla* editor);
  ~ProblemMarks() override;

  // Checks the text again after a short pause; reading null: marks nothing.
  void scheduleCheck(const NcReading* reading);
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
  // Stops a search in hand before the editor's buffer changes; it starts
  // again after the pause.
  void interruptCheck();
  bool stopSearch();
  void finishSearch(unsigned generation);
  void showProblems();

  IndicatorMarks marks_;
  QTimer pause_;
  std::optional<ProblemSearch> search_;
  BufferHold hold_;  // what searcher_ reads, while it runs
  std::thread searcher_;
  std::atomic<bool> stop_{false};
  // Counts the searches started, so that a stopped one's end is ignored.
  unsigned generation_ = 0;
  const NcReading* reading_ = nullptr;
  std::vector<NcProblem> problems_;
};

}  // namespace fnu
