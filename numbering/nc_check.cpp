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
    if (index <= 1 && BeginsConversational(a, options_.dialect)) leadingNumber_ = true;
    a_.readHead(a, index == 0, leadingNumber_);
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
      b_.readHead(b, index == 0, leadingNumber_);
    }
    compareLine(index);
    if (difference_) return;
  }
}

void Comparison::compareLine(std::size_t index) {
  startProgram(a_.facts.programNumber);
  const std::uint32_t program = static_cast<std::uint32_t>(programs_.size() - 1);
  if (a_.facts.endsProgram) ends_[program] = true;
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
  const bool changed = !SameNumbers(a_.head, b_.head);
  renumbered_ = renumbered_ || changed;
  checkData(index, changed);
  if (difference_) return;
  compareBodies(index);
}

// The bodies must be the same bytes but for the numbers of plain jumps.
void Comparison::compareBodies(std::size_t index) {
  const std::vector<const JumpWord*> ja = a_.plainJumps();
  const std::string_view a = a_.text;
  const std::string_view b = b_.text;
  std::size_t pa = a_.head.bodyBegin;
  std::size_t pb = b_.head.bodyBegin;
  // Most lines name no block: their bodies are simply the same bytes.
  if (ja.empty() && a.substr(pa) == b.substr(pb)) {
    if (!a_.facts.jumps.empty()) noteJumps(index, ja, ja);
    return;
  }
  if (&original_ == &numbered_) {
    b_.facts = a_.facts;
  } else {
    b_.readBlock();
  }
  const std::vector<const JumpWord*> jb = b_.plainJumps();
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
    if (dataChange_) difference_ = dataChange_;
    inData_ = false;
    return;
  }
  if (inData_ && changed && !dataChange_) dataChange_ = change();
  if (!inData_ && changed && check::ParameterEntry(a_.text, a_.head)) difference_ = change();
  if (a_.facts.startsData) {
    inData_ = true;
    dataChange_.reset();
  }
}

bool BeginsConversational(std::string_view line, Dialect dialect) {
  if (dialect != Dialect::kAuto && dialect != Dialect::kHeidenhain) return false;
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos || line[at] < '0' || line[at] > '9') return false;
  at = line.find_first_not_of("0123456789", at);
  at = at == std::string_view::npos ? line.size() : line.find_first_not_of(" \t", at);
  std::string rest(line.substr(std::min(at, line.size()), 9));
  for (char& c : rest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return rest == "BEGIN PGM";
}

// The dialects whose jumps are followed: the one asked for, else those the
// program shows signs of, else the ISO family, whose jumps do not
// contradict each other.
std::uint16_t Comparison::Considered() const {
  constexpr std::uint16_t kIsoFamily =
      DialectBit(Dialect::kFanuc) | DialectBit(Dialect::kHaas) | DialectBit(Dialect::kMitsubishi);
  if (options_.dialect != Dialect::kAuto) return DialectBit(options_.dialect);
  const std::uint16_t others = evidence_ & ~kIsoFamily;
  return others != 0 ? others : kIsoFamily;
}

std::string DialectTitles(std::uint16_t dialects) {
  std::string titles;
  for (const DialectRow& row : Dialects()) {
    if ((dialects & DialectBit(row.dialect)) == 0) continue;
    titles += (titles.empty() ? "" : ", ") + std::string(row.title);
  }
  return titles;
}

void Comparison::chooseFollowed() {
  using Machine = NumberingRules::Machine;
  keepAll_.assign(programs_.size(), false);
  const bool detect = options_.machine == Machine::kDetect;
  const bool lathe = options_.machine == Machine::kLathe || (detect && lathe_ && !mill_);
  const bool mill = options_.machine == Machine::kMill || (detect && mill_ && !lathe_);
  const std::uint16_t dialects = Considered();
  for (PairedJump& jump : jumps_) {
    if ((jump.dialects & dialects) == 0) {
      if (jump.oldText != jump.newText) {
        differ(
            jump.line, jump.words + jump.oldText, Shown(jump.oldText),
            Shown(jump.newText) + " (under " + DialectTitles(dialects) + " this names no block)");
      }
      continue;
    }
    // On a mill P and Q are values, and so are the P and Q of a peck cycle
    // in lathe systems A and B; with no evidence either way, a P or Q that
    // the numbering rewrote is taken as the jump it took it for.
    const bool cycleData = !lathe || (jump.systems & kSystemAB) == 0;
    if (jump.scope == JumpKind::kCycle && cycleData && (mill || jump.oldText == jump.newText)) {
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
    case JumpKind::kLabel:
    case JumpKind::kData:
      return std::nullopt;
    case JumpKind::kLocal:
    case JumpKind::kCycle:
      return jump.program;
    case JumpKind::kReturn:
      // M99 Pn jumps within a main program; in a subprogram it names a block
      // of whichever program called it.
      return ends[jump.program] ? jump.program : kEveryProgram;
    case JumpKind::kOfProgram:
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
  inData_ = false;
  for (std::size_t index = 0; original_.next(a); ++index) {
    if (!same) numbered_.next(b);
    a_.readHead(a, index == 0, leadingNumber_);
    // One text: the problem finder, which knows the dialect's largest
    // number only now.
    if (same) noteHeadProblems(index);
    check::ReadHead(same ? a : b, index == 0, leadingNumber_, b_.head);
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

}  // namespace fnu::check
