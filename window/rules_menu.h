#pragma once

#include <QMenu>
#include <vector>

#include "numbering/numbering_rules.h"

class QAction;

namespace fnu {

// The NC rules as checkable entries, built from the same table as ncnum's
// options. All start unchecked, so that Renumber does exactly what its button
// always did until the user asks for more; nothing is remembered between runs.
class RulesMenu : public QMenu {
  Q_OBJECT

 public:
  explicit RulesMenu(QWidget* parent = nullptr);

  // The rules as the entries are checked now.
  NumberingRules rules() const;

 private:
  void addDialects();
  void checkPreset();
  void uncheckAll();

  std::vector<std::pair<QAction*, const RuleSwitch*>> switches_;
  QAction* largest_ = nullptr;
  std::vector<std::pair<QAction*, Dialect>> dialects_;
};

}  // namespace fnu
