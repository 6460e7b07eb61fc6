#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "numbering/block_number.h"

namespace fnu {

class LineReader;
class OutputFile;

// How lines are numbered. The defaults are the classic rules of the window:
// every line numbered, the number, one space and the line, CR LF after each.
struct NumberingRules {
  enum class LineEnds { kCrLf, kLf, kKeep };

  bool skipBlank = false;         // lines of blanks only take no number
  bool skipComments = false;      // nor lines holding only comments
  bool skipProgramLines = false;  // nor "%" and program-number lines (O1234, :1234)
  bool replace = false;           // an existing N word is removed, not kept behind
  bool afterSlash = false;        // on a block-delete line the number goes after "/"
  int width = 0;                  // numbers padded with zeros to this many digits
  std::optional<double> max;      // the largest number a line may take
  bool wrap = false;              // past max, start again at the starting number
  bool noSpace = false;           // no blank between the number and the block
  LineEnds lineEnds = LineEnds::kCrLf;
  bool updateReferences = false;  // GOTO n, M99/M97 Pn, G70-G73 P/Q follow renumbered blocks

  // What Fanuc-family controls expect.
  static NumberingRules Fanuc();
};

// Numbers lines one at a time under the rules. A skipped line is copied as it
// is and takes no number; a line while the block number is 0 or below is
// copied as it is and the number still advances, as in the classic rules.
class LineNumberer {
 public:
  // The texts are read as the window reads its number fields. Numbers too
  // large to be numbers are refused here, before any file is touched.
  LineNumberer(std::string sourceName, const std::string& startText,
               const std::string& incrementText, const NumberingRules& rules);

  // Writes the numbered line and a line end (the one it had, with kKeep).
  void write(std::string_view line, std::string_view lineEnd, OutputFile& out);
  // Writes every line that `lines` has left.
  void writeAll(LineReader& lines, OutputFile& out);

  // With updateReferences, a first pass over the same lines: assigns the
  // numbers that write() will, writes nothing, and notes which old number
  // becomes which new one and where each reference points.
  void learn(std::string_view line);
  // Checks that every reference found points to a block that exactly one
  // line carries, then starts again from the first line for write().
  void finishLearning();

 private:
  struct Split;
  struct Reference {
    std::size_t begin;
    std::size_t end;
    std::string key;
  };

  bool skips(std::string_view line) const;
  bool takesNumber();
  Split split(std::string_view line) const;
  std::string_view numberText();
  void writeBody(std::string_view body, OutputFile& out);
  std::vector<Reference> findReferences(std::string_view body) const;

  std::string sourceName_;
  NumberingRules rules_;
  double start_;
  double increment_;
  BlockNumber number_;
  const std::string_view lineEnd_;
  const bool keepLineEnds_;
  const bool skipsSome_;
  const bool classic_;  // number, one space and the line: nothing to look for
  std::uintmax_t lineNumber_ = 0;
  std::string padded_;

  struct Target {
    std::string text;
    std::uintmax_t line = 0;
    std::uintmax_t alsoLine = 0;  // a second line that carries the same number
  };
  std::unordered_map<std::string, Target> targets_;
  std::vector<std::pair<std::string, std::uintmax_t>> referencesSeen_;
};

}  // namespace fnu
