#include "numbering/nc_check_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/file_error.h"

namespace fnu::check {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::size_t Blanks(std::string_view s, std::size_t at) {
  while (at < s.size() && IsBlank(s[at])) ++at;
  return at;
}

std::size_t Digits(std::string_view s, std::size_t at) {
  while (at < s.size() && IsDigit(s[at])) ++at;
  return at;
}

// Past blanks and "(...)" comments, which the control reads past between a
// word's letter and its value; an unclosed comment runs to the line's end.
std::size_t Filler(std::string_view s, std::size_t at) {
  for (at = Blanks(s, at); at < s.size() && s[at] == '('; at = Blanks(s, at)) {
    const std::size_t close = s.find(')', at);
    if (close == std::string_view::npos) return s.size();
    at = close + 1;
  }
  return at;
}

// Past a bracketed expression, nested brackets included.
std::size_t Bracket(std::string_view s, std::size_t at) {
  int depth = 0;
  for (; at < s.size(); ++at) {
    if (s[at] == '[') ++depth;
    if (s[at] == ']' && --depth == 0) return at + 1;
  }
  return at;
}

// Past a variable or expression value: "#12", "#[#1+2]", "[#1*3]".
std::size_t Computed(std::string_view s, std::size_t at) {
  if (s[at] == '[') return Bracket(s, at);
  ++at;
  if (at < s.size() && s[at] == '[') return Bracket(s, at);
  return Digits(s, at);
}

// An address letter and its value: "P100", "X-1.5", "P#1", "P[#1+2]".
struct Word {
  char letter;
  std::size_t begin;  // of the value
  std::size_t end;
  bool plain;  // digits only, not split by blanks or comments from more digits
};

// What a block holds, as far as the forms and the evidence below ask.
struct Block {
  std::vector<Word> words;
  std::vector<int> codes[2];  // [0] the M codes, [1] the G codes
  unsigned letters = 0;       // bit n: a word with letter 'A' + n
  std::size_t longestT = 0;   // digits of the longest plain T word

