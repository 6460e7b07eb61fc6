// The walks through the lines that find where jumps land, and the checks of
// the result before anything is written.
#include <algorithm>
#include <cmath>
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

std::string LineName(std::size_t index) { return "line " + std::to_string(index + 1); }

std::string LinesName(std::size_t first, std::size_t second) {
  return "lines " + std::to_string(first + 1) + " and " + std::to_string(second + 1);
}

const std::string kKeepHint = "; --keep-referenced keeps the numbers such jumps name";

// A jump that cannot be followed unless the numbers jumps name stay.
RefusedProblem KeepProblem(std::size_t index, const char* form, std::vector<std::string> parts) {
  return {.line = index + 1,
          .form = form,
          .parts = std::move(parts),
          .remedy = Remedy::kKeepReferenced,
          .hint = kKeepHint};
}

// A jump to block N`key`, which `carriers` (from 0) carry: none, or more
// than one.
RefusedProblem TargetProblem(const BlockReference& ref, const std::vector<std::size_t>& carriers,
                             std::string text) {
  RefusedProblem problem{.kind = carriers.empty() ? RefusedProblem::Kind::kNoCarrier
                                                  : RefusedProblem::Kind::kManyCarriers,
                         .line = ref.line + 1,
                         .block = ref.key,
                         .text = std::move(text)};
  for (std::size_t i = 0; i < carriers.size() && i < kCarriersKept; ++i) {
    problem.carriers.push_back(carriers[i] + 1);
  }
  return problem;
}

void Add(Carriers& carriers, std::size_t index, const LineNumber& after) {
  if (carriers.count < kCarriersKept) carriers.lines.push_back(index);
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

// What stops `ref` from being followed, if anything.
std::optional<RefusedProblem> ReferenceProblem(const BlockReference& ref,
                                               const std::vector<CarrierMap>& carriers) {
  const std::string line = std::to_string(ref.line + 1);
  switch (ref.kind) {
    case Kind::kComputed:
      return KeepProblem(ref.line, refusal_form::kComputedJump, {line, ref.words});
    case Kind::kUnclear:
      return KeepProblem(ref.line, refusal_form::kUnclearJump, {line, ref.words});
    case Kind::kCaller:
      return KeepProblem(ref.line, refusal_form::kCallerBlock, {line, ref.words, ref.key});
    case Kind::kLocal:
    case Kind::kProgram:
      break;
  }
  const auto found = carriers[ref.program].find(ref.key);
  const std::string refers = LineName(ref.line) + " refers to block N" + ref.key;
  if (found == carriers[ref.program].end()) {
    return TargetProblem(ref, {}, refers + ", which no line carries");
  }
  const std::vector<std::size_t>& lines = found->second.lines;
  if (found->second.count > 1) {
    return TargetProblem(ref, lines,
                         refers + ", which " + LinesName(lines[0], lines[1]) + " both carry");
  }
  return std::nullopt;
}

// Refuses, naming each in the order the references stand, the ones that
// cannot be followed; returns those that will be.
std::vector<const BlockReference*> ClassifyReferences(const NumberingPlan& plan,
                                                      const std::string& sourceName,
                                                      const NumberingRules& rules,
                                                      const std::vector<CarrierMap>& carriers) {
  std::vector<const BlockReference*> followed;
  // While old numbers stay in the text nothing moves and nothing needs following.
  if (!rules.movesBlockNumbers() || rules.keepReferenced) return followed;
  std::vector<RefusedProblem> problems;
  std::size_t more = 0;
  for (const BlockReference& ref : plan.references) {
    std::optional<RefusedProblem> problem = ReferenceProblem(ref, carriers);
    if (!problem) {
      followed.push_back(&ref);
    } else if (problems.size() < kProblemsKept) {
      problems.push_back(std::move(*problem));
    } else {
      ++more;
    }
  }
  if (!problems.empty()) throw Refusal(sourceName, std::move(problems), more);
  return followed;
}

}  // namespace

