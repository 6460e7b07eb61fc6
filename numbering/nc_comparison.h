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
  Reach scope = Reach::kLocal;
  ControlSet dialects = 0;  // under which it names a block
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
  // It names a block only under controls other than the one the user
  // chose; followed all the same, it must not have moved.
  bool unsure = false;
};

// One text's line as read: its head and its block.
struct ReadLine {
  std::string_view text;
  LineHead head;
  BlockFacts facts;

  void readHead(std::string_view line, bool first, HeadForm form) {
    text = line;
    check::ReadHead(line, first, form, head);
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
  // `limit`: how many differences to find before stopping.
  Comparison(TextLines& original, TextLines& numbered, const CheckOptions& options,
             const QuietLines* quiet = nullptr, std::size_t limit = 1)
      : original_(original),
        numbered_(numbered),
        options_(options),
        quiet_(quiet),
        limit_(std::max<std::size_t>(limit, 1)) {}

  // Each step looks further only while the steps before found less than
  // the limit; past a line added or dropped nothing lines up any more.
  void run() {
    firstRead();
    if (done()) return;
    settleUnnumbered();
    if (done()) return;
    chooseFollowed();
    if (done()) return;
    largest_ = largest();
    if (secondReadNeeded()) secondRead();
    checkLandings();
  }

  // The first difference: the first line whose words differ, else the first
  // jump that lands elsewhere.
  std::optional<CheckDifference> difference() const {
    if (differences_.empty()) return std::nullopt;
    return differences_.front();
  }
  // Every difference found, up to the limit, in line order.
  std::vector<CheckDifference> differences() const;
  ChangeReport report() const;
  std::vector<ProgramProblem> problems() const;

  // Problems of the head found on the first read, for the problem finder.
  std::vector<ProgramProblem> headProblems;

 private:
  void firstRead();
  HeadForm headForm(std::string_view original, std::size_t index);
  HeadForm lineForm_ = HeadForm::kNWords;  // of the line being compared
  void checkConversational(std::size_t index);
  void noteUnnumbered(std::size_t index, bool changed);
  void settleUnnumbered();
  void compareLine(std::size_t index);
  void compareBodies(std::size_t index);
  bool sameAroundJumps(std::size_t index, const std::vector<const JumpWord*>& originalJumps,
                       const std::vector<const JumpWord*>& numberedJumps);
  void differInWords(std::size_t index, std::size_t originalAt, std::size_t numberedAt,
                     std::size_t originalFrom, std::size_t numberedFrom);
  void noteJumps(std::size_t index, const std::vector<const JumpWord*>& a,
                 const std::vector<const JumpWord*>& b);
  void noteHeadProblems(std::size_t index);
  void chooseFollowed();
  double largest() const;
  ControlSet Considered() const;
  bool callsSubroutine(const PairedJump& jump) const;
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
    if (differences_.size() < limit_) {
      differences_.push_back({index + 1, std::move(word), std::move(was), std::move(is)});
    }
  }
  bool full() const { return differences_.size() >= limit_; }
  bool done() const { return full() || misaligned_; }
  void startProgram(const std::optional<std::string>& number) {
    if (number) programs_.push_back(*number);
    if (programs_.empty()) programs_.push_back({});
    if (ends_.size() != programs_.size()) ends_.resize(programs_.size());
  }

  TextLines& original_;
  TextLines& numbered_;
  const CheckOptions& options_;
  const QuietLines* quiet_;
  std::size_t limit_;
  ReadLine a_;
  ReadLine b_;
  std::vector<std::string> programs_;  // each program's number; "" before the first O line
  std::vector<bool> ends_;             // holds M30 or M02
  std::vector<PairedJump> jumps_;
  std::vector<bool> keepAll_;  // per program: a computed jump may name any of its blocks
  bool keepEveryProgram_ = false;
  bool lathe_ = false;
  bool mill_ = false;
  bool renumbered_ = false;  // some line's block numbers changed
  ControlSet evidence_ = 0;  // the controls the original shows signs of
  // A conversational Heidenhain program: blocks numbered 0, 1, 2 ... by a
  // leading integer, a line after one ending in "~" part of its block.
  bool conversational_ = false;
  bool seenText_ = false;               // a line that is not blank has come
  bool continues_ = false;              // the original's line before ended in "~"
  std::size_t nextBlock_ = 0;           // conversational: the number the next block must carry
  std::optional<bool> numberedBlocks_;  // conversational: whether the numbered text numbers them
  // Lines whose numbers changed though some control takes none there: the
  // difference, and the controls under which it is one.
  std::vector<std::pair<CheckDifference, ControlSet>> unnumbered_;
  std::vector<std::string> subroutines_;  // o-word subroutines the file defines: "100"
  bool inData_ = false;                   // between G10 and G11
  // The first data line whose parameter number the numbering changed, until
  // G11 confirms it was data.
  std::optional<CheckDifference> dataChange_;
  double largest_ = 0;  // the control's largest block number, once the dialect is known
  Carriers before_;
  Carriers after_;
  std::map<std::size_t, Landing> landings_;  // numbered lines that carry a named block
  // In the order found: the words of each line, then the jumps.
  std::vector<CheckDifference> differences_;
  bool misaligned_ = false;  // a line added or dropped
};

}  // namespace fnu::check