  bool has(char letter) const { return (letters >> (letter - 'A')) & 1U; }
  bool hasCode(char letter, int code) const {
    const std::vector<int>& list = codes[letter == 'G'];
    return std::find(list.begin(), list.end(), code) != list.end();
  }
  bool cycle() const {
    return hasCode('G', 70) || hasCode('G', 71) || hasCode('G', 72) || hasCode('G', 73);
  }
};

// A code and the address that names a block when both stand in one block.
struct AddressForm {
  char codeLetter;
  int code;
  char address;
  Scope scope;
};

constexpr AddressForm kAddressForms[] = {
    {'M', 97, 'P', Scope::kLocal},  {'M', 96, 'P', Scope::kLocal},
    {'M', 99, 'P', Scope::kReturn}, {'M', 98, 'H', Scope::kOfProgram},
    {'G', 70, 'P', Scope::kCycle},  {'G', 70, 'Q', Scope::kCycle},
    {'G', 71, 'P', Scope::kCycle},  {'G', 71, 'Q', Scope::kCycle},
    {'G', 72, 'P', Scope::kCycle},  {'G', 72, 'Q', Scope::kCycle},
    {'G', 73, 'P', Scope::kCycle},  {'G', 73, 'Q', Scope::kCycle},
};

// What tells a lathe from a mill, for G70-G73 P/Q.
struct EvidenceRow {
  bool lathe;  // otherwise a mill
  bool (*holds)(const Block&);
};

const EvidenceRow kEvidence[] = {
    // The finishing cycle names its blocks and nothing else.
    {true,
     [](const Block& b) {
       return b.cycle() && b.has('P') && b.has('Q') && !b.has('X') && !b.has('Y') && !b.has('Z') &&
              !b.has('R') && !b.has('I') && !b.has('J') && !b.has('K') && !b.has('L');
     }},
    {true, [](const Block& b) { return b.cycle() && (b.has('U') || b.has('W')); }},
    {true, [](const Block& b) { return b.longestT >= 4; }},  // T0101: tool and offset
    {false, [](const Block& b) { return b.cycle() && b.has('Z') && b.has('R'); }},
    {false,
     [](const Block& b) {
       return b.cycle() && (b.has('I') || b.has('J') || b.has('K') || b.has('L'));
     }},
    {false, [](const Block& b) { return b.hasCode('M', 6); }},
    {false, [](const Block& b) { return b.hasCode('G', 43) || b.hasCode('G', 17); }},
};

// Whether digits ending at `end` go on after blanks or a comment, which a
// control that reads past both might take as one number.
bool SplitDigits(std::string_view s, std::size_t end) {
  const std::size_t next = Filler(s, end);
  return next != end && next < s.size() && IsDigit(s[next]);
}

// The number a keyword jump names, from `at` on; returns where reading goes on.
std::size_t KeywordJump(std::string_view s, std::size_t at, const char* words, BlockFacts& facts) {
  std::size_t target = Filler(s, at);
  if (target < s.size() && Upper(s[target]) == 'N') {
    if (target + 1 < s.size() && IsLetter(s[target + 1])) return target;  // a name: NLOOP1
    target = Filler(s, target + 1);
  }
  JumpWord jump;
  jump.begin = target;
  jump.words = words;
  if (target < s.size() && IsDigit(s[target])) {
    jump.end = Digits(s, target);
    jump.plain = !(jump.end < s.size() && s[jump.end] == '.') && !SplitDigits(s, jump.end);
  } else {
    const bool computed = target < s.size() && (s[target] == '#' || s[target] == '[');
    jump.end = computed ? Computed(s, target) : target;
    jump.plain = false;
  }
  facts.jumps.push_back(std::move(jump));
  return std::max(facts.jumps.back().end, target);
}

// A run of two or more letters: a keyword. GOTO (or "GO TO") and Okuma's
// "IF [...] N" name blocks; the letters of others are no addresses.
std::size_t Keyword(std::string_view s, std::size_t at, std::size_t end, BlockFacts& facts) {
  std::string keyword(s.substr(at, end - at));
  for (char& k : keyword) k = Upper(k);
  if (keyword == "GO") {
    const std::size_t to = Blanks(s, end);
    if (to + 2 <= s.size() && Upper(s[to]) == 'T' && Upper(s[to + 1]) == 'O' &&
        (to + 2 == s.size() || !IsLetter(s[to + 2]))) {
      keyword = "GOTO";
      end = to + 2;
    }
  }
  if (keyword == "GOTO") return KeywordJump(s, end, "GOTO ", facts);
  if (keyword != "IF") return end;
  std::size_t next = Blanks(s, end);
  if (next >= s.size() || s[next] != '[') return next;
  next = Bracket(s, next);
  const std::size_t label = Filler(s, next);
  if (label < s.size() && Upper(s[label]) == 'N') {
    const std::size_t digits = Filler(s, label + 1);
    if (digits < s.size() && IsDigit(s[digits])) return KeywordJump(s, label, "IF [...] N", facts);
  }
  return next;
}

// An address letter at `at` and its value; returns where reading goes on.
std::size_t AddressWord(std::string_view s, std::size_t at, Block& block) {
  const char letter = Upper(s[at]);
  const std::size_t value = Filler(s, at + 1);
  std::size_t end = value;
  bool computed = false;
  if (value < s.size() && (s[value] == '#' || s[value] == '[')) {
    end = Computed(s, value);
    computed = true;
  } else {
    if (end < s.size() && (s[end] == '+' || s[end] == '-')) ++end;
    while (end < s.size() && (IsDigit(s[end]) || s[end] == '.')) ++end;
  }
  const std::string_view text = s.substr(value, end - value);
  const bool plain =
      !computed && !text.empty() && Digits(text, 0) == text.size() && !SplitDigits(s, end);
  block.words.push_back({letter, value, end, plain});
  block.letters |= 1U << (letter - 'A');
  if (plain && (letter == 'M' || letter == 'G') && text.size() < 9) {
    block.codes[letter == 'G'].push_back(std::stoi(std::string(text)));
  }
  if (plain && letter == 'T') block.longestT = std::max(block.longestT, text.size());
  return std::max(end, at + 1);
}

// Every word of the block from `at` on, past comments and expressions.
void ScanWords(std::string_view s, std::size_t at, Block& block, BlockFacts& facts) {
  while (at < s.size()) {
    const char c = s[at];
    if (c == ';') break;
    if (c == '(') {
      const std::size_t close = s.find(')', at);
      if (close == std::string_view::npos) break;
      at = close + 1;
    } else if (c == '[') {
      at = Bracket(s, at);
    } else if (IsLetter(c)) {
      std::size_t run = at;
      while (run < s.size() && IsLetter(s[run])) ++run;
      at = run - at >= 2 ? Keyword(s, at, run, facts) : AddressWord(s, at, block);
    } else {
      ++at;
    }
  }
}

const Word* FirstWord(const Block& block, char letter) {
  for (const Word& word : block.words) {
    if (word.letter == letter) return &word;
  }
  return nullptr;
}

// The jumps the address forms find in the block.
void AddressJumps(std::string_view s, const Block& block, BlockFacts& facts) {
  for (const AddressForm& form : kAddressForms) {
    const Word* word = FirstWord(block, form.address);
    if (word == nullptr || !block.hasCode(form.codeLetter, form.code)) continue;
    JumpWord jump{word->begin, word->end, form.scope, word->plain, {}, {}, true};
    jump.words = std::string(1, form.codeLetter) + std::to_string(form.code) + " " + form.address;
    if (form.scope == Scope::kOfProgram) {
      if (const Word* p = FirstWord(block, 'P')) {
        jump.programPlain = p->plain;
        if (p->plain) jump.programKey = KeyOf(s.substr(p->begin, p->end - p->begin));
      }
    }
    facts.jumps.push_back(std::move(jump));
  }
}

}  // namespace

