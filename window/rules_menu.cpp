#include "window/rules_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <cstring>

namespace fnu {

namespace {

// The menu's words for each rule of the numbering, which names them as
// command-line options. The tips say what the options' help says, without
// the option syntax a menu has no use for.
struct RuleWords {
  const char* name;
  const char* caption;
  const char* tip;
};

constexpr RuleWords kRuleWords[] = {
    {.name = "skip-blank",
     .caption = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Skip blank"),
     .tip = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Blank lines take no number")},
    {.name = "skip-comments",
     .caption = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Skip comments"),
     .tip = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Lines holding only a comment take no number")},
    {.name = "skip-program-lines",
     .caption = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Skip program lines"),
     .tip = QT_TRANSLATE_NOOP("fnu::RulesMenu",
                              "\"%\" and program-number lines (O1234, :1234) take no number")},
    {.name = "replace",
     .caption = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Replace"),
     .tip = QT_TRANSLATE_NOOP("fnu::RulesMenu",
                              "Replace an existing N word instead of keeping it behind the new "
                              "one")},
    {.name = "after-slash",
     .caption = QT_TRANSLATE_NOOP("fnu::RulesMenu", "After slash"),
     .tip = QT_TRANSLATE_NOOP("fnu::RulesMenu",
                              "On a block-skip line (/ or /1../9), number after the skip mark")},
    {.name = "no-space",
     .caption = QT_TRANSLATE_NOOP("fnu::RulesMenu", "No space"),
     .tip = QT_TRANSLATE_NOOP("fnu::RulesMenu", "No blank between the number and the block")},
    {.name = "only-numbered",
     .caption = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Only numbered"),
     .tip =
         QT_TRANSLATE_NOOP("fnu::RulesMenu", "Renumber only blocks that already carry an N word")},
    {.name = "tool-changes",
     .caption = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Tool changes"),
     .tip = QT_TRANSLATE_NOOP("fnu::RulesMenu",
                              "Number only tool-change blocks (M6, or T on a program without M6)")},
    {.name = "remove",
     .caption = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Remove"),
     .tip = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Remove block numbers instead of adding them")},
    {.name = "keep-referenced",
     .caption = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Keep referenced"),
     .tip = QT_TRANSLATE_NOOP("fnu::RulesMenu",
                              "Blocks that a jump names keep their numbers (also every block a "
                              "computed jump may reach); new numbers avoid them")},
    {.name = "restart-per-program",
     .caption = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Restart per program"),
     .tip = QT_TRANSLATE_NOOP("fnu::RulesMenu",
                              "Start each program (O-number line) again at the start number")},
    {.name = "lathe",
     .caption = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Lathe"),
     .tip = QT_TRANSLATE_NOOP("fnu::RulesMenu",
                              "Lathe cycles' P/Q name blocks (G70-G73, or G72-G75 in G-code "
                              "system C); default: told by the program")},
    {.name = "mill",
     .caption = QT_TRANSLATE_NOOP("fnu::RulesMenu", "Mill"),
     .tip = QT_TRANSLATE_NOOP("fnu::RulesMenu",
                              "G70-G73 P/Q are cycle data, not blocks (peck drilling, bolt "
                              "holes)")},
};

// A rule the table does not know yet keeps its option's name and help
// ("skip-blank" -> "Skip blank"), untranslated.
std::pair<QString, QString> Words(const RuleSwitch& rule) {
  for (const RuleWords& words : kRuleWords) {
    if (std::strcmp(words.name, rule.name) == 0) {
      return {QCoreApplication::translate("fnu::RulesMenu", words.caption),
              QCoreApplication::translate("fnu::RulesMenu", words.tip)};
    }
  }
  QString caption = QString::fromLatin1(rule.name).replace(QLatin1Char('-'), QLatin1Char(' '));
  caption[0] = caption[0].toUpper();
  return {caption, QString::fromUtf8(rule.help)};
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
  const auto [caption, tip] = Words(rule);
  QAction* action = addAction(caption);
  // Prefixed: the window has keys of its own named "replace" and the like.
  action->setObjectName(QStringLiteral("rule-") + QLatin1String(rule.name));
  action->setCheckable(true);
  action->setToolTip(tip);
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
