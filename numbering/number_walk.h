#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "numbering/numbering_rules.h"

namespace fnu {

using NumberSet = std::unordered_set<double>;

// A block number as the number a new block could take; none past 2^53,
// where no number is ever given out.
std::optional<double> KeyNumber(std::string_view key);

// Gives out block numbers in file order, one per line that takes one: from
// the start by the increment, past the numbers other blocks keep, back to
// the start past the largest. Planning and writing walk alike, so the writer
// recomputes every line's number from a small plan instead of a list.
class NumberWalk {
 public:
  // `avoid`: per program, the numbers its new blocks must not take; with
  // `avoidEverywhere`, those of every program. Both outlive the walk.
  NumberWalk(const std::string& sourceName, const NumberingRules& rules, double start,
             double increment, const std::vector<NumberSet>& avoid,
             const NumberSet& avoidEverywhere);

  // The number of the next line that takes one, line `index` (for messages)
  // of `program`; 0 or below once the number has come there, where the line
  // keeps what it has. Throws FileError naming the line when no number can
  // be had.
  // Inline: it runs for nearly every line. A plain double, not an optional,
  // which the compiler passes through memory in a way that stalls.
  double next(std::size_t program, std::size_t index) {
    if (program != program_) {
      program_ = program;
      if (rules_.restartPerProgram) value_ = start_;
    }
    // Nearly always a plain step: nothing to skip, wrap or refuse.
    const bool avoids =
        !((program_ >= avoid_.size() || avoid_[program_].empty()) && avoidEverywhere_.empty());
    if (avoids || !(value_ > 0 && value_ <= largest_)) return nextSlowly(index);
    const double value = value_;
    value_ = wholeSteps_ ? value_ + increment_ : std::round(value_ + increment_);
    return value;
  }

 private:
  double nextSlowly(std::size_t index);
  void skipKept(std::size_t index);

  const std::string& sourceName_;
  const NumberingRules& rules_;
  const double start_;
  const double increment_;
  const std::vector<NumberSet>& avoid_;
  const NumberSet& avoidEverywhere_;
  double value_;
  std::size_t program_ = 0;
  const bool wholeSteps_;
  const double largest_;  // past it a number is refused or wraps
};

}  // namespace fnu
