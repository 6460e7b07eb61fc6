#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <functional>

#include "window/engine.h"

class QTextBrowser;

namespace fnu {

// The window's keys, what its marks and colours mean and how the Rules
// menu's Dialect group reads a program: a box beside the window that stays
// open while the user works, opened by Help (F1).
class HelpBox : public QDialog {
  Q_OBJECT

 public:
  // `colour` gives the colour a kind of word is drawn in now, so that the
  // box shows the colours of the page the editor has.
  HelpBox(std::function<QColor(NcWordKind)> colour, QWidget* parent);

  // Fills the text again (the colours may have changed) and shows the box.
  void open();
  // The box's text, as rich text.
  QString text() const;

 private:
  QString colourRows() const;
  static QString DialectTitles();

  std::function<QColor(NcWordKind)> colour_;
  QTextBrowser* view_;
};

}  // namespace fnu
