#include "numbering/numbering_plan.h"

#include <exception>
#include <optional>
#include <unordered_map>

#include "files/file_error.h"
#include "files/line_file.h"
#include "numbering/block_number.h"
#include "numbering/refuse.h"

namespace fnu {

namespace {

using Action = LineNumber::Action;
using Kind = BlockReference::Kind;

std::string LineName(std::size_t index) { return "line " + std::to_string(index + 1); }

std::string LinesName(std::size_t first, std::size_t second) {
  return "lines " + std::to_string(first + 1) + " and " + std::to_string(second + 1);
}

const std::string kKeepHint = "; --keep-referenced keeps the numbers such jumps name";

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

bool KeepsItsNumber(const NumberingPlan& plan, const NcLine& line, std::string_view key) {
  if (!plan.keepNamed || key.empty()) return false;
  return plan.keepAll[line.program] || plan.named[line.program].count(key) ||
         plan.keptEverywhere.count(key);
}

}  // namespace

LineNumbers::LineNumbers(const NumberingPlan& plan, const std::string& sourceName,
                         const NumberingRules& rules)
    : plan_(plan),
      rules_(rules),
      walk_(sourceName, rules, plan.start, plan.increment, plan.avoid, plan.avoidEverywhere) {}

bool LineNumbers::takes(const NcLine& line, std::string_view key, std::size_t index) const {
  return TakesByRules(rules_, line, key, index, plan_.programs[line.program].hasM6) &&
         !KeepsItsNumber(plan_, line, key);
}

LineNumber LineNumbers::next(const NcLine& line, std::string_view key, std::size_t index) {
  if (takes(line, key, index)) {
    const std::optional<double> number = walk_.next(line.program, index);
    return number ? LineNumber{Action::kNumber, *number} : LineNumber{};
  }
  if (RemovesByRules(rules_, key, index) && !KeepsItsNumber(plan_, line, key)) {
    return {Action::kRemoveNumber, 0};
  }
  return {};
}

ReadingState ScanLines(InputFile& input, const std::string& sourceName,
                       const NumberingRules& rules, const LineStep& step) {
  LineReader reader(input);
  ReadingState state;
  LineFacts facts;
  std::string_view text;
  for (std::size_t index = 0; reader.next(text); ++index) {
    ScanLine(sourceName, text, rules, state, facts);
    facts.line.endSize = static_cast<std::uint8_t>(reader.lineEnd().size());
    step(facts, text, reader.lineEnd(), index);
  }
  return state;
}

namespace {

// The first read, per program: the lines that take a number and the numbers
// blocks keep, both for a program with M6 and without, as only its end tells.
struct Tally {
  std::uint64_t takers[2] = {0, 0};
  NumberSet kept[2];
};

void Tell(const NumberingRules& rules, const NcLine& line, std::string_view key, std::size_t index,
          Tally& tally) {
  const bool bothWays = rules.mode == NumberingRules::Mode::kToolChanges;
  for (int hasM6 = 0; hasM6 < (bothWays ? 2 : 1); ++hasM6) {
    if (TakesByRules(rules, line, key, index, hasM6 != 0)) {
      ++tally.takers[hasM6];
    } else if (rules.movesBlockNumbers() && !RemovesByRules(rules, key, index)) {
      if (const std::optional<double> number = KeyNumber(key)) tally.kept[hasM6].insert(*number);
    }
  }
}

NumberingPlan LearnProgram(InputFile& input, const std::string& sourceName,
                           const NumberingRules& rules) {
  NumberingPlan plan;
  plan.programs.emplace_back();
  std::vector<Tally> tallies(1);
  std::vector<PendingReference> pending;
  const ReadingState state = ScanLines(
      input, sourceName, rules,
      [&](const LineFacts& facts, std::string_view text, std::string_view, std::size_t index) {
        NoteProgram(facts, index, plan.programs);
        tallies.resize(plan.programs.size());
        Tell(rules, facts.line, facts.key, index, tallies[facts.line.program]);
        for (const LineReference& reference : facts.references) {
          LineReference copy = reference;
          pending.push_back(Pend(text, index, facts.line.program, copy));
        }
      });
  plan.reading = SettleReading(sourceName, state, rules);
  plan.references = ResolveReferences(sourceName, plan.programs, pending, plan.reading);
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
  return plan;
}

// What the references name, before any block is looked for. With
// --keep-referenced every named number stays where it is and stays free.
void NameBlocks(NumberingPlan& plan, const NumberingRules& rules) {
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

// The blocks carrying a named number, and what the first of them gets.
struct Carriers {
  std::size_t count = 0;
  std::size_t lines[2] = {0, 0};
  LineNumber after;
};
using CarrierMap = std::map<std::string, Carriers, std::less<>>;

void Add(Carriers& carriers, std::size_t index, const LineNumber& after) {
  if (carriers.count < 2) carriers.lines[carriers.count] = index;
  if (carriers.count == 0) carriers.after = after;
  ++carriers.count;
}

// One walk through the lines under the plan so far.
struct Round {
  std::vector<CarrierMap> carriers;  // per program, of its named numbers
  std::vector<std::uint64_t> takers;
  bool more = false;               // numbers to avoid were found
  std::exception_ptr walkFailure;  // told once the references are checked
};

// A line that keeps its number while numbers move: no new block may take it.
// Lines the walk reaches at 0 or below are found here, hence the rounds.
void NoteKept(NumberingPlan& plan, const NumberingRules& rules, const NcLine& line,
              std::string_view key, const LineNumber& got, Round& round) {
  if (got.action != Action::kCopy || !rules.movesBlockNumbers()) return;
  if (const std::optional<double> number = KeyNumber(key)) {
    if (plan.avoid[line.program].insert(*number).second) round.more = true;
  }
}

Round WalkLines(InputFile& input, const std::string& sourceName, const NumberingRules& rules,
                NumberingPlan& plan) {
  Round round;
  round.carriers.resize(plan.programs.size());
  round.takers.assign(plan.programs.size(), 0);
  LineNumbers numbers(plan, sourceName, rules);
  ScanLines(input, sourceName, rules,
            [&](const LineFacts& facts, std::string_view, std::string_view, std::size_t index) {
              const NcLine& line = facts.line;
              const std::string_view key = facts.key;
              LineNumber got;
              if (!round.walkFailure) {
                try {
                  got = numbers.next(line, key, index);
                } catch (const FileError&) {
                  round.walkFailure = std::current_exception();
                }
              }
              if (numbers.takes(line, key, index)) ++round.takers[line.program];
              NoteKept(plan, rules, line, key, got, round);
              if (!key.empty() && plan.named[line.program].count(key)) {
                Add(round.carriers[line.program][std::string(key)], index, got);
              }
            });
  return round;
}

}  // namespace

namespace {

// Refuses, in the order the references stand, every one that cannot be
// followed; returns those that will be.
std::vector<const BlockReference*> ClassifyReferences(const NumberingPlan& plan,
                                                      const std::string& sourceName,
                                                      const NumberingRules& rules,
                                                      const std::vector<CarrierMap>& carriers) {
  std::vector<const BlockReference*> followed;
  // While old numbers stay in the text nothing moves and nothing needs following.
  if (!rules.movesBlockNumbers()) return followed;
  for (const BlockReference& ref : plan.references) {
    const std::string where = LineName(ref.line) + " (" + ref.words + ")";
    if (rules.keepReferenced) continue;
    switch (ref.kind) {
      case Kind::kComputed:
        Refuse(sourceName,
               where + " jumps to a block number computed while the program runs" + kKeepHint);
      case Kind::kUnclear:
        Refuse(sourceName, where +
                               " names its block by no plain number (a sign, no number, or "
                               "digits split by a blank or comment)" +
                               kKeepHint);
      case Kind::kCaller:
        Refuse(sourceName, where + " names block N" + ref.key +
                               " of the program that called this one, which cannot be "
                               "followed from here" +
                               kKeepHint);
      case Kind::kLocal:
      case Kind::kProgram: {
        const auto found = carriers[ref.program].find(ref.key);
        const std::string refers = LineName(ref.line) + " refers to block N" + ref.key;
        if (found == carriers[ref.program].end()) {
          Refuse(sourceName, refers + ", which no line carries");
        }
        if (found->second.count > 1) {
          Refuse(sourceName, refers + ", which " +
                                 LinesName(found->second.lines[0], found->second.lines[1]) +
                                 " both carry");
        }
        followed.push_back(&ref);
        break;
      }
    }
  }
  return followed;
}

// Walks the reads until the numbers to avoid settle; returns the carriers
// of the named numbers as the last walk left them.
std::vector<CarrierMap> WalkUntilSettled(InputFile& input, const std::string& sourceName,
                                         const NumberingRules& rules, NumberingPlan& plan,
                                         std::vector<const BlockReference*>& followed) {
  for (int round = 0;; ++round) {
    if (round > 0) input.rewind();
    Round walked = WalkLines(input, sourceName, rules, plan);
    if (round == 0) followed = ClassifyReferences(plan, sourceName, rules, walked.carriers);
    if (walked.walkFailure) std::rethrow_exception(walked.walkFailure);
    plan.takers = std::move(walked.takers);
    if (!walked.more) return std::move(walked.carriers);
    if (round == 9) Refuse(sourceName, "the numbers to avoid do not settle; try another start");
  }
}

// How often the walk gives out each of `watched` per program: the walk again,
// without the lines, since only the count of lines taking a number matters.
std::vector<std::unordered_map<double, std::size_t>> CountNumbers(
    const NumberingPlan& plan, const std::string& sourceName, const NumberingRules& rules,
    const std::vector<NumberSet>& watched) {
  std::vector<std::unordered_map<double, std::size_t>> counts(plan.programs.size());
  NumberWalk walk(sourceName, rules, plan.start, plan.increment, plan.avoid, plan.avoidEverywhere);
  for (std::size_t program = 0; program < plan.programs.size(); ++program) {
    for (std::uint64_t line = 0; line < plan.takers[program]; ++line) {
      const std::optional<double> number = walk.next(program, 0);
      if (number && watched[program].count(*number)) ++counts[program][*number];
    }
  }
  return counts;
}

// The lines of `program` carrying `number` after the run: a read to name
// them when landing fails.
std::vector<std::size_t> FindCarriersAfter(InputFile& input, const std::string& sourceName,
                                           const NumberingRules& rules, const NumberingPlan& plan,
                                           std::size_t program, double number) {
  std::vector<std::size_t> lines;
  input.rewind();
  LineNumbers numbers(plan, sourceName, rules);
  ScanLines(input, sourceName, rules,
            [&](const LineFacts& facts, std::string_view, std::string_view, std::size_t index) {
              const NcLine& line = facts.line;
              const std::string_view key = facts.key;
              const LineNumber got = numbers.next(line, key, index);
              const std::optional<double> kept = KeyNumber(key);
              const bool carries = got.action == Action::kNumber ? got.number == number
                                   : got.action == Action::kCopy ? kept && *kept == number
                                                                 : false;
              if (carries && line.program == program) lines.push_back(index);
            });
  return lines;
}

}  // namespace

namespace {

// The numbers the check must count: where each followed jump lands, and the
// numbers that must stay on their blocks.
std::vector<NumberSet> WatchedNumbers(const NumberingPlan& plan,
                                      const std::vector<CarrierMap>& carriers,
                                      const std::vector<const BlockReference*>& followed) {
  std::vector<NumberSet> watched(plan.programs.size());
  for (const BlockReference* ref : followed) {
    const LineNumber& after = carriers[ref->program].find(ref->key)->second.after;
    const std::optional<double> now =
        after.action == Action::kNumber ? std::optional(after.number) : KeyNumber(ref->key);
    if (now) watched[ref->program].insert(*now);
  }
  if (!plan.keepNamed) return watched;
  for (std::size_t program = 0; program < plan.programs.size(); ++program) {
    for (const std::string& key : plan.named[program]) {
      if (const std::optional<double> number = KeyNumber(key)) watched[program].insert(*number);
    }
  }
  return watched;
}

// Checks the result as a whole: each followed target is the one block that
// carries its new number, and each kept number stays with its blocks alone.
void VerifyLanding(InputFile& input, const std::string& sourceName, const NumberingRules& rules,
                   NumberingPlan& plan, const std::vector<CarrierMap>& carriers,
                   const std::vector<const BlockReference*>& followed) {
  auto counts = CountNumbers(plan, sourceName, rules, WatchedNumbers(plan, carriers, followed));
  for (const BlockReference* ref : followed) {
    const std::size_t program = ref->program;
    const Carriers& target = carriers[program].find(ref->key)->second;
    const std::string refers = LineName(ref->line) + " refers to block N" + ref->key;
    if (target.after.action == Action::kRemoveNumber) {
      Refuse(sourceName, refers + " on " + LineName(target.lines[0]) +
                             ", whose number this run removes" + kKeepHint);
    }
    const bool moved = target.after.action == Action::kNumber;
    const std::optional<double> now =
        moved ? std::optional(target.after.number) : KeyNumber(ref->key);
    const std::string nowText = moved ? WholeNumberText(*now) : ref->key;
    // Blocks that keep their numbers carry only numbers new ones avoid.
    const bool keptCarry =
        moved && (plan.avoid[program].count(*now) > 0 || plan.avoidEverywhere.count(*now) > 0);
    const std::size_t carried = (now ? counts[program][*now] : 0) + (moved ? 0 : 1) + keptCarry;
    if (carried != 1) {
      const std::vector<std::size_t> lines =
          FindCarriersAfter(input, sourceName, rules, plan, program, now.value_or(-1));
      Refuse(sourceName, refers + ", which would become N" + nowText + ", a number " +
                             LinesName(lines.at(0), lines.at(1)) + " would both carry");
    }
    plan.renumbered[program][ref->key] = nowText;
  }
  if (!plan.keepNamed) return;
  for (std::size_t program = 0; program < plan.programs.size(); ++program) {
    for (const auto& [key, blocks] : carriers[program]) {
      const std::optional<double> number = KeyNumber(key);
      if (number && counts[program][*number] > 0) {
        Refuse(sourceName, "block N" + key + " on " + LineName(blocks.lines[0]) +
                               " must keep its number, and another block would take it too");
      }
      plan.renumbered[program][key] = key;
    }
  }
}

// Whether the walk gives every line a number, tried without reading.
bool WalkFits(const NumberingPlan& plan, const std::string& sourceName,
              const NumberingRules& rules) {
  try {
    CountNumbers(plan, sourceName, rules, std::vector<NumberSet>(plan.programs.size()));
    return true;
  } catch (const FileError&) {
    return false;
  }
}

}  // namespace

NumberingPlan PlanNumbering(InputFile& input, const std::string& sourceName,
                            const NumberingRules& rules, double start, double increment) {
  NumberingPlan plan = LearnProgram(input, sourceName, rules);
  plan.start = start;
  plan.increment = increment;
  const bool moves = rules.movesBlockNumbers();
  if (moves) NameBlocks(plan, rules);
  // Lines reached at 0 or below keep their numbers, which other blocks must
  // then avoid: only a walk through the lines finds them.
  const bool reachesZero = !(start >= 1 && increment > 0);
  const bool needsWalk = moves && (!plan.references.empty() || reachesZero);
  // A failing walk is walked again through the lines, to name the line.
  if (!needsWalk && WalkFits(plan, sourceName, rules)) return plan;
  input.rewind();
  std::vector<const BlockReference*> followed;
  const std::vector<CarrierMap> carriers =
      WalkUntilSettled(input, sourceName, rules, plan, followed);
  if (moves) VerifyLanding(input, sourceName, rules, plan, carriers, followed);
  return plan;
}

}  // namespace fnu
