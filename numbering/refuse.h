#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_error.h"

namespace fnu {

// What the user can change so that a refused run goes through.
enum class Remedy : std::uint8_t {
  kNone,
  kKeepReferenced,  // let the blocks jumps name keep their numbers
  kLatheOrMill,     // say which machine the program is for
  kDialect,         // say which control: one of RefusedProblem::dialects
  kReplace,         // replace old block numbers instead of keeping them behind
};

// One thing that stops a run, in parts, so that a front end can say it in
// its own words; `text` and `hint` are the command line's.
struct RefusedProblem {
  enum class Kind : std::uint8_t {
    kOther,            // only `text` says it
    kNoCarrier,        // the jump on `line` names block N`block`, which no line carries
    kManyCarriers,     // ... which the lines in `carriers` all carry
    kNewNumberShared,  // ... which becomes N`becomes`, as do the lines in `carriers`
  };
  Kind kind = Kind::kOther;
  std::size_t line = 0;                 // the line at fault, from 1; 0: the file as a whole
  std::string block{};                  // the block number a jump names, without its N
  std::string becomes{};                // kNewNumberShared: its new number
  std::vector<std::size_t> carriers{};  // from 1, up to kCarriersKept of them
  std::string text{};                   // the problem, without what to do about it
  // The problem as a pattern of refusal_form and its parts (%1 is parts[0]),
  // for a front end that says it in another language; `text` is then made
  // from them.
  const char* form = nullptr;
  std::vector<std::string> parts{};
  Remedy remedy = Remedy::kNone;
  std::vector<std::string> dialects{};  // kDialect: the --dialect values to choose from
  std::string hint{};                   // what to do, as the command line says it: "; say --mill"
};

// The patterns of the refusals that name what the program holds. The words
// are the command line's; a front end translates the pattern and puts the
// parts (line numbers, the program's own words, controls' names) back in.
namespace refusal_form {
inline constexpr const char* kComputedJump =
    "line %1 (%2) jumps to a block number computed while the program runs";
inline constexpr const char* kUnclearJump =
    "line %1 (%2) names its block by no plain number (a sign, no number, or digits split by a "
    "blank or comment)";
inline constexpr const char* kCallerBlock =
    "line %1 (%2) names block N%3 of the program that called this one, which cannot be followed "
    "from here";
inline constexpr const char* kRemovedTarget =
    "line %1 refers to block N%2 on line %3, whose number this run removes";
inline constexpr const char* kBothDialects =
    "the program shows signs of both %1 and %2, which read its jumps differently";
inline constexpr const char* kForeignStatement =
    "line %1 holds a statement in parentheses as %2 writes them, which %3 reads as a comment";
inline constexpr const char* kMachineUnclear =
    "line %1: cannot tell whether the P and Q of this cycle name blocks (a lathe's G70-G73) or "
    "not (a mill's)";
inline constexpr const char* kUnfollowedJump =
    "line %1 (%2) names a block under %3, whose jumps this program does not follow";
inline constexpr const char* kForeignJump =
    "line %1 (%2) names a block under %3, not under %4, so where it jumps cannot be told";
inline constexpr const char* kAlreadyNumbered =
    "line %1 already has a block number and %2 reads one number per block";
inline constexpr const char* kPastLargest =
    "line %1 would take block number %2, past the largest, %3";
inline constexpr const char* kNoFreeNumber =
    "line %1 finds no block number that no kept block carries and no jump names";
inline constexpr const char* kStartPastLargest = "the starting number %1 is past the largest, %2";
inline constexpr const char* kWrapNeedsStart = "wrapping needs a starting number of 1 or more";

inline constexpr const char* kAll[] = {
    kComputedJump,     kUnclearJump,    kCallerBlock,      kRemovedTarget,  kBothDialects,
    kForeignStatement, kMachineUnclear, kUnfollowedJump,   kForeignJump,    kAlreadyNumbered,
    kPastLargest,      kNoFreeNumber,   kStartPastLargest, kWrapNeedsStart,
};
}  // namespace refusal_form

// `form` with %1 ... %9 replaced by `parts`, in one pass.
std::string FilledForm(std::string_view form, const std::vector<std::string>& parts);

// How many lines carrying one number a refusal names, and how many problems
// it lists; past these it counts them only.
inline constexpr std::size_t kCarriersKept = 20;
inline constexpr std::size_t kProblemsKept = 100;

// A run stopped because it cannot keep the program's meaning: nothing is
// written. Its message, the command line's, names the file and the first
// problem; problems() holds each of them, up to kProblemsKept.
class Refusal : public FileError {
 public:
  Refusal(const std::string& sourceName, std::vector<RefusedProblem> problems,
          std::size_t more = 0);

  const std::vector<RefusedProblem>& problems() const noexcept { return problems_; }
  // The problems found beyond those kept.
  std::size_t more() const noexcept { return more_; }

 private:
  std::vector<RefusedProblem> problems_;
  std::size_t more_;
};

[[noreturn]] void Refuse(const std::string& sourceName, RefusedProblem problem);

// A refusal told by its words alone.
[[noreturn]] inline void Refuse(const std::string& sourceName, const std::string& reason) {
  Refuse(sourceName, RefusedProblem{.text = reason});
}

// A refusal told by a pattern of refusal_form and its parts.
[[noreturn]] inline void Refuse(const std::string& sourceName, const char* form,
                                std::vector<std::string> parts) {
  Refuse(sourceName, RefusedProblem{.form = form, .parts = std::move(parts)});
}

}  // namespace fnu
