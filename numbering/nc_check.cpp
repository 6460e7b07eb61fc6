#include "numbering/nc_check.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "numbering/nc_check_reader.h"

namespace fnu {

namespace {

using check::BlockFacts;
using check::JumpWord;
using check::LineHead;
using check::Scope;
using check::TextLines;

constexpr std::uint32_t kEveryProgram = static_cast<std::uint32_t>(-1);

// A plain jump of the original and the same jump in the numbered text.
struct PairedJump {
  std::size_t line = 0;  // from 0
  std::uint32_t program = 0;
  Scope scope = Scope::kLocal;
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

  void read(std::string_view line, bool first) {
    text = line;
    check::ReadHead(line, first, head);
    check::ReadBlock(line, head.bodyBegin, facts);
  }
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

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsValueByte(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '#' || c == '-' || c == '+';
}

bool IsWordByte(char c) { return IsLetter(c) || IsValueByte(c); }

// The word around `at`, for a message: its letters and its value, "X10.5";
// a few bytes when `at` is in no word; empty at the end of the line.
std::string WordAt(std::string_view s, std::size_t at) {
  while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
  if (at >= s.size()) return {};
  if (!IsLetter(s[at]) && !IsValueByte(s[at])) return std::string(s.substr(at, 12));
  std::size_t begin = at;
  if (!IsLetter(s[at])) {
    while (begin > 0 && IsValueByte(s[begin - 1])) --begin;
  }
  while (begin > 0 && IsLetter(s[begin - 1])) --begin;
  std::size_t end = begin;
  while (end < s.size() && IsLetter(s[end])) ++end;
  while (end < s.size() && IsValueByte(s[end])) ++end;
  return std::string(s.substr(begin, end - begin));
}

std::string Shown(const std::string& word) {
  return word.empty() ? "the end of the line" : "\"" + word + "\"";
}

std::string NumbersOf(const LineHead& head) {
  std::string keys;
  for (const check::NumberWord& number : head.numbers) keys += "N" + number.key + " ";
  return keys;
}

bool SameNumbers(const LineHead& a, const LineHead& b) {
  return a.numbers.size() == b.numbers.size() &&
         std::equal(a.numbers.begin(), a.numbers.end(), b.numbers.begin(),
                    [](const auto& x, const auto& y) { return x.key == y.key; });
}

// Lines carrying each block number asked for, per program.
using Carriers = std::map<std::uint32_t, std::unordered_map<std::string, std::vector<std::size_t>>>;

const std::vector<std::size_t>* Find(const Carriers& carriers, std::uint32_t program,
                                     const std::string& key) {
  const auto inProgram = carriers.find(program);
  if (inProgram == carriers.end()) return nullptr;
  const auto found = inProgram->second.find(key);
  return found == inProgram->second.end() ? nullptr : &found->second;
}

// Adds `line` to the lists of the numbers its head carries; returns the
// first number that was asked for, or nullptr.
const check::NumberWord* Note(Carriers& carriers, std::uint32_t program, const LineHead& head,
                              std::size_t line) {
  const check::NumberWord* noted = nullptr;
  for (std::uint32_t scope : {program, kEveryProgram}) {
    const auto inProgram = carriers.find(scope);
    if (inProgram == carriers.end()) continue;
    for (const check::NumberWord& number : head.numbers) {
      const auto found = inProgram->second.find(number.key);
      if (found == inProgram->second.end()) continue;
      if (found->second.empty() || found->second.back() != line) found->second.push_back(line);
      if (noted == nullptr) noted = &number;
    }
  }
  return noted;
}

std::string LinesText(const std::vector<std::size_t>* lines) {
  if (lines == nullptr || lines->empty()) return "no line";
  std::string text = lines->size() == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < lines->size() && i < 3; ++i) {
    text += (i == 0 ? "" : " and ") + std::to_string((*lines)[i] + 1);
  }
  return text;
}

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
  Comparison(TextLines& original, TextLines& numbered, const CheckOptions& options)
      : original_(original), numbered_(numbered), options_(options) {}

  void run() {
    firstRead();
    if (difference_) return;
    chooseFollowed();
    if (difference_) return;
    secondRead();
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
  void chooseFor(PairedJump& jump);
  void keepAllFor(const PairedJump& jump);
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
    ends_.resize(programs_.size());
  }

