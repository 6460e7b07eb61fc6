#include "numbering/numbering_plan.h"

#include <exception>
#include <optional>
#include <unordered_map>

#include "files/file_error.h"
#include "files/line_file.h"
#include "numbering/block_number.h"
#include "numbering/plan_steps.h"
#include "numbering/refuse.h"

namespace fnu {

namespace {

using Action = LineNumber::Action;
using Kind = BlockReference::Kind;

bool InRange(const NumberingRules& rules, std::size_t index) {
  const std::uintmax_t number = index + 1;
  return (rules.firstLine == 0 || number >= rules.firstLine) &&
         (rules.lastLine == 0 || number <= rules.lastLine);
}

// `programHasM6`: whether the line's program changes tools with M6, which a
// first read learns only at the program's end.
bool ModeWants(const NumberingRules& rules, const NcLine& line, std::string_view key,
               bool programHasM6) {
  switch (rules.mode) {
    case NumberingRules::Mode::kEveryBlock:
      return true;
    case NumberingRules::Mode::kNumberedOnly:
      return !key.empty();
    case NumberingRules::Mode::kToolChanges:
      // A lathe changes tools with the T word alone; a mill with M6.
      return line.hasM6 || (line.toolChange && !programHasM6);
    case NumberingRules::Mode::kRemove:
      return false;
  }
  return false;
}

// Whether a line takes a number before the plan says which blocks keep theirs.
bool TakesByRules(const NumberingRules& rules, const NcLine& line, std::string_view key,
                  std::size_t index, bool programHasM6) {
  // A named block keeps its name where the control looks for it.
  return !line.skipped && !line.named && InRange(rules, index) &&
         ModeWants(rules, line, key, programHasM6);
}

bool RemovesByRules(const NumberingRules& rules, std::string_view key, std::size_t index) {
  return rules.mode == NumberingRules::Mode::kRemove && !key.empty() && InRange(rules, index);
}

bool KeepsNamedNumber(const NumberingPlan& plan, const NcLine& line, std::string_view key) {
  return plan.keepAll[line.program] || plan.named[line.program].count(key) ||
         plan.keptEverywhere.count(key);
}

// Small enough to be inlined for every line, as the lookups are not.
bool KeepsItsNumber(const NumberingPlan& plan, const NcLine& line, std::string_view key) {
  return plan.keepNamed && !key.empty() && KeepsNamedNumber(plan, line, key);
}

}  // namespace

LineNumbers::LineNumbers(const NumberingPlan& plan, const std::string& sourceName,
                         const NumberingRules& rules)
    : plan_(plan),
      rules_(rules),
      walk_(sourceName, rules, plan.start, plan.increment, plan.avoid, plan.avoidEverywhere),
      everyBlock_(rules.mode == NumberingRules::Mode::kEveryBlock && rules.firstLine == 0 &&
                  rules.lastLine == 0),
      removesAll_(rules.mode == NumberingRules::Mode::kRemove && rules.firstLine == 0 &&
                  rules.lastLine == 0) {}

bool LineNumbers::takes(const NcLine& line, std::string_view key, std::size_t index) const {
  return TakesByRules(rules_, line, key, index, plan_.programs[line.program].hasM6) &&
         !KeepsItsNumber(plan_, line, key);
}

LineNumber LineNumbers::nextByRules(const NcLine& line, std::string_view key, std::size_t index) {
  if (takes(line, key, index)) {
    const double number = walk_.next(line.program, index);
    return number > 0 ? LineNumber{Action::kNumber, number} : LineNumber{};
  }
  if (RemovesByRules(rules_, key, index) && !KeepsItsNumber(plan_, line, key)) {
    return {Action::kRemoveNumber, 0};
  }
  return {};
}

namespace {

// The first read, per program: the lines that take a number and the numbers
// blocks keep, both for a program with M6 and without, as only its end tells.
struct Tally {
  std::uint64_t takers[2] = {0, 0};
  NumberSet kept[2];
  // The first line that takes a new number while keeping its old one behind.
  std::optional<std::size_t> keptBehind[2];
};

void Tell(const NumberingRules& rules, const NcLine& line, std::string_view key, std::size_t index,
          Tally& tally) {
  const bool bothWays = rules.mode == NumberingRules::Mode::kToolChanges;
  for (int hasM6 = 0; hasM6 < (bothWays ? 2 : 1); ++hasM6) {
    if (TakesByRules(rules, line, key, index, hasM6 != 0)) {
      ++tally.takers[hasM6];
      const bool behind = !key.empty() && !rules.movesBlockNumbers();
      if (behind && !tally.keptBehind[hasM6]) tally.keptBehind[hasM6] = index;
    } else if (rules.movesBlockNumbers() && !RemovesByRules(rules, key, index)) {
      if (const std::optional<double> number = KeyNumber(key)) tally.kept[hasM6].insert(*number);
    }
  }
}

// A reference as its line showed it, waiting for what only the whole text
// tells: the dialect, the machine, which programs the file holds.
struct Pending {
  std::size_t line;
  std::uint32_t program;
  LineReference reference;
};

// What a line tells of the programs: a new one when it names one, and
// whether the current one ends as a main program or changes tools with M6.
void NoteProgram(const LineFacts& facts, std::size_t index, std::vector<NcProgram>& programs) {
  if (!facts.programName.empty()) programs.push_back({facts.programName, index});
  NcProgram& program = programs.back();
  program.ends = program.ends || facts.endsMain;
  program.hasM6 = program.hasM6 || facts.line.hasM6;
}

std::vector<BlockReference> ResolveAll(const std::string& sourceName, const NumberingPlan& plan,
                                       const std::vector<Pending>& pending) {
  std::vector<BlockReference> references;
  for (const Pending& ref : pending) {
    if (!FollowsReference(sourceName, ref.line, ref.reference, plan.reading)) continue;
    BlockReference resolved;
    if (ResolveReference(plan.programs, ref.line, ref.program, ref.reference, resolved)) {
      references.push_back(std::move(resolved));
    }
  }
  return references;
}

// With old numbers kept behind the new ones, a new number equal to one a
// jump names would give the jump a second block. Every named number is
// avoided in every program: a few numbers more skipped cost nothing, and
// words no dialect follows need no settled reading to be avoided.
void AvoidNamedNumbers(const std::vector<Pending>& pending, NumberingPlan& plan) {
  for (const Pending& ref : pending) {
    if (const std::optional<double> number = KeyNumber(ref.reference.key)) {
      plan.avoidEverywhere.insert(*number);
    }
  }
}

// A control that reads one number per block rejects the old number kept
// behind the new one. Refused rather than replaced: which numbers a run
// keeps is the user's choice, and --replace says it.
void RefuseSecondNumber(const std::string& sourceName, const NumberingPlan& plan,
                        const NumberingRules& rules, const std::vector<Tally>& tallies) {
  const DialectRow& row = DialectRowOf(plan.reading.dialect);
  if (!row.oneNumber) return;
  const bool bothWays = rules.mode == NumberingRules::Mode::kToolChanges;
  std::optional<std::size_t> first;
  for (std::size_t p = 0; p < tallies.size(); ++p) {
    const int way = bothWays && plan.programs[p].hasM6 ? 1 : 0;
    const std::optional<std::size_t> line = tallies[p].keptBehind[way];
    if (line && (!first || *line < *first)) first = line;
  }
  if (!first) return;
  Refuse(sourceName, {.line = *first + 1,
                      .form = refusal_form::kAlreadyNumbered,
                      .parts = {std::to_string(*first + 1), row.title},
                      .remedy = Remedy::kReplace,
                      .hint = ": use --replace"});
}

// Sizes the plan to its programs and takes from the tallies what each
// program's end told: whether it changes tools with M6.
void SettleTallies(const NumberingRules& rules, std::vector<Tally>& tallies, NumberingPlan& plan) {
  const std::size_t count = plan.programs.size();
  tallies.resize(count);
  plan.named.resize(count);
  plan.keepAll.assign(count, 0);
  plan.avoid.resize(count);
  plan.takers.resize(count);
  plan.renumbered.resize(count);
  const bool bothWays = rules.mode == NumberingRules::Mode::kToolChanges;
  for (std::size_t p = 0; p < count; ++p) {
    const int way = bothWays && plan.programs[p].hasM6 ? 1 : 0;
    plan.takers[p] = tallies[p].takers[way];
    plan.avoid[p] = std::move(tallies[p].kept[way]);
  }
}

// A carriage return not followed by a line feed ends a line for some
// readers and is part of it for others: whichever this run chose, the lines
// it numbers and the lines a control reads could differ. Such a file is
// refused before anything is written, rather than guessed at.
void RefuseLoneCarriageReturn(const std::string& sourceName, std::string_view text,
                              std::size_t index) {
  if (text.find('\r') == std::string_view::npos) return;
  Refuse(sourceName, {.line = index + 1,
                      .text = "line " + std::to_string(index + 1) +
                              " holds a carriage return (CR) without a line feed after it, which "
                              "some readers take for the end of a line and others do not; give "
                              "the file LF or CR LF line ends"});
}

NumberingPlan LearnProgram(InputFile& input, const std::string& sourceName,
                           const NumberingRules& rules) {
  NumberingPlan plan;
  plan.programs.emplace_back();
  std::vector<Tally> tallies(1);
  std::vector<Pending> pending;
  LabelSets labels;
  SubroutineSet subroutines;
  const ReadingState state = ScanLines(
      input, sourceName, rules,
      [&](const LineFacts& facts, std::string_view text, std::string_view, std::size_t index) {
        RefuseLoneCarriageReturn(sourceName, text, index);
        NoteProgram(facts, index, plan.programs);
        tallies.resize(plan.programs.size());
        Tell(rules, facts.line, facts.key, index, tallies[facts.line.program]);
        for (const LineReference& reference : facts.references) {
          pending.push_back({index, facts.line.program, reference});
        }
        if (!facts.label.empty()) {
          labels.resize(plan.programs.size());
          labels[facts.line.program].insert(facts.label);
        }
        if (!facts.subroutine.empty()) subroutines.insert(facts.subroutine);
      });
  std::erase_if(pending, [&](const Pending& ref) {
    return DefinedLabel(labels, ref.program, ref.reference);
  });
  for (Pending& ref : pending) NoteMissingSubroutine(subroutines, ref.reference);
  plan.reading = SettleReading(sourceName, state, rules);
  // While old numbers stay in the text, nothing moves and no jump can break.
  if (rules.movesBlockNumbers() || plan.reading.leadingNumber) {
    plan.references = ResolveAll(sourceName, plan, pending);
  } else {
    AvoidNamedNumbers(pending, plan);
  }
  tallies.resize(plan.programs.size());
  RefuseSecondNumber(sourceName, plan, rules, tallies);
  SettleTallies(rules, tallies, plan);
  return plan;
}

// What the references name, before any block is looked for. With
// --keep-referenced every named number stays where it is and stays free.
void ChooseKeptNumbers(NumberingPlan& plan, const NumberingRules& rules) {
  plan.keepNamed = rules.keepReferenced;
  for (const BlockReference& ref : plan.references) {
    const std::optional<double> number = KeyNumber(ref.key);
    switch (ref.kind) {
      case Kind::kComputed:
      case Kind::kUnclear:
        if (!rules.keepReferenced) break;
        if (ref.program == kAnyProgram) {
          plan.keepAll.assign(plan.keepAll.size(), 1);
        } else {
          plan.keepAll[ref.program] = 1;
        }
        break;
      case Kind::kCaller:
        if (!rules.keepReferenced) break;
        plan.keptEverywhere.insert(ref.key);
        if (number) plan.avoidEverywhere.insert(*number);
        break;
      case Kind::kLocal:
      case Kind::kProgram:
        plan.named[ref.program].insert(ref.key);
        if (rules.keepReferenced && number) plan.avoid[ref.program].insert(*number);
        break;
    }
  }
}

}  // namespace

NumberingPlan PlanNumbering(InputFile& input, const std::string& sourceName,
                            const NumberingRules& rules, double start, double increment) {
  NumberingPlan plan = LearnProgram(input, sourceName, rules);
  plan.start = start;
  plan.increment = increment;
  const bool moves = rules.movesBlockNumbers();
  if (moves) ChooseKeptNumbers(plan, rules);
  // Lines reached at 0 or below keep their numbers, which other blocks must
  // then avoid: only a walk through the lines finds them.
  const bool reachesZero = !(start >= 1 && increment > 0);
  const bool needsWalk = moves && (!plan.references.empty() || reachesZero);
  // A failing walk is walked again through the lines, to name the line.
  if (!needsWalk && WalkFits(plan, sourceName, rules)) return plan;
  input.rewind();
  std::vector<const BlockReference*> followed;
  const std::vector<CarrierMap> carriers = AssignNumbers(input, sourceName, rules, plan, followed);
  if (moves) VerifyLanding(input, sourceName, rules, plan, carriers, followed);
  return plan;
}

}  // namespace fnu
