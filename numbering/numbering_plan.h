#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/line_file.h"
#include "numbering/nc_program.h"
#include "numbering/number_walk.h"
#include "numbering/numbering_rules.h"

namespace fnu {

using KeySet = std::set<std::string, std::less<>>;

// What a run does, worked out before a byte is written so that a run that
// cannot keep every jump on its block writes nothing. It holds no record per
// line: the numbers every line takes follow from it by walking the lines in
// order (LineNumbers), as planning did.
struct NumberingPlan {
  double start = 1;
  double increment = 1;
  SettledReading reading;  // the dialect, machine and lathe system of the text
  std::vector<NcProgram> programs;
  // Every reference, in line order.
  std::vector<BlockReference> references;
  // Per program: the block numbers its references name; with keepNamed the
  // blocks carrying them keep their numbers.
  std::vector<KeySet> named;
  bool keepNamed = false;
  std::vector<char> keepAll;  // every numbered block of the program keeps its number
  KeySet keptEverywhere;      // numbers that blocks of every program keep
  // Per program, the numbers new blocks must not take, and those of all.
  std::vector<NumberSet> avoid;
  NumberSet avoidEverywhere;
  // Per program, the lines that take a number, counted by the last read.
  std::vector<std::uint64_t> takers;
  // Per program: each block number a reference names and the number its
  // block carries after the run.
  std::vector<std::map<std::string, std::string, std::less<>>> renumbered;
};

// What one line gets.
struct LineNumber {
  enum class Action : std::uint8_t { kCopy, kNumber, kRemoveNumber };
  Action action = Action::kCopy;
  double number = 0;  // kNumber: the new number
};

// The lines' numbers under a plan, line after line in file order.
class LineNumbers {
 public:
  LineNumbers(const NumberingPlan& plan, const std::string& sourceName,
              const NumberingRules& rules);
  // Inline: it runs for every line. Under the usual rules, every block
  // numbered or every number removed, no number kept, the line alone tells.
  LineNumber next(const NcLine& line, std::string_view key, std::size_t index) {
    if (plan_.keepNamed || !(everyBlock_ || removesAll_)) return nextByRules(line, key, index);
    if (removesAll_) {
      return key.empty() ? LineNumber{} : LineNumber{LineNumber::Action::kRemoveNumber, 0};
    }
    if (line.skipped || line.named) return {};
    const double number = walk_.next(line.program, index);
    return number > 0 ? LineNumber{LineNumber::Action::kNumber, number} : LineNumber{};
  }
  // Whether the line takes a new number, unless the number has run out.
  bool takes(const NcLine& line, std::string_view key, std::size_t index) const;

 private:
  LineNumber nextByRules(const NcLine& line, std::string_view key, std::size_t index);

  const NumberingPlan& plan_;
  const NumberingRules& rules_;
  NumberWalk walk_;
  // The rules number every block, or remove every number, on all lines.
  const bool everyBlock_;
  const bool removesAll_;
};

// Reads `input` from where it stands to its end, each line by ScanLine from
// a fresh reading state, and calls `step(facts, text, lineEnd, index)`.
// Returns the state after the last line. A template: it runs for every line.
template <typename Step>
ReadingState ScanLines(InputFile& input, const std::string& sourceName, const NumberingRules& rules,
                       Step&& step) {
  // Each line is read whole, so the read of the next block hides behind it.
  LineReader reader(input, kDefaultBlockSize, LineReader::ReadAhead::kYes);
  ReadingState state;
  LineFacts facts;
  std::string_view text;
  for (std::size_t index = 0; reader.next(text); ++index) {
    ScanLine(sourceName, text, rules, state, facts);
    facts.line.endSize = static_cast<std::uint8_t>(reader.lineEnd().size());
    step(static_cast<const LineFacts&>(facts), text, reader.lineEnd(), index);
  }
  return state;
}

// Plans the run: the first read of `input` learns its programs and
// references; when a reference must be followed, further reads find the
// blocks and walk the numbers. Throws FileError naming `sourceName`, the
// line and the reason when a jump could not be kept on its block. Leaves
// `input` read to its end.
NumberingPlan PlanNumbering(InputFile& input, const std::string& sourceName,
                            const NumberingRules& rules, double start, double increment);

}  // namespace fnu
