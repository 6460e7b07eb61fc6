#pragma once

#include <sys/types.h>

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numbering/nc_check.h"

// The checker's own reading of an NC text, kept apart from the planner's
// (nc_program.h) on purpose: the two are written independently, so that a
// fault in one is caught by the other instead of being repeated.

namespace fnu::check {

// A text given line by line, without line ends, that can be read again from
// its start: from memory or from a seekable file, holding no more than a
// block and the longest line.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text), memory_(true) {}
  TextLines(int fd, std::string name) : name_(std::move(name)), fd_(fd) {}

  // Sets `line` to the next line, valid until the next call; false at the end.
  bool next(std::string_view& line);
  void rewind();
  const std::string& name() const { return name_; }

 private:
  bool fill();

  std::string_view text_;
  bool memory_ = false;
  std::string name_;
  int fd_ = -1;
  off_t offset_ = 0;    // of the file, where the next read starts
  std::string buffer_;  // file bytes not yet handed out start at begin_
  std::size_t begin_ = 0;
  bool atEnd_ = false;
};

// A block number at the head of a line: "N10", "N 0030".
struct NumberWord {
  std::size_t begin = 0;  // of the N
  std::size_t end = 0;    // after the digits
  std::string key;        // the digits without leading zeros
};

// The head of a line: byte order mark, blanks, skip mark and block numbers in
// whatever order a numbering put them, and where the block's text begins.
struct LineHead {
  bool byteOrderMark = false;
  std::string_view skipMark;  // "/" or "/3"; empty: none
  std::vector<NumberWord> numbers;
  bool numberBeforeSkip = false;
  std::size_t bodyBegin = 0;
};

void ReadHead(std::string_view line, bool firstLine, LineHead& head);

// How far a jump's block is from the line that names it.
enum class Scope : unsigned char {
  kLocal,      // a block of the same program: GOTO n, M97 Pn
  kReturn,     // M99 Pn: the same program when it ends with M30/M02, else the caller's
  kOfProgram,  // M98 Pp Hn: a block of program p when the file holds it
  kCycle,      // G70-G73 P/Q: a block on a lathe, a value on a mill
};

// A number that names a block, or may.
struct JumpWord {
  std::size_t begin = 0;  // the number's span within the line
  std::size_t end = 0;
  Scope scope = Scope::kLocal;
  bool plain = true;         // digits only; otherwise known only when the program runs
  std::string words;         // how the line names the block, without the number: "GOTO ", "M97 P"
  std::string programKey;    // kOfProgram: the program named by P; empty: this one
  bool programPlain = true;  // kOfProgram: P is plain digits
};

// What one block tells the checker.
struct BlockFacts {
  std::vector<JumpWord> jumps;
  std::optional<std::string> programNumber;  // an O line: its number without leading zeros
  bool endsProgram = false;                  // M30 or M02
  bool lathe = false;                        // evidence of the machine kind
  bool mill = false;
};

// Reads the block text of `line` from `bodyBegin` on. `facts` is the
// caller's, so that its vectors keep their room from line to line.
void ReadBlock(std::string_view line, std::size_t bodyBegin, BlockFacts& facts);

// The number of an O-number line, which starts a program ("O1234" or
// ":1234", comments after), without leading zeros.
std::optional<std::string> ProgramNumber(std::string_view line, std::size_t bodyBegin);

// The comparison of nc_check.h over two texts however they are read.
std::optional<CheckDifference> CompareLines(TextLines& original, TextLines& numbered,
                                            const CheckOptions& options);

// The self-check of nc_check.h over an original however it is read.
void WriteChecked(TextLines& original, const std::string& sourceName, const NumberingRules& rules,
                  OutputFile& out, const std::function<void(OutputFile&)>& produce);

// A block number as a key: its digits without leading zeros.
std::string KeyOf(std::string_view digits);

}  // namespace fnu::check
