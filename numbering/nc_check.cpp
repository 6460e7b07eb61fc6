#include <algorithm>
#include <cctype>

#include "numbering/nc_comparison.h"

namespace fnu::check {

namespace {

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

}  // namespace

std::string Shown(const std::string& word) {
  return word.empty() ? "the end of the line" : "\"" + word + "\"";
}

std::string NumbersOf(const LineHead& head) {
  std::string keys;
  for (const check::NumberWord& number : head.numbers) {
    keys += (keys.empty() ? "N" : " N") + number.key;
  }
  return keys;
}

bool SameNumbers(const LineHead& a, const LineHead& b) {
  return a.numbers.size() == b.numbers.size() &&
         std::equal(a.numbers.begin(), a.numbers.end(), b.numbers.begin(),
                    [](const auto& x, const auto& y) { return x.key == y.key; });
}

const std::vector<std::size_t>* Find(const Carriers& carriers, std::uint32_t program,
                                     const std::string& key) {
  const auto inProgram = carriers.find(program);
  if (inProgram == carriers.end()) return nullptr;
  const auto found = inProgram->second.find(key);
  return found == inProgram->second.end() ? nullptr : &found->second;
}

std::string LinesText(const std::vector<std::size_t>* lines) {
  if (lines == nullptr || lines->empty()) return "no line";
  std::string text = lines->size() == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < lines->size() && i < 3; ++i) {
    text += (i == 0 ? "" : " and ") + std::to_string((*lines)[i] + 1);
  }
  return text;
}

void Comparison::firstRead() {
  original_.rewind();
  numbered_.rewind();
  seenText_ = continues_ = false;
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
      misaligned_ = true;
      return;
    }
    const HeadForm form = headForm(a, index);
    a_.readHead(a, index == 0, form);
    if (quiet_ != nullptr && quiet_->quiet(index)) {
      ReadQuietBlock(a_.facts);
    } else {
      a_.readBlock();
    }
    // The numbered line's block is read only when it is needed.
    if (same) {
      b_.text = a_.text;
      b_.head = a_.head;
    } else {
      b_.readHead(b, index == 0, form);
    }
    lineForm_ = form;
    compareLine(index);
    if (full()) return;
  }
}

// How line `index` carries its number, told by the original: a
// conversational program by a leading integer, its continuation lines not
// at all; others by N words.
HeadForm Comparison::headForm(std::string_view original, std::size_t index) {
  if (!seenText_ && original.find_first_not_of(" \t") != std::string_view::npos) {
    seenText_ = true;
    conversational_ = BeginsConversational(index == 0 ? WithoutByteOrderMark(original) : original);
  }
  if (!conversational_) return HeadForm::kNWords;
  const bool continuation = continues_;
  continues_ = Continues(original);
  return continuation ? HeadForm::kNone : HeadForm::kLeadingNumber;
}

void Comparison::compareLine(std::size_t index) {
  startProgram(a_.facts.programNumber);
  const std::uint32_t program = static_cast<std::uint32_t>(programs_.size() - 1);
  if (a_.facts.endsProgram) ends_[program] = true;
  if (a_.facts.subroutine) subroutines_.push_back(*a_.facts.subroutine);
  evidence_ |= a_.facts.evidence;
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
  // Behind a number, "/" no longer opens the block: LinuxCNC refuses the
  // block and ISO controls may skip only the words after it.
  if (!a_.head.skipMark.empty() && a_.head.numberBeforeSkip != b_.head.numberBeforeSkip) {
    const auto where = [](const LineHead& head) {
      return head.numberBeforeSkip ? "behind the block number" : "opening the block";
    };
    differ(index, std::string(a_.head.skipMark), where(a_.head), where(b_.head));
    return;
  }
  const bool changed = !SameNumbers(a_.head, b_.head);
  renumbered_ = renumbered_ || changed;
  const std::size_t found = differences_.size();
  // The problem finder reads one text: how it is numbered is no difference.
  if (conversational_ && &original_ != &numbered_) checkConversational(index);
  noteUnnumbered(index, changed);
  checkData(index, changed);
  if (differences_.size() != found) return;
  compareBodies(index);
}

