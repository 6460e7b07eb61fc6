#include "numbering/number_walk.h"

#include <algorithm>
#include <cmath>

#include "numbering/block_number.h"
#include "numbering/refuse.h"

namespace fnu {

namespace {

std::string LineName(std::size_t index) { return "line " + std::to_string(index + 1); }

}  // namespace

std::optional<double> KeyNumber(std::string_view key) {
  // 2^53 has 16 digits; longer keys cannot be given out.
  if (key.empty() || key.size() > 16) return std::nullopt;
  double value = 0;
  for (const char digit : key) value = value * 10 + (digit - '0');
  if (!(value <= kLargestExactWhole)) return std::nullopt;
  return value;
}

NumberWalk::NumberWalk(const std::string& sourceName, const NumberingRules& rules, double start,
                       double increment, const std::vector<NumberSet>& avoid,
                       const NumberSet& avoidEverywhere)
    : sourceName_(sourceName),
      rules_(rules),
      start_(start),
      increment_(increment),
      avoid_(avoid),
      avoidEverywhere_(avoidEverywhere),
      value_(start),
      // A whole step from a whole start stays whole below 2^53.
      wholeSteps_(std::round(increment) == increment),
      largest_(rules.max ? std::min(*rules.max, kLargestExactWhole) : kLargestExactWhole) {}

double NumberWalk::nextSlowly(std::size_t index) {
  skipKept(index);
  const double value = value_;
  value_ = std::round(value_ + increment_);
  // At 0 or below, from the start or from stepping past kept numbers, the
  // line keeps what it has, as under the classic rules.
  return value;
}

void NumberWalk::skipKept(std::size_t index) {
  static const NumberSet kNone;
  const NumberSet& kept = program_ < avoid_.size() ? avoid_[program_] : kNone;
  const bool avoids = !(kept.empty() && avoidEverywhere_.empty());
  std::size_t skipped = 0;
  while (value_ > 0) {
    if (rules_.max && value_ > *rules_.max) {
      if (!rules_.wrap) {
        Refuse(sourceName_, {.line = index + 1,
                             .form = refusal_form::kPastLargest,
                             .parts = {std::to_string(index + 1), WholeNumberText(value_),
                                       WholeNumberText(*rules_.max)}});
      }
      value_ = start_;
    }
    if (!(value_ <= kLargestExactWhole)) {
      Refuse(sourceName_, {.line = index + 1,
                           .text = "the block number of " + LineName(index) + " is too large"});
    }
    if (!avoids || (!kept.count(value_) && !avoidEverywhere_.count(value_))) break;
    if (++skipped > kept.size() + avoidEverywhere_.size() + 1) {
      Refuse(sourceName_, {.line = index + 1,
                           .form = refusal_form::kNoFreeNumber,
                           .parts = {std::to_string(index + 1)}});
    }
    value_ = std::round(value_ + increment_);
  }
}

}  // namespace fnu
