#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/nc_words.h"

namespace fnu {

// Lines of a text as the editor counts them: CR LF, LF and a lone CR each
// end one.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}
  // The next line without its end; false after the last.
  bool next(std::string_view& line);
  std::size_t index() const { return index_ - 1; }  // of the line `next` gave

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t index_ = 0;
  bool done_ = false;
};

// What the start of a text says about it, by the same evidence the NC rules
// weigh: whether it is a program at all, and whether lathe cycles in it name
// blocks.
struct NcTextFacts {
  bool program = false;
  bool lathe = false;
};
NcTextFacts ReadTextFacts(std::string_view text);

// The rules to read a text's words with, lathe forms on or off by its facts.
NcWordRules WordRulesFor(const NcTextFacts& facts);

// Something a control would refuse or read otherwise than the user meant.
struct NcProblem {
  enum class Kind : std::uint8_t { kNoTarget, kTwoTargets, kZero, kAboveLargest, kBeforeSkip };
  Kind kind;
  std::size_t line = 0;  // from 0
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::string key;                 // the block number concerned
  std::vector<std::size_t> lines;  // kTwoTargets: the lines carrying it
};

// Every problem of the text, in line order; at most `limit` of them.
std::vector<NcProblem> FindProblems(std::string_view text, const NcWordRules& rules,
                                    std::size_t limit = 100000);

// The jump a position of a line is on: its target's key, or nothing.
std::optional<std::string> JumpTargetAt(std::string_view line, std::uint32_t column,
                                        const NcWordRules& rules);

// The line (from 0) carrying block `key` in the program that holds line
// `from`; nothing when no line or two lines carry it.
std::optional<std::size_t> FindTargetLine(std::string_view text, std::size_t from,
                                          const std::string& key, const NcWordRules& rules);

}  // namespace fnu
