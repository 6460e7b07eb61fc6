#include "window/rules_menu.h"

#include <QAction>
#include <QActionGroup>
#include <cstring>

namespace fnu {

namespace {

// "skip-blank" -> "Skip blank": the option's name, as a menu would say it.
QString Caption(const RuleSwitch& rule) {
  QString caption = QString::fromLatin1(rule.name).replace(QLatin1Char('-'), QLatin1Char(' '));
  caption[0] = caption[0].toUpper();
  return caption;
}

}  // namespace

RulesMenu::RulesMenu(QWidget* parent) : QMenu(tr("&Rules"), parent) {
  setObjectName(QStringLiteral("Rules"));
  setToolTipsVisible(true);
  addSwitches();
  addDialects();
  addPresets();
}

// The switches of the rule table, a separator before each group.
void RulesMenu::addSwitches() {
  SwitchGroup previousGroup = SwitchGroup::kNone;
  for (const RuleSwitch& rule : RuleSwitches()) {
    // Wrapping is only meaningful with a largest number: the entry below
    // turns on both.
    if (std::strcmp(rule.name, "wrap") == 0) continue;
    if (rule.group != previousGroup) addSeparator();
    previousGroup = rule.group;
    addSwitch(rule);
    if (std::strcmp(rule.name, "no-space") == 0) addLargest();
  }
}

void RulesMenu::addSwitch(const RuleSwitch& rule) {
  QAction* action = addAction(Caption(rule));
  // Prefixed: the window has keys of its own named "replace" and the like.
  action->setObjectName(QStringLiteral("rule-") + QLatin1String(rule.name));
  action->setCheckable(true);
  action->setToolTip(QString::fromUtf8(rule.help));
  if (rule.group != SwitchGroup::kNone) {
    connect(action, &QAction::toggled, this, [this, action, group = rule.group](bool on) {
      if (on) uncheckOthersOf(group, action);
    });
  }
  switches_.emplace_back(action, &rule);
}

// Which blocks take numbers, and which machine reads P/Q: one choice each,
// or none for the default. Kept apart by hand rather than by an exclusive
// QActionGroup, which styles draw without a box until one is picked, so the
// entries would not look like choices.
void RulesMenu::uncheckOthersOf(SwitchGroup group, const QAction* chosen) {
  for (const auto& [other, otherRule] : switches_) {
    if (other != chosen && otherRule->group == group) other->setChecked(false);
  }
}

void RulesMenu::addLargest() {
  largest_ = addAction(tr("Up to N%1, then wrap").arg(kFanucLargest, 0, 'f', 0));
  largest_->setObjectName(QStringLiteral("rule-wrap"));
  largest_->setCheckable(true);
  largest_->setToolTip(tr("Numbers go no higher than %1; past it they start again at the "
                          "starting number")
                           .arg(kFanucLargest, 0, 'f', 0));
}

void RulesMenu::addPresets() {
  addSeparator();
  QAction* preset = addAction(tr("&Fanuc Set"));
  preset->setObjectName(QStringLiteral("rule-fanuc-set"));
  preset->setToolTip(tr("Checks the rules Fanuc-family controls expect"));
  connect(preset, &QAction::triggered, this, &RulesMenu::checkPreset);
  QAction* none = addAction(tr("&All Off"));
  none->setObjectName(QStringLiteral("rule-all-off"));
  none->setToolTip(tr("The plain numbering of the Renumber button"));
  connect(none, &QAction::triggered, this, &RulesMenu::uncheckAll);
}

// Auto and one entry per control of the dialect table, as one choice:
// Auto, as the menu starts, tells the control from the program.
void RulesMenu::addDialects() {
  addSeparator();
  addSection(tr("Dialect"));
  auto* group = new QActionGroup(this);
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  autoDialect_ = addAction(tr("&Auto"));
  autoDialect_->setObjectName(QStringLiteral("dialect-auto"));
  autoDialect_->setToolTip(tr("Tell the control from the program"));
  autoDialect_->setCheckable(true);
  autoDialect_->setChecked(true);
  group->addAction(autoDialect_);
  for (const DialectRow& row : Dialects()) {
    if (!row.offered) continue;
    QAction* action = addAction(QString::fromUtf8(row.title));
    action->setObjectName(QStringLiteral("dialect-") + QLatin1String(row.name));
    action->setCheckable(true);
    action->setToolTip(tr("Read the program as %1 writes it").arg(QString::fromUtf8(row.title)));
    group->addAction(action);
    dialects_.emplace_back(action, row.dialect);
  }
}

NumberingRules RulesMenu::rules() const {
  NumberingRules rules;
  for (const auto& [action, rule] : switches_) {
    if (action->isChecked()) rule->turnOn(rules);
  }
  if (largest_->isChecked()) {
    rules.max = kFanucLargest;
    rules.wrap = true;
  }
  for (const auto& [action, dialect] : dialects_) {
    if (action->isChecked()) rules.dialect = dialect;
  }
  return rules;
}

void RulesMenu::checkPreset() {
  const NumberingRules preset = NumberingRules::Fanuc();
  for (const auto& [action, rule] : switches_) {
    if (rule->isOn(preset)) action->setChecked(true);
  }
  largest_->setChecked(preset.wrap && preset.max.has_value());
}

void RulesMenu::uncheckAll() {
  for (const auto& [action, rule] : switches_) action->setChecked(false);
  largest_->setChecked(false);
  autoDialect_->setChecked(true);
}

QStringList RulesMenu::chosen() const {
  QStringList names;
  for (QAction* action : actions()) {
    if (action->isChecked() && action != autoDialect_) names << action->objectName();
  }
  return names;
}

void RulesMenu::choose(const QStringList& names) {
  uncheckAll();
  for (QAction* action : actions()) {
    if (action->isCheckable() && names.contains(action->objectName())) action->setChecked(true);
  }
}

bool RulesMenu::isMachine(const RuleSwitch& rule) const {
  return rule.group == SwitchGroup::kMachine;
}

QString RulesMenu::rulesInUse() const {
  QStringList captions;
  bool preset = largest_->isChecked();
  const NumberingRules fanuc = NumberingRules::Fanuc();
  for (const auto& [action, rule] : switches_) {
    if (isMachine(*rule)) continue;
    const bool inPreset = rule->isOn(fanuc);
    if (action->isChecked() != inPreset) preset = false;
    if (action->isChecked()) captions << action->text();
  }
  if (largest_->isChecked()) captions << largest_->text();
  if (captions.isEmpty()) return tr("plain numbering");
  if (preset) return tr("Fanuc Set");
  return captions.join(QStringLiteral(", "));
}

}  // namespace fnu