namespace {

// The line from `at` on, trimmed, for a message.
std::string Trimmed(std::string_view line, std::size_t at = 0) {
  at = std::min(line.find_first_not_of(" \t", at), line.size());
  std::size_t end = line.find_last_not_of(" \t");
  end = end == std::string_view::npos ? at : end + 1;
  return std::string(line.substr(at, std::min<std::size_t>(end - std::min(at, end), 40)));
}

bool StartsWithDigit(std::string_view line, std::size_t at) {
  at = line.find_first_not_of(" \t", at);
  return at != std::string_view::npos && line[at] >= '0' && line[at] <= '9';
}

// An N word where a conversational block has its text: "N10 L X+0".
bool StartsWithNWord(std::string_view line, std::size_t at) {
  at = line.find_first_not_of(" \t", at);
  return at != std::string_view::npos && at + 1 < line.size() &&
         (line[at] == 'N' || line[at] == 'n') && StartsWithDigit(line, at + 1) &&
         line.find_first_not_of(" \t", at + 1) == at + 1;
}

}  // namespace

// Heidenhain's conversational blocks carry 0, 1, 2 ... in order, or (taken
// away) none at all; a continuation line and N words carry none.
void Comparison::checkConversational(std::size_t index) {
  const std::string_view a = a_.text;
  const std::string_view b = b_.text;
  if (lineForm_ == HeadForm::kNone) {
    if (StartsWithDigit(b, 0) && !StartsWithDigit(a, 0)) {
      differ(
          index, Trimmed(a), Shown(Trimmed(a)),
          Shown(Trimmed(b)) + " (the line goes on with the block before it and takes no number)");
    }
    return;
  }
  if (StartsWithNWord(b, b_.head.bodyBegin) && !StartsWithNWord(a, a_.head.bodyBegin)) {
    differ(index, Trimmed(a, a_.head.bodyBegin), Shown(Trimmed(a)),
           Shown(Trimmed(b)) + " (a conversational Heidenhain program numbers blocks without N)");
    return;
  }
  const bool blank = b.find_first_not_of(" \t") == std::string_view::npos;
  if (blank) return;
  const bool numbered = !b_.head.numbers.empty();
  if (!numberedBlocks_) numberedBlocks_ = numbered;
  const std::string expected = std::to_string(nextBlock_++);
  const bool ok = *numberedBlocks_
                      ? b_.head.numbers.size() == 1 && b_.head.numbers.front().key == expected
                      : !numbered;
  if (ok) return;
  const std::string why =
      *numberedBlocks_
          ? " (Heidenhain numbers its blocks 0, 1, 2 ... in order: this is block " + expected + ")"
          : " (the blocks before it carry no number)";
  differ(index, Trimmed(a), Shown(Trimmed(a)), Shown(Trimmed(b)) + why);
}

// A number put on, or changed on, a line that some control numbers never;
// whether that control is the program's is known once it is all read.
void Comparison::noteUnnumbered(std::size_t index, bool changed) {
  // Held whatever the limit: which of them count is known only at the end.
  constexpr std::size_t kHeld = 4096;
  if (!changed || a_.facts.unnumbered == 0 || unnumbered_.size() >= kHeld) return;
  const CheckDifference difference{index + 1, Trimmed(a_.text, a_.head.bodyBegin),
                                   Shown(Trimmed(a_.text)), Shown(Trimmed(b_.text))};
  unnumbered_.emplace_back(difference, a_.facts.unnumbered);
}

// What the line is to the program's control, now that it is known.
void Comparison::settleUnnumbered() {
  const ControlSet considered = Considered();
  for (auto [difference, controls] : unnumbered_) {
    if ((controls & considered) == 0 || full()) continue;
    const char* what = "";
    UnnumberedUnder(difference.word, 0, &what, considered);
    difference.is += std::string(" (") + what + ", which takes no block number)";
    differences_.push_back(std::move(difference));
  }
}

// The bodies must be the same bytes but for the numbers of plain jumps.
void Comparison::compareBodies(std::size_t index) {
  using Jumps = std::vector<const JumpWord*>;
  const Jumps originalJumps = a_.plainJumps();
  // Most lines name no block: their bodies are simply the same bytes.
  if (originalJumps.empty() &&
      a_.text.substr(a_.head.bodyBegin) == b_.text.substr(b_.head.bodyBegin)) {
    if (!a_.facts.jumps.empty()) noteJumps(index, originalJumps, originalJumps);
    return;
  }
  if (&original_ == &numbered_) {
    b_.facts = a_.facts;
  } else {
    b_.readBlock();
  }
  const Jumps numberedJumps = b_.plainJumps();
  if (sameAroundJumps(index, originalJumps, numberedJumps)) {
    noteJumps(index, originalJumps, numberedJumps);
  }
}

