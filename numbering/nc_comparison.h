#pragma once

// The comparison behind nc_check.h, shared by its parts: the reading and
// comparing (nc_check.cpp) and what is made of it (nc_check_report.cpp).

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "numbering/nc_check.h"
#include "numbering/nc_check_reader.h"

namespace fnu::check {

// The program of a jump whose block may be in any program: M99 Pn in a
// subprogram names a block of whichever program called it.
inline constexpr std::uint32_t kEveryProgram = static_cast<std::uint32_t>(-1);

// A plain jump of the original and the same jump in the numbered text.
struct PairedJump {
  std::size_t line = 0;  // from 0
  std::uint32_t program = 0;
  JumpKind scope = JumpKind::kLocal;
  std::uint16_t dialects = 0;  // in which it names a block
  std::uint8_t systems = 0;
  bool plain = true;
  std::string words;
  std::string oldText;  // the numbers as written
  std::string newText;
  std::size_t newBegin = 0;  // in the numbered line
  std::size_t newEnd = 0;
  std::string programKey;
  bool programPlain = true;
  // Where the jump is followed: a program, every program, or nowhere.
  std::optional<std::uint32_t> follow;
};

// One text's line as read: its head and its block.
struct ReadLine {
  std::string_view text;
  LineHead head;
  BlockFacts facts;

  void readHead(std::string_view line, bool first, bool leadingNumber) {
    text = line;
    check::ReadHead(line, first, leadingNumber, head);
  }
  void readBlock() { check::ReadBlock(text, head.bodyBegin, facts); }
  std::vector<const JumpWord*> plainJumps() const {
    std::vector<const JumpWord*> jumps;
    for (const JumpWord& jump : facts.jumps) {
      if (jump.plain) jumps.push_back(&jump);
    }
    std::sort(jumps.begin(), jumps.end(),
              [](const JumpWord* x, const JumpWord* y) { return x->begin < y->begin; });
    return jumps;
  }
};

// Lines carrying each block number asked for, per program.
using Carriers = std::map<std::uint32_t, std::unordered_map<std::string, std::vector<std::size_t>>>;

const std::vector<std::size_t>* Find(const Carriers& carriers, std::uint32_t program,
                                     const std::string& key);
// "line 4", "lines 4 and 9", "no line".
std::string LinesText(const std::vector<std::size_t>* lines);
// A word quoted for a message, or "the end of the line".
std::string Shown(const std::string& word);
// "N10 N20": the numbers a head carries.
std::string NumbersOf(const LineHead& head);
bool SameNumbers(const LineHead& a, const LineHead& b);
// "Fanuc, Haas": the titles of the dialects.
std::string DialectTitles(std::uint16_t dialects);

// The block on a numbered line that a jump lands on.
struct Landing {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool renumbered = false;
};

// Reads an original and its numbered text side by side, twice: first each
// line pair's words and jumps, then the lines carrying the blocks the jumps
// name. `numbered` may be the original itself, for the problem finder.
class Comparison {
 public:
  // `quiet`, when there is one, tells lines of the original that tell
  // nothing, found ahead.
  Comparison(TextLines& original, TextLines& numbered, const CheckOptions& options,
             const QuietLines* quiet = nullptr)
      : original_(original), numbered_(numbered), options_(options), quiet_(quiet) {}

  void run() {
    firstRead();
    if (difference_) return;
    chooseFollowed();
    if (difference_) return;
    largest_ = largest();
    if (secondReadNeeded()) secondRead();
    checkLandings();
  }

  const std::optional<CheckDifference>& difference() const { return difference_; }
  ChangeReport report() const;
  std::vector<ProgramProblem> problems() const;

  // Problems of the head found on the first read, for the problem finder.
  std::vector<ProgramProblem> headProblems;

 private:
  void firstRead();
  void compareLine(std::size_t index);
  void compareBodies(std::size_t index);
  void noteJumps(std::size_t index, const std::vector<const JumpWord*>& a,
                 const std::vector<const JumpWord*>& b);
  void noteHeadProblems(std::size_t index);
  void chooseFollowed();
  double largest() const;
  std::uint16_t Considered() const;
  void checkData(std::size_t index, bool changed);
  void chooseFor(PairedJump& jump);
  void keepAllFor(const PairedJump& jump);
  // Whether a block is asked for or kept: most long programs have no jump.
  bool secondReadNeeded() const {
    return &original_ == &numbered_ || !before_.empty() || keepEveryProgram_ ||
           std::find(keepAll_.begin(), keepAll_.end(), true) != keepAll_.end();
  }
  void secondRead();
  void checkKeptAll(std::size_t index, std::uint32_t program);
  void checkLandings();
  void differ(std::size_t index, std::string word, std::string was, std::string is) {
    if (!difference_ || difference_->line > index + 1) {
      difference_ = CheckDifference{index + 1, std::move(word), std::move(was), std::move(is)};
    }
  }
  void startProgram(const std::optional<std::string>& number) {
    if (number) programs_.push_back(*number);
    if (programs_.empty()) programs_.push_back({});
    if (ends_.size() != programs_.size()) ends_.resize(programs_.size());
  }

  TextLines& original_;
  TextLines& numbered_;
  const CheckOptions& options_;
  const QuietLines* quiet_;
  ReadLine a_;
  ReadLine b_;
  std::vector<std::string> programs_;  // each program's number; "" before the first O line
  std::vector<bool> ends_;             // holds M30 or M02
  std::vector<PairedJump> jumps_;
  std::vector<bool> keepAll_;  // per program: a computed jump may name any of its blocks
  bool keepEveryProgram_ = false;
  bool lathe_ = false;
  bool mill_ = false;
  bool renumbered_ = false;     // some line's block numbers changed
  std::uint16_t evidence_ = 0;  // DialectBit of each dialect the original shows signs of
  bool leadingNumber_ = false;  // a conversational Heidenhain program
  bool inData_ = false;         // between G10 and G11
  // The first data line whose parameter number the numbering changed, until
  // G11 confirms it was data.
  std::optional<CheckDifference> dataChange_;
  double largest_ = 0;  // the control's largest block number, once the dialect is known
  Carriers before_;
  Carriers after_;
  std::map<std::size_t, Landing> landings_;  // numbered lines that carry a named block
  std::optional<CheckDifference> difference_;
};

}  // namespace fnu::check