  TextLines& original_;
  TextLines& numbered_;
  const CheckOptions& options_;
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
  Carriers before_;
  Carriers after_;
  std::map<std::size_t, Landing> landings_;  // numbered lines that carry a named block
  std::optional<CheckDifference> difference_;
};

void Comparison::firstRead() {
  original_.rewind();
  numbered_.rewind();
  std::string_view a, b;
  for (std::size_t index = 0;; ++index) {
    const bool same = &original_ == &numbered_;
    const bool hasA = original_.next(a);
    const bool hasB = same ? hasA : numbered_.next(b);
    if (!hasA && !hasB) return;
    if (hasA != hasB) {
      const std::string_view line = hasA ? a : b;
      const std::string shown = "\"" + std::string(line.substr(0, 40)) + "\"";
      const std::string end = "the end of the file";
      differ(index, std::string(line.substr(0, 40)), hasA ? shown : end, hasA ? end : shown);
      return;
    }
    a_.read(a, index == 0);
    b_.read(same ? a : b, index == 0);
    compareLine(index);
    if (difference_) return;
  }
}

void Comparison::compareLine(std::size_t index) {
  startProgram(a_.facts.programNumber);
  const std::uint32_t program = static_cast<std::uint32_t>(programs_.size() - 1);
  if (a_.facts.endsProgram) ends_[program] = true;
  lathe_ = lathe_ || a_.facts.lathe;
  mill_ = mill_ || a_.facts.mill;
  if (a_.head.byteOrderMark != b_.head.byteOrderMark) {
    differ(index, "byte order mark", a_.head.byteOrderMark ? "there" : "none",
           b_.head.byteOrderMark ? "there" : "none");
    return;
  }
  if (a_.head.skipMark != b_.head.skipMark) {
    differ(index, std::string(a_.head.skipMark), Shown(std::string(a_.head.skipMark)),
           Shown(std::string(b_.head.skipMark)));
    return;
  }
  if (!SameNumbers(a_.head, b_.head)) renumbered_ = true;
  noteHeadProblems(index);
  compareBodies(index);
}

// The bodies must be the same bytes but for the numbers of plain jumps.
void Comparison::compareBodies(std::size_t index) {
  const std::vector<const JumpWord*> ja = a_.plainJumps();
  const std::vector<const JumpWord*> jb = b_.plainJumps();
  const std::string_view a = a_.text;
  const std::string_view b = b_.text;
  std::size_t pa = a_.head.bodyBegin;
  std::size_t pb = b_.head.bodyBegin;
  for (std::size_t k = 0;; ++k) {
    const std::size_t ea = k < ja.size() ? ja[k]->begin : a.size();
    const std::size_t eb = k < jb.size() ? jb[k]->begin : b.size();
    const std::string_view sa = a.substr(pa, ea - pa);
    const std::string_view sb = b.substr(pb, eb - pb);
    const auto [da, db] = std::mismatch(sa.begin(), sa.end(), sb.begin(), sb.end());
    if (da != sa.end() || db != sb.end() || (k < ja.size()) != (k < jb.size()) ||
        (k < ja.size() && ja[k]->words != jb[k]->words)) {
      const std::size_t at = pa + static_cast<std::size_t>(da - sa.begin());
      const std::size_t bt = pb + static_cast<std::size_t>(db - sb.begin());
      // A word that only grew or shrank differs right after its last byte.
      const bool grew =
          (at < a.size() && IsValueByte(a[at])) || (bt < b.size() && IsValueByte(b[bt]));
      const bool after = at > pa && bt > pb && IsWordByte(a[at - 1]) && grew;
      const std::string was = WordAt(a, after ? at - 1 : at);
      differ(index, was, Shown(was), Shown(WordAt(b, after ? bt - 1 : bt)));
      return;
    }
    if (k >= ja.size()) break;
    pa = ja[k]->end;
    pb = jb[k]->end;
  }
  noteJumps(index, ja, jb);
}

void Comparison::noteJumps(std::size_t index, const std::vector<const JumpWord*>& a,
                           const std::vector<const JumpWord*>& b) {
  const auto paired = [&](const JumpWord& jump) {
    PairedJump pair;
    pair.line = index;
    pair.program = static_cast<std::uint32_t>(programs_.size() - 1);
    pair.scope = jump.scope;
    pair.plain = jump.plain;
    pair.words = jump.words;
    pair.programKey = jump.programKey;
    pair.programPlain = jump.programPlain;
    return pair;
  };
  for (const JumpWord& jump : a_.facts.jumps) {
    if (!jump.plain) jumps_.push_back(paired(jump));
  }
  for (std::size_t k = 0; k < a.size(); ++k) {
    PairedJump pair = paired(*a[k]);
    pair.oldText = a_.text.substr(a[k]->begin, a[k]->end - a[k]->begin);
    pair.newText = b_.text.substr(b[k]->begin, b[k]->end - b[k]->begin);
    pair.newBegin = b[k]->begin;
    pair.newEnd = b[k]->end;
    jumps_.push_back(std::move(pair));
  }
}

void Comparison::noteHeadProblems(std::size_t index) {
  const LineHead& head = a_.head;
  for (const check::NumberWord& number : head.numbers) {
    ProgramProblem problem{
        ProgramProblem::Kind::kZeroNumber, index + 1, number.begin, number.end, {}};
    if (number.key == "0") {
      problem.message = "Block number 0 is no block number to a control";
    } else if (options_.largest &&
               (number.key.size() > 15 || std::stod(number.key) > *options_.largest)) {
      problem.kind = ProgramProblem::Kind::kPastLargest;
      problem.message = "Block number above the largest the control takes";
    } else {
      continue;
    }
    headProblems.push_back(std::move(problem));
  }
  if (head.numberBeforeSkip) {
    headProblems.push_back({ProgramProblem::Kind::kNumberBeforeSkip, index + 1,
                            head.numbers.front().begin, head.numbers.front().end,
                            "The block-skip mark must come before the block number"});
  }
}

void Comparison::chooseFollowed() {
  using Machine = NumberingRules::Machine;
  keepAll_.assign(programs_.size(), false);
  const bool detect = options_.machine == Machine::kDetect;
  const bool lathe = options_.machine == Machine::kLathe || (detect && lathe_ && !mill_);
  const bool mill = options_.machine == Machine::kMill || (detect && mill_ && !lathe_);
  for (PairedJump& jump : jumps_) {
    // On a mill P and Q are values; with no evidence either way, a P or Q
    // that the numbering rewrote is taken as the jump it took it for.
    if (jump.scope == Scope::kCycle && !lathe && (mill || jump.oldText == jump.newText)) {
      if (jump.oldText != jump.newText) {
        differ(jump.line, jump.words + jump.oldText, Shown(jump.oldText),
               Shown(jump.newText) + " (on a mill this names no block)");
      }
      continue;
    }
    if (jump.plain) {
      chooseFor(jump);
    } else {
      keepAllFor(jump);
    }
  }
}

// The program whose blocks a jump names; kEveryProgram when that depends on
// the caller; nothing for a program kept in another file.
std::optional<std::uint32_t> TargetProgram(const PairedJump& jump,
                                           const std::vector<std::string>& programs,
                                           const std::vector<bool>& ends) {
  switch (jump.scope) {
    case Scope::kLocal:
    case Scope::kCycle:
      return jump.program;
    case Scope::kReturn:
      // M99 Pn jumps within a main program; in a subprogram it names a block
      // of whichever program called it.
      return ends[jump.program] ? jump.program : kEveryProgram;
    case Scope::kOfProgram:
      if (!jump.programPlain) return kEveryProgram;
      if (jump.programKey.empty()) return jump.program;
      for (std::size_t i = 0; i < programs.size(); ++i) {
        if (programs[i] == jump.programKey) return static_cast<std::uint32_t>(i);
      }
      return std::nullopt;
  }
  return std::nullopt;
}

void Comparison::chooseFor(PairedJump& jump) {
  jump.follow = TargetProgram(jump, programs_, ends_);
  const std::string oldKey = check::KeyOf(jump.oldText);
  const std::string newKey = check::KeyOf(jump.newText);
  if ((!jump.follow || *jump.follow == kEveryProgram) && oldKey != newKey) {
    differ(jump.line, jump.words + jump.oldText, Shown(jump.oldText),
           Shown(jump.newText) + " (a block of another program, which cannot be followed here)");
    return;
  }
  if (!jump.follow) return;
  before_[*jump.follow][oldKey];
  after_[*jump.follow][newKey];
}

void Comparison::keepAllFor(const PairedJump& jump) {
  const std::optional<std::uint32_t> program = TargetProgram(jump, programs_, ends_);
  if (!program) return;
  if (*program == kEveryProgram) {
    keepEveryProgram_ = true;
  } else {
    keepAll_[*program] = true;
  }
}

void Comparison::secondRead() {
  original_.rewind();
  numbered_.rewind();
  const bool same = &original_ == &numbered_;
  std::string_view a, b;
  std::size_t count = 0;
  for (std::size_t index = 0; original_.next(a); ++index) {
    if (!same) numbered_.next(b);
    check::ReadHead(a, index == 0, a_.head);
    check::ReadHead(same ? a : b, index == 0, b_.head);
    if (check::ProgramNumber(a, a_.head.bodyBegin)) ++count;
    count = std::max<std::size_t>(count, 1);
    const std::uint32_t program = static_cast<std::uint32_t>(count - 1);
    Note(before_, program, a_.head, index);
    if (const check::NumberWord* landing = Note(after_, program, b_.head, index)) {
      landings_[index] = {landing->begin, landing->end, !SameNumbers(a_.head, b_.head)};
    }
    checkKeptAll(index, program);
  }
}

void Comparison::checkKeptAll(std::size_t index, std::uint32_t program) {
  if (!keepEveryProgram_ && !keepAll_[program]) return;
  for (const check::NumberWord& number : a_.head.numbers) {
    const bool kept = std::any_of(b_.head.numbers.begin(), b_.head.numbers.end(),
                                  [&](const auto& now) { return now.key == number.key; });
    if (!kept) {
      const std::string now = b_.head.numbers.empty() ? "no block number" : NumbersOf(b_.head);
      differ(index, "N" + number.key, "N" + number.key,
             now + " (a jump computed while the program runs may name this block)");
    }
  }
}

void Comparison::checkLandings() {
  for (const PairedJump& jump : jumps_) {
    if (!jump.follow || !jump.plain) continue;
    const std::string oldKey = check::KeyOf(jump.oldText);
    const std::string newKey = check::KeyOf(jump.newText);
    const std::vector<std::size_t>* before = Find(before_, *jump.follow, oldKey);
    const std::vector<std::size_t>* after = Find(after_, *jump.follow, newKey);
    if (*before != *after) {
      differ(jump.line, jump.words + jump.oldText, "block N" + oldKey + " on " + LinesText(before),
             "block N" + newKey + " on " + LinesText(after));
    }
  }
}

ChangeReport Comparison::report() const {
  ChangeReport report;
  report.difference = difference_;
  if (difference_) return report;
  std::map<std::size_t, LineChanges> lines;
  for (const PairedJump& jump : jumps_) {
    if (!jump.follow || !jump.plain || *jump.follow == kEveryProgram) continue;
    const std::string oldKey = check::KeyOf(jump.oldText);
    const std::string newKey = check::KeyOf(jump.newText);
    const std::vector<std::size_t>* carriers = Find(after_, *jump.follow, newKey);
    if (jump.oldText != jump.newText) {
      const std::size_t target = carriers->empty() ? 0 : carriers->front() + 1;
      lines[jump.line].jumps.push_back({jump.newBegin, jump.newEnd, jump.words, jump.oldText,
                                        jump.newText, oldKey, newKey, target});
    }
    if (!renumbered_) continue;
    for (std::size_t line : *carriers) {
      const Landing& landing = landings_.at(line);
      std::vector<KeptNumber>& kept = lines[line].kept;
      if (landing.renumbered || !kept.empty()) continue;
      kept.push_back({landing.begin, landing.end, newKey, jump.line + 1});
    }
  }
  for (auto& [index, changes] : lines) {
    if (changes.jumps.empty() && changes.kept.empty()) continue;
    changes.line = index + 1;
    report.lines.push_back(std::move(changes));
  }
  return report;
}

std::vector<ProgramProblem> Comparison::problems() const {
  std::vector<ProgramProblem> found = headProblems;
  for (const PairedJump& jump : jumps_) {
    if (!jump.follow || !jump.plain || *jump.follow == kEveryProgram) continue;
    const std::string key = check::KeyOf(jump.oldText);
    const std::vector<std::size_t>* carriers = Find(before_, *jump.follow, key);
    if (carriers->size() == 1) continue;
    ProgramProblem problem{ProgramProblem::Kind::kMissingTarget, jump.line + 1, jump.newBegin,
                           jump.newEnd, "No line carries block N" + key};
    if (!carriers->empty()) {
      problem.kind = ProgramProblem::Kind::kDoubledTarget;
      problem.message = "Block N" + key + " is on " + LinesText(carriers);
    }
    found.push_back(std::move(problem));
  }
  std::sort(found.begin(), found.end(), [](const ProgramProblem& x, const ProgramProblem& y) {
    return x.line != y.line ? x.line < y.line : x.begin < y.begin;
  });
  return found;
}

}  // namespace

std::string CheckDifference::message() const {
  return "line " + std::to_string(line) + ", " + word + ": was " + was + ", is " + is;
}

ChangeReport CompareNumbered(std::string_view original, std::string_view numbered,
                             const CheckOptions& options) {
  TextLines a(original);
  TextLines b(numbered);
  Comparison comparison(a, b, options);
  comparison.run();
  return comparison.report();
}

std::optional<CheckDifference> check::CompareLines(TextLines& original, TextLines& numbered,
                                                   const CheckOptions& options) {
  Comparison comparison(original, numbered, options);
  comparison.run();
  return comparison.difference();
}

std::vector<ProgramProblem> FindProblems(std::string_view text, const CheckOptions& options) {
  TextLines lines(text);
  Comparison comparison(lines, lines, options);
  comparison.run();
  return comparison.problems();
}

}  // namespace fnu
