#include "numbering/numbering_rules.h"

#include <cstring>
#include <iterator>

namespace fnu {

namespace {

using Mode = NumberingRules::Mode;
using Machine = NumberingRules::Machine;

// Capture-free lambdas, so that each row is constant data a menu can hold.
constexpr RuleSwitch kRuleSwitches[] = {
    {.name = "skip-blank",
     .help = "Blank lines take no number",
     .turnOn = [](NumberingRules& r) { r.skipBlank = true; },
     .isOn = [](const NumberingRules& r) { return r.skipBlank; }},
    {.name = "skip-comments",
     .help = "Lines holding only a comment take no number",
     .turnOn = [](NumberingRules& r) { r.skipComments = true; },
     .isOn = [](const NumberingRules& r) { return r.skipComments; }},
    {.name = "skip-program-lines",
     .help = "\"%\" and program-number lines (O1234, :1234) take no number",
     .turnOn = [](NumberingRules& r) { r.skipProgramLines = true; },
     .isOn = [](const NumberingRules& r) { return r.skipProgramLines; }},
    {.name = "replace",
     .help = "Replace an existing N word instead of keeping it behind the new one",
     .turnOn = [](NumberingRules& r) { r.replace = true; },
     .isOn = [](const NumberingRules& r) { return r.replace; }},
    {.name = "after-slash",
     .help = "On a block-skip line (/ or /1../9), number after the skip mark",
     .turnOn = [](NumberingRules& r) { r.afterSlash = true; },
     .isOn = [](const NumberingRules& r) { return r.afterSlash; }},
    {.name = "wrap",
     .help = "With --max, start again at the starting number past it",
     .turnOn = [](NumberingRules& r) { r.wrap = true; },
     .isOn = [](const NumberingRules& r) { return r.wrap; }},
    {.name = "no-space",
     .help = "No blank between the number and the block",
     .turnOn = [](NumberingRules& r) { r.noSpace = true; },
     .isOn = [](const NumberingRules& r) { return r.noSpace; }},
    {.name = "only-numbered",
     .help = "Renumber only blocks that already carry an N word",
     .turnOn =
         [](NumberingRules& r) {
           r.mode = Mode::kNumberedOnly;
           r.replace = true;
         },
     .isOn = [](const NumberingRules& r) { return r.mode == Mode::kNumberedOnly; },
     .group = SwitchGroup::kWhichBlocks},
    {.name = "tool-changes",
     .help = "Number only tool-change blocks (M6, or T on a program without M6)",
     .turnOn = [](NumberingRules& r) { r.mode = Mode::kToolChanges; },
     .isOn = [](const NumberingRules& r) { return r.mode == Mode::kToolChanges; },
     .group = SwitchGroup::kWhichBlocks},
    {.name = "remove",
     .help = "Remove block numbers instead of adding them",
     .turnOn = [](NumberingRules& r) { r.mode = Mode::kRemove; },
     .isOn = [](const NumberingRules& r) { return r.mode == Mode::kRemove; },
     .group = SwitchGroup::kWhichBlocks},
    {.name = "keep-referenced",
     .help = "Blocks that a jump names keep their numbers (also every block a computed jump may "
             "reach); new numbers avoid them",
     .turnOn = [](NumberingRules& r) { r.keepReferenced = true; },
     .isOn = [](const NumberingRules& r) { return r.keepReferenced; }},
    {.name = "restart-per-program",
     .help = "Start each program (O-number line) again at the start number",
     .turnOn = [](NumberingRules& r) { r.restartPerProgram = true; },
     .isOn = [](const NumberingRules& r) { return r.restartPerProgram; }},
    {.name = "lathe",
     .help = "Lathe cycles' P/Q name blocks (G70-G73, or G72-G75 in G-code system C); default: "
             "told by the program",
     .turnOn = [](NumberingRules& r) { r.machine = Machine::kLathe; },
     .isOn = [](const NumberingRules& r) { return r.machine == Machine::kLathe; },
     .group = SwitchGroup::kMachine},
    {.name = "mill",
     .help = "G70-G73 P/Q are cycle data, not blocks (peck drilling, bolt holes)",
     .turnOn = [](NumberingRules& r) { r.machine = Machine::kMill; },
     .isOn = [](const NumberingRules& r) { return r.machine == Machine::kMill; },
     .group = SwitchGroup::kMachine},
};

}  // namespace

const std::vector<RuleSwitch>& RuleSwitches() {
  static const std::vector<RuleSwitch> switches(std::begin(kRuleSwitches), std::end(kRuleSwitches));
  return switches;
}

const std::vector<const char*>& FanucPreset() {
  static const std::vector<const char*> names = {
      "skip-blank", "skip-comments", "skip-program-lines", "replace", "after-slash", "wrap"};
  return names;
}

NumberingRules NumberingRules::Fanuc() {
  NumberingRules rules;
  for (const char* name : FanucPreset()) {
    for (const RuleSwitch& rule : RuleSwitches()) {
      if (std::strcmp(rule.name, name) == 0) rule.turnOn(rules);
    }
  }
  rules.max = kFanucLargest;
  return rules;
}

bool NumberingRules::classic() const {
  return !skipBlank && !skipComments && !skipProgramLines && !replace && !afterSlash &&
         width <= 0 && !max && !wrap && !noSpace && mode == Mode::kEveryBlock && !keepReferenced &&
         !restartPerProgram && firstLine == 0 && lastLine == 0 && dialect == Dialect::kAuto;
}

}  // namespace fnu