// Walks the reads until the numbers to avoid settle; returns the carriers
// of the named numbers as the last walk left them.
std::vector<CarrierMap> AssignNumbers(InputFile& input, const std::string& sourceName,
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

namespace {

// How often the walk gives out each of `watched` per program: the walk again,
// without the lines, since only the count of lines taking a number matters.
std::vector<std::unordered_map<double, std::size_t>> CountNumbers(
    const NumberingPlan& plan, const std::string& sourceName, const NumberingRules& rules,
    const std::vector<NumberSet>& watched) {
  std::vector<std::unordered_map<double, std::size_t>> counts(plan.programs.size());
  NumberWalk walk(sourceName, rules, plan.start, plan.increment, plan.avoid, plan.avoidEverywhere);
  for (std::size_t program = 0; program < plan.programs.size(); ++program) {
    for (std::uint64_t line = 0; line < plan.takers[program]; ++line) {
      const double number = walk.next(program, 0);
      if (number > 0 && watched[program].count(number)) ++counts[program][number];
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

using NumberCounts = std::vector<std::unordered_map<double, std::size_t>>;

std::size_t CountOf(const NumberCounts& counts, std::size_t program, double number) {
  const auto found = counts[program].find(number);
  return found == counts[program].end() ? 0 : found->second;
}

// Stops the run: the number the jump's target would take, `nowText`, would
// be carried by another block too.
[[noreturn]] void RefuseSharedNumber(InputFile& input, const std::string& sourceName,
                                     const NumberingRules& rules, const NumberingPlan& plan,
                                     const BlockReference& ref, const std::string& refers,
                                     std::optional<double> now, const std::string& nowText) {
  const std::vector<std::size_t> lines =
      FindCarriersAfter(input, sourceName, rules, plan, ref.program, now.value_or(-1));
  RefusedProblem problem =
      TargetProblem(ref, lines,
                    refers + ", which would become N" + nowText + ", a number " +
                        LinesName(lines.at(0), lines.at(1)) + " would both carry");
  problem.kind = RefusedProblem::Kind::kNewNumberShared;
  problem.becomes = nowText;
  Refuse(sourceName, std::move(problem));
}

// Checks that the target of the followed jump `ref` is the one block that
// carries its number after the run; returns that number's text.
std::string VerifyOneCarrier(InputFile& input, const std::string& sourceName,
                             const NumberingRules& rules, const NumberingPlan& plan,
                             const Carriers& target, const BlockReference& ref,
                             const NumberCounts& counts) {
  const std::size_t program = ref.program;
  const std::string refers = LineName(ref.line) + " refers to block N" + ref.key;
  if (target.after.action == Action::kRemoveNumber) {
    Refuse(sourceName, KeepProblem(ref.line, refusal_form::kRemovedTarget,
                                   {std::to_string(ref.line + 1), ref.key,
                                    std::to_string(target.lines[0] + 1)}));
  }
  const bool moved = target.after.action == Action::kNumber;
  const std::optional<double> now = moved ? std::optional(target.after.number) : KeyNumber(ref.key);
  const std::string nowText = moved ? WholeNumberText(*now) : ref.key;
  // Blocks that keep their numbers carry only numbers new ones avoid.
  const bool keptCarry =
      moved && (plan.avoid[program].count(*now) > 0 || plan.avoidEverywhere.count(*now) > 0);
  const std::size_t carried =
      (now ? CountOf(counts, program, *now) : 0) + (moved ? 0 : 1) + keptCarry;
  if (carried != 1) RefuseSharedNumber(input, sourceName, rules, plan, ref, refers, now, nowText);
  return nowText;
}

// Checks that each number that must stay on its blocks is taken by no other.
void VerifyKeptNumbers(const std::string& sourceName, NumberingPlan& plan,
                       const std::vector<CarrierMap>& carriers, const NumberCounts& counts) {
  for (std::size_t program = 0; program < plan.programs.size(); ++program) {
    for (const auto& [key, blocks] : carriers[program]) {
      const std::optional<double> number = KeyNumber(key);
      if (number && CountOf(counts, program, *number) > 0) {
        Refuse(sourceName, {.line = blocks.lines[0] + 1,
                            .text = "block N" + key + " on " + LineName(blocks.lines[0]) +
                                    " must keep its number, and another block would take it too"});
      }
      plan.renumbered[program][key] = key;
    }
  }
}

}  // namespace

// Checks the result as a whole: each followed target is the one block that
// carries its new number, and each kept number stays with its blocks alone.
void VerifyLanding(InputFile& input, const std::string& sourceName, const NumberingRules& rules,
                   NumberingPlan& plan, const std::vector<CarrierMap>& carriers,
                   const std::vector<const BlockReference*>& followed) {
  const NumberCounts counts =
      CountNumbers(plan, sourceName, rules, WatchedNumbers(plan, carriers, followed));
  for (const BlockReference* ref : followed) {
    const Carriers& target = carriers[ref->program].find(ref->key)->second;
    plan.renumbered[ref->program][ref->key] =
        VerifyOneCarrier(input, sourceName, rules, plan, target, *ref, counts);
  }
  if (plan.keepNamed) VerifyKeptNumbers(sourceName, plan, carriers, counts);
}

namespace {

// Whether a walk that only rises by whole steps, skipping nothing, stays
// within the largest number: told by its longest run of numbers alone.
bool RisesWithin(const NumberingPlan& plan, const NumberingRules& rules) {
  const bool skips = plan.keepNamed || !plan.avoidEverywhere.empty() ||
                     std::any_of(plan.avoid.begin(), plan.avoid.end(),
                                 [](const NumberSet& numbers) { return !numbers.empty(); });
  if (skips || !(plan.start >= 1 && plan.increment >= 1) ||
      std::round(plan.increment) != plan.increment) {
    return false;
  }
  std::uint64_t longest = 0;
  for (const std::uint64_t takers : plan.takers) {
    longest = rules.restartPerProgram ? std::max(longest, takers) : longest + takers;
  }
  const double limit = rules.max ? std::min(*rules.max, kLargestExactWhole) : kLargestExactWhole;
  if (rules.wrap && rules.max && *rules.max <= kLargestExactWhole) return true;
  return longest == 0 || plan.start + static_cast<double>(longest - 1) * plan.increment <= limit;
}

}  // namespace

bool WalkFits(const NumberingPlan& plan, const std::string& sourceName,
              const NumberingRules& rules) {
  if (RisesWithin(plan, rules)) return true;
  try {
    CountNumbers(plan, sourceName, rules, std::vector<NumberSet>(plan.programs.size()));
    return true;
  } catch (const FileError&) {
    return false;
  }
}

}  // namespace fnu
