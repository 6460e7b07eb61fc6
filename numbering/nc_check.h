#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/line_file.h"
#include "numbering/numbering_rules.h"

// The proof of a run: whether one text is another with only its block
// numbers, and the numbers inside jumps, changed, every jump still naming the
// block it named before. It reads both texts by its own reader, never by the
// plan that produced the output, so that a fault in the planner shows here.

namespace fnu {

// What the comparison needs to know about the program's control.
struct CheckOptions {
  // G70-G73 P/Q name blocks on a lathe only; kDetect weighs the program's
  // own evidence, and P/Q whose number was rewritten are followed as jumps.
  NumberingRules::Machine machine = NumberingRules::Machine::kDetect;
  // The control whose jumps are followed; kAuto: those the program shows
  // signs of (nc_dialect.h), else those of Fanuc, Haas and Mitsubishi.
  Dialect dialect = Dialect::kAuto;
  // The largest block number the control takes, for the problem finder;
  // unset: the dialect's.
  std::optional<double> largest;
};

// A place where the numbered text is more than the original renumbered: a
// changed word, a number on a line that takes none, a jump that lands
// elsewhere, a line added or dropped. Where one difference is asked for,
// words are compared first: the first line whose words differ is the
// difference; only when every line's words agree is it the first jump that
// lands elsewhere.
struct CheckDifference {
  std::size_t line = 0;  // from 1, in both texts
  std::string word;      // the word that differs, as the original has it: "X10.5", "GOTO 30"
  std::string was;       // what it was: the word, or the block the jump named
  std::string is;        // what it is now
  // line 12, X10.5: was "X10.5", is "X10.6"
  std::string message() const;
};

// A jump whose number the run rewrote.
struct RewrittenJump {
  std::size_t begin = 0;  // the number's span in the numbered line, in bytes
  std::size_t end = 0;
  std::string words;           // how the line names its block, without the number: "GOTO ", "G71 P"
  std::string oldNumber;       // as written: "45"
  std::string newNumber;       // "8"
  std::string targetOld;       // the block number the target carried, without leading zeros: "45"
  std::string targetNew;       // and carries now: "8"
  std::size_t targetLine = 0;  // from 1
};

// A block that kept its number while others were renumbered, because a jump
// names it.
struct KeptNumber {
  std::size_t begin = 0;  // the N word's span in the numbered line
  std::size_t end = 0;
  std::string number;         // without leading zeros
  std::size_t namedFrom = 0;  // a line with a jump to it, from 1
};

// What changed on one line besides its own block number.
struct LineChanges {
  std::size_t line = 0;  // from 1
  std::vector<RewrittenJump> jumps;
  std::vector<KeptNumber> kept;
};

struct ChangeReport {
  // Set when the numbered text is not the original renumbered; the lists are
  // then empty.
  std::optional<CheckDifference> difference;
  std::vector<LineChanges> lines;  // in line order, only lines with something to show

