#pragma once

#include <QMenu>
#include <QStringList>
#include <vector>

#include "window/engine.h"

class QAction;

namespace fnu {

// The NC rules as checkable entries, built from the same table as ncnum's
// options. All start unchecked and the dialect on Auto, so that Renumber does
// exactly what its button always did until the user asks for more.
class RulesMenu : public QMenu {
  Q_OBJECT

 public:
  explicit RulesMenu(QWidget* parent = nullptr);

  // The rules as the entries are checked now.
  NumberingRules rules() const;
  // The entries chosen, by object name, as they are kept between runs; and
  // the same choice made again (names no longer in the menu are passed by).
  QStringList chosen() const;
  void choose(const QStringList& names);
  // The rules in use in words: "Fanuc Set", "plain numbering", or the
  // entries' captions. The dialect and machine are left to their own words.
  QString rulesInUse() const;

 private:
  void addSwitches();
  void addSwitch(const RuleSwitch& rule);
  void uncheckOthersOf(SwitchGroup group, const QAction* chosen);
  void addLargest();
  void addDialects();
  void addPresets();
  void checkPreset();
  void uncheckAll();
  bool isMachine(const RuleSwitch& rule) const;

  std::vector<std::pair<QAction*, const RuleSwitch*>> switches_;
  QAction* largest_ = nullptr;
  QAction* autoDialect_ = nullptr;
  std::vector<std::pair<QAction*, Dialect>> dialects_;
};

}  // namespace fnu