// Compares the bodies piece by piece: the text before each plain jump's
// number, the jump's own words, and the text after the last. Notes the
// first difference and returns false there.
bool Comparison::sameAroundJumps(std::size_t index,
                                 const std::vector<const JumpWord*>& originalJumps,
                                 const std::vector<const JumpWord*>& numberedJumps) {
  const std::string_view original = a_.text;
  const std::string_view numbered = b_.text;
  std::size_t originalFrom = a_.head.bodyBegin;
  std::size_t numberedFrom = b_.head.bodyBegin;
  for (std::size_t k = 0;; ++k) {
    const bool jumpsLeft = k < originalJumps.size();
    const std::size_t originalTo = jumpsLeft ? originalJumps[k]->begin : original.size();
    const std::size_t numberedTo =
        k < numberedJumps.size() ? numberedJumps[k]->begin : numbered.size();
    const std::string_view originalPiece = original.substr(originalFrom, originalTo - originalFrom);
    const std::string_view numberedPiece = numbered.substr(numberedFrom, numberedTo - numberedFrom);
    const auto [originalDiffers, numberedDiffers] = std::mismatch(
        originalPiece.begin(), originalPiece.end(), numberedPiece.begin(), numberedPiece.end());
    const bool sameJump = jumpsLeft == (k < numberedJumps.size()) &&
                          (!jumpsLeft || originalJumps[k]->words == numberedJumps[k]->words);
    if (originalDiffers != originalPiece.end() || numberedDiffers != numberedPiece.end() ||
        !sameJump) {
      const auto offset = [](auto at, auto begin) { return static_cast<std::size_t>(at - begin); };
      differInWords(index, originalFrom + offset(originalDiffers, originalPiece.begin()),
                    numberedFrom + offset(numberedDiffers, numberedPiece.begin()), originalFrom,
                    numberedFrom);
      return false;
    }
    if (!jumpsLeft) return true;
    originalFrom = originalJumps[k]->end;
    numberedFrom = numberedJumps[k]->end;
  }
}

// Notes the words at which the bodies part, `originalAt` and `numberedAt`,
// in pieces that start at `originalFrom` and `numberedFrom`.
void Comparison::differInWords(std::size_t index, std::size_t originalAt, std::size_t numberedAt,
                               std::size_t originalFrom, std::size_t numberedFrom) {
  const std::string_view original = a_.text;
  const std::string_view numbered = b_.text;
  // A word that only grew or shrank differs right after its last byte.
  const bool grew = (originalAt < original.size() && IsValueByte(original[originalAt])) ||
                    (numberedAt < numbered.size() && IsValueByte(numbered[numberedAt]));
  const bool after = originalAt > originalFrom && numberedAt > numberedFrom &&
                     IsWordByte(original[originalAt - 1]) && grew;
  const std::string was = WordAt(original, after ? originalAt - 1 : originalAt);
  differ(index, was, Shown(was), Shown(WordAt(numbered, after ? numberedAt - 1 : numberedAt)));
}

