#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "numbering/block_number.h"
#include "numbering/numbering_rules.h"

namespace fnu {

class LineReader;
class OutputFile;

// The classic rules, one line at a time: "N", the number, one space and the
// line, whatever the line holds. While the block number is 0 or below a line
// is copied as it is and the number still advances. Every other rule lives in
// cnc_numbering.h, so that this loop stays short enough to run at disk speed.
class LineNumberer {
 public:
  // The texts are read as the window reads its number fields. Numbers too
  // large to be counted exactly are refused here, before any file is touched.
  // Of the rules only the line ends count; any other rule is a logic error.
  LineNumberer(std::string sourceName, const std::string& startText,
               const std::string& incrementText, const NumberingRules& rules = {});

  // Writes every line that `lines` has left, calling `check` (when given)
  // every few thousand lines; what `check` throws ends the run.
  void writeAll(LineReader& lines, OutputFile& out, const std::function<void()>& check = {});

 private:
  void writeSlow(std::string_view line, std::string_view lineEnd, OutputFile& out);

  std::string sourceName_;
  double increment_;
  BlockNumber number_;
  const bool crLf_;
  const bool keepLineEnds_;
  std::uintmax_t lineNumber_ = 0;
};

// The numbers as the window reads them; refuses numbers the block number
// cannot count exactly.
double StartValue(const std::string& sourceName, const std::string& startText);
double IncrementValue(const std::string& sourceName, const std::string& incrementText);

}  // namespace fnu
