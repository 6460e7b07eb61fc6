#pragma once

#include <QLabel>

#include "window/engine.h"

namespace fnu {

struct NcTextFacts;

// One line under the editor saying how Renumber will read the text: the
// control (chosen, or told by the program), lathe or mill, and the rules in
// use. Cut short with "..." where the line is too narrow; the whole of it
// is the tooltip.
class StatusLine : public QLabel {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent);

  void showReading(const NcTextFacts& facts, bool program, const NumberingRules& rules,
                   const QString& rulesInUse);
  // The line in full, as the tooltip holds it.
  QString whole() const { return toolTip(); }

 private:
  QString dialectWords(const NcTextFacts& facts, bool program, Dialect chosen) const;
  QString machineWords(const NcTextFacts& facts, bool program,
                       NumberingRules::Machine chosen) const;
};

}  // namespace fnu
