#pragma once

#include <QObject>

class QWidget;

namespace fnu {

// Keeps a top-level window at the screen's top edge, horizontally in the
// middle: placed before it is first shown, and once more when the window
// manager has framed it and the frame's width is known.
class TopCentrePlacement : public QObject {
 public:
  // Places `window` now and watches it for its framing.
  explicit TopCentrePlacement(QWidget* window, int topMargin);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void centreOnceFramed();

  QWidget* window_;
  int topMargin_;
  bool centred_ = false;
};

}  // namespace fnu