void Comparison::noteJumps(std::size_t index, const std::vector<const JumpWord*>& a,
                           const std::vector<const JumpWord*>& b) {
  const auto paired = [&](const JumpWord& jump) {
    PairedJump pair;
    pair.line = index;
    pair.program = static_cast<std::uint32_t>(programs_.size() - 1);
    pair.scope = jump.kind;
    pair.dialects = jump.dialects;
    pair.systems = jump.systems;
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

// G10 data and parameter entries carry N words that number parameters, not
// blocks: a numbering must leave them alone.
void Comparison::checkData(std::size_t index, bool changed) {
  const auto change = [&] {
    const std::string was = NumbersOf(a_.head);
    return CheckDifference{index + 1, was, Shown(was),
                           Shown(NumbersOf(b_.head)) + " (a parameter number, not a block number)"};
  };
  if (inData_ && a_.facts.endsData) {
    if (dataChange_ && !full()) differences_.push_back(*dataChange_);
    inData_ = false;
    return;
  }
  if (inData_ && changed && !dataChange_) dataChange_ = change();
  if (!inData_ && changed && check::ParameterEntry(a_.text, a_.head) && !full()) {
    differences_.push_back(change());
  }
  if (a_.facts.startsData) {
    inData_ = true;
    dataChange_.reset();
  }
}

std::string_view WithoutByteOrderMark(std::string_view line) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  return line.substr(0, kMark.size()) == kMark ? line.substr(kMark.size()) : line;
}

bool BeginsConversational(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return false;
  at = line.find_first_not_of("0123456789", at);
  at = at == std::string_view::npos ? line.size() : line.find_first_not_of(" \t", at);
  std::string rest(line.substr(std::min(at, line.size()), kConversationalStart.size()));
  for (char& c : rest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return rest == kConversationalStart;
}

bool Continues(std::string_view line) {
  const std::size_t last = line.find_last_not_of(" \t");
  return last != std::string_view::npos && line[last] == kContinuationMark;
}

// The controls whose jumps are followed: the one asked for, else those the
// program shows signs of, else the Fanuc family, whose jumps do not
// contradict each other.
ControlSet Comparison::Considered() const {
  if (const ControlSet chosen = ControlsOf(options_.dialect)) return chosen;
  const ControlSet others = evidence_ & ~IsoFamily();
  return others != 0 ? others : IsoFamily();
}

void Comparison::chooseFollowed() {
  using Machine = NumberingRules::Machine;
  keepAll_.assign(programs_.size(), false);
  const bool detect = options_.machine == Machine::kDetect;
  const bool lathe = options_.machine == Machine::kLathe || (detect && lathe_ && !mill_);
  const bool mill = options_.machine == Machine::kMill || (detect && mill_ && !lathe_);
  const ControlSet dialects = Considered();
  for (PairedJump& jump : jumps_) {
    if ((jump.dialects & dialects) == 0) {
      if (jump.oldText != jump.newText) {
        differ(
            jump.line, jump.words + jump.oldText, Shown(jump.oldText),
            Shown(jump.newText) + " (under " + ControlTitles(dialects) + " this names no block)");
      } else if (options_.dialect != Dialect::kAuto && jump.plain &&
                 !(mill && jump.scope == Reach::kCycle) && !callsSubroutine(jump)) {
        // A control chosen by the user may not be the program's: what names
        // a block under another must still find it where it was.
        jump.unsure = true;
        chooseFor(jump);
      }
      continue;
    }
    // On a mill P and Q are values, and so are the P and Q of a peck cycle
    // in lathe systems A and B; with no evidence either way, a P or Q that
    // the numbering rewrote is taken as the jump it took it for.
    const bool cycleData = !lathe || (jump.systems & kLatheAB) == 0;
    if (jump.scope == Reach::kCycle && cycleData && (mill || jump.oldText == jump.newText)) {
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
    case Reach::kLocal:
    case Reach::kCycle:
      return jump.program;
    case Reach::kReturn:
      // M99 Pn jumps within a main program; in a subprogram it names a block
      // of whichever program called it.
      return ends[jump.program] ? jump.program : kEveryProgram;
    case Reach::kOfProgram:
      if (!jump.programPlain) return kEveryProgram;
      if (jump.programKey.empty()) return jump.program;
      for (std::size_t i = 0; i < programs.size(); ++i) {
        if (programs[i] == jump.programKey) return static_cast<std::uint32_t>(i);
      }
      return std::nullopt;
  }
  return std::nullopt;
}

// A cycle's Q that names an o-word subroutine of the file, under a control
// that reads it so.
bool Comparison::callsSubroutine(const PairedJump& jump) const {
  if (jump.scope != Reach::kCycle || jump.words.empty() || jump.words.back() != 'Q') return false;
  bool reads = false;
  for (std::size_t i = 0; i < Controls().size(); ++i) {
    reads = reads || ((Considered() & ControlBit(i)) != 0 && Controls()[i].cycleCallsSubroutine);
  }
  const std::string key = check::KeyOf(jump.oldText);
  return reads && std::find(subroutines_.begin(), subroutines_.end(), key) != subroutines_.end();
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
  inData_ = false;
  seenText_ = continues_ = false;
  for (std::size_t index = 0; original_.next(a); ++index) {
    if (!same) numbered_.next(b);
    const HeadForm form = headForm(a, index);
    a_.readHead(a, index == 0, form);
    // One text: the problem finder, which knows the dialect's largest
    // number only now.
    if (same) noteHeadProblems(index);
    check::ReadHead(same ? a : b, index == 0, form, b_.head);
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
    // A number no block carries names no block to follow: it stays as it was.
    const bool missingChanged = before->empty() && oldKey != newKey;
    if (*before != *after || missingChanged) {
      const std::string why =
          jump.unsure ? " (the word names a block under " + ControlTitles(jump.dialects) +
                            ", not under the control chosen, which may not be the program's)"
                      : "";
      differ(jump.line, jump.words + jump.oldText, "block N" + oldKey + " on " + LinesText(before),
             "block N" + newKey + " on " + LinesText(after) + why);
    }
  }
}

}  // namespace fnu::check