std::string KeyOf(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string("0") : std::string(digits.substr(first));
}

bool TextLines::fill() {
  if (begin_ > 0) {
    buffer_.erase(0, begin_);
    begin_ = 0;
  }
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kReadSize);
  ssize_t got;
  do {
    got = ::pread(fd_, buffer_.data() + had, kReadSize, offset_);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int error = errno;
    buffer_.resize(had);
    throw FileError("Cannot read", name_, "", ReasonText(error));
  }
  buffer_.resize(had + static_cast<std::size_t>(got));
  offset_ += got;
  if (got == 0) atEnd_ = true;
  return got > 0;
}

bool TextLines::next(std::string_view& line) {
  if (memory_) {
    if (begin_ >= text_.size()) return false;
    const std::size_t lf = text_.find('\n', begin_);
    const std::size_t stop = lf == std::string_view::npos ? text_.size() : lf;
    line = text_.substr(begin_, stop - begin_);
    begin_ = lf == std::string_view::npos ? text_.size() : lf + 1;
  } else {
    std::size_t lf;
    std::size_t from = begin_;
    while ((lf = buffer_.find('\n', from)) == std::string::npos) {
      const std::size_t scanned = buffer_.size() - begin_;
      if (atEnd_ || !fill()) break;
      from = begin_ + scanned;  // fill() moves the unread bytes to the front
    }
    if (lf == std::string::npos) {
      if (begin_ >= buffer_.size()) return false;
      lf = buffer_.size();
    }
    line = std::string_view(buffer_).substr(begin_, lf - begin_);
    begin_ = std::min(lf + 1, buffer_.size());
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

void TextLines::rewind() {
  begin_ = 0;
  offset_ = 0;
  atEnd_ = false;
  buffer_.clear();
}

void ReadHead(std::string_view line, bool firstLine, LineHead& head) {
  head.byteOrderMark = firstLine && line.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  head.skipMark = {};
  head.numbers.clear();
  head.numberBeforeSkip = false;
  std::size_t at = head.byteOrderMark ? kByteOrderMark.size() : 0;
  for (at = Blanks(line, at); at < line.size(); at = Blanks(line, at)) {
    if (line[at] == '/' && head.skipMark.empty()) {
      const std::size_t end = at + 1 < line.size() && IsDigit(line[at + 1]) ? at + 2 : at + 1;
      head.skipMark = line.substr(at, end - at);
      head.numberBeforeSkip = !head.numbers.empty();
      at = end;
      continue;
    }
    // "N 10" is block 10 too; "NLAP1" is a name and part of the block.
    const std::size_t digits = Upper(line[at]) == 'N' ? Blanks(line, at + 1) : line.size();
    if (digits >= line.size() || !IsDigit(line[digits])) break;
    const std::size_t end = Digits(line, digits);
    head.numbers.push_back({at, end, KeyOf(line.substr(digits, end - digits))});
    at = end;
  }
  head.bodyBegin = at;
}

std::optional<std::string> ProgramNumber(std::string_view s, std::size_t bodyBegin) {
  const std::size_t at = Blanks(s, bodyBegin);
  if (at + 1 >= s.size() || (Upper(s[at]) != 'O' && s[at] != ':') || !IsDigit(s[at + 1])) {
    return std::nullopt;
  }
  const std::size_t end = Digits(s, at + 1);
  const std::size_t rest = Filler(s, end);
  if (rest < s.size() && s[rest] != ';') return std::nullopt;
  return KeyOf(s.substr(at + 1, end - at - 1));
}

void ReadBlock(std::string_view line, std::size_t bodyBegin, BlockFacts& facts) {
  facts.jumps.clear();
  facts.programNumber = ProgramNumber(line, bodyBegin);
  thread_local Block block;
  block.words.clear();
  block.codes[0].clear();
  block.codes[1].clear();
  block.letters = 0;
  block.longestT = 0;
  ScanWords(line, bodyBegin, block, facts);
  AddressJumps(line, block, facts);
  facts.endsProgram = block.hasCode('M', 30) || block.hasCode('M', 2);
  facts.lathe = facts.mill = false;
  for (const EvidenceRow& row : kEvidence) {
    if (row.holds(block)) (row.lathe ? facts.lathe : facts.mill) = true;
  }
}

}  // namespace fnu::check