  // True when the run changed nothing but block numbers: no jump rewritten,
  // no number kept for a jump.
  bool onlyBlockNumbers() const { return !difference && lines.empty(); }
};

// Compares two texts in memory and lists what changed.
ChangeReport CompareNumbered(std::string_view original, std::string_view numbered,
                             const CheckOptions& options = {});

// Compares two seekable open files, each read from its start at most twice,
// line by line; memory holds the jumps and the blocks they name, not the
// lines. Throws FileError naming `originalName` or `numberedName` when one
// cannot be read.
std::optional<CheckDifference> CheckNumberedFiles(int originalFd, const std::string& originalName,
                                                  int numberedFd, const std::string& numberedName,
                                                  const CheckOptions& options = {});

// Every difference of two texts, up to `limit`, in line order; none when the
// numbered text is the original renumbered. The files are read as above.
std::vector<CheckDifference> FindDifferences(std::string_view original, std::string_view numbered,
                                             const CheckOptions& options, std::size_t limit);
std::vector<CheckDifference> FindDifferences(int originalFd, const std::string& originalName,
                                             int numberedFd, const std::string& numberedName,
                                             const CheckOptions& options, std::size_t limit);

// The same for an original in a seekable open file, read as above, and a
// numbered text in memory: the window compares its preview with the file
// without holding the file's text beside it.
ChangeReport CompareNumbered(int originalFd, const std::string& originalName,
                             std::string_view numbered, const CheckOptions& options = {});
// The same with the original opened by name; only a regular file is read,
// and opening it never waits.
ChangeReport CompareNumberedWithFile(const std::string& originalName, std::string_view numbered,
                                     const CheckOptions& options = {});

// The change report of two seekable open files, read as above.
ChangeReport CompareNumberedFiles(int originalFd, const std::string& originalName, int numberedFd,
                                  const std::string& numberedName,
                                  const CheckOptions& options = {});

// The same for two files by name, as `ncnum --check` takes them; an input
// that cannot be read twice (a pipe) is first copied to an unnamed temporary
// file.
std::optional<CheckDifference> CheckNumberedFiles(const std::string& originalName,
                                                  const std::string& numberedName,
                                                  const CheckOptions& options = {});

// The named file open for reading from its start, as often as need be: the
// file itself when it is a regular file, otherwise (a pipe, a device) its
// bytes copied to an unnamed temporary file.
FileDescriptor OpenTwiceReadable(const std::string& name);

// A text the checker reads as often as it needs: up to `size` bytes from
// `at` on, 0 at the end. The self-check below reads it on threads of its own
// while the numbered text is planned and written, so it must share nothing
// with that work: an input file fits through InputFile::readAt, not through
// the read() the writing uses.
struct ByteSource {
  std::function<std::size_t(char*, std::size_t, std::uintmax_t)> readAt;
  std::string name;
};

namespace check {
class QuietLines;
}

// A head start for the self-check of a run: begun before the run plans, it
// reads the original on a thread of its own meanwhile and marks the lines
// that tell the comparison nothing, which then has less left to do once the
// numbered text comes.
class CheckHeadStart {
 public:
  CheckHeadStart(const ByteSource& original, Dialect dialect);
  ~CheckHeadStart();
  const check::QuietLines& quietLines() const { return *quiet_; }

 private:
  std::unique_ptr<check::QuietLines> quiet_;
};

// The self-check of every NC run: `produce` writes the numbered text into an
// unnamed temporary file, which is compared with the original, read again by
// the checker's own reader; only when the two agree is the text copied to
// `out`. A disagreement is a bug of the numbering: it throws FileError naming
// `sourceName`, the line and the difference, and `out` receives nothing.
// The original is a text in memory or one read by place (ByteSource).
// The comparison runs beside `produce`, reading the text as it is written.
void WriteChecked(std::string_view original, const std::string& sourceName,
                  const NumberingRules& rules, OutputFile& out,
                  const std::function<void(OutputFile&)>& produce);
void WriteChecked(const ByteSource& original, const std::string& sourceName,
                  const NumberingRules& rules, OutputFile& out,
                  const std::function<void(OutputFile&)>& produce,
                  const CheckHeadStart* headStart = nullptr);

// Something in a program a control would stumble over, found without
// changing a byte.
struct ProgramProblem {
  enum class Kind {
    kMissingTarget,     // a jump to a block no line carries
    kDoubledTarget,     // a jump to a block two lines carry
    kZeroNumber,        // N0
    kPastLargest,       // a block number above the control's largest
    kNumberBeforeSkip,  // "N10 /G01": the skip mark must come first
  };
  Kind kind = Kind::kMissingTarget;
  std::size_t line = 0;   // from 1
  std::size_t begin = 0;  // the span within the line, in bytes
  std::size_t end = 0;
  std::string message;  // short, for a tooltip: "No line carries block N30"
};

// Every problem of one text, in line order.
std::vector<ProgramProblem> FindProblems(std::string_view text, const CheckOptions& options = {});

}  // namespace fnu
