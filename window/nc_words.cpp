#include "window/nc_words.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace fnu {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == y; });
}

bool InList(std::string_view word, std::string_view list) {
  while (!list.empty()) {
    const std::size_t blank = list.find(' ');
    if (SameWord(word, list.substr(0, blank))) return true;
    if (blank == std::string_view::npos) break;
    list.remove_prefix(blank + 1);
  }
  return false;
}

// Words that start or test a macro expression, coloured as the macro.
constexpr std::string_view kMacroKeywords =
    "IF THEN WHILE DO END EQ NE GT GE LT LE AND OR XOR MOD SIN COS TAN ATAN SQRT ABS ROUND FIX "
    "FUP";

// Address letters by what they mean on a Fanuc-style control.
NcWordKind AddressKind(char letter) {
  static constexpr std::string_view kAxes = "XYZABCUVWIJKR";
  switch (letter) {
    case 'G':
      return NcWordKind::kGCode;
    case 'M':
      return NcWordKind::kMCode;
    case 'F':
    case 'S':
    case 'E':
      return NcWordKind::kFeed;
    case 'T':
    case 'D':
    case 'H':
      return NcWordKind::kTool;
    default:
      return kAxes.find(letter) != std::string_view::npos ? NcWordKind::kAxis : NcWordKind::kOther;
  }
}

// Reads one line from left to right, remembering which jump words it has
// met, so that a later P or number can be told to name a block.
class WordReader {
 public:
  WordReader(std::string_view line, const NcWordRules& rules, std::vector<NcWord>& words)
      : line_(line), rules_(rules), words_(words) {}

  void read() {
    readHead();
    while (at_ < line_.size()) readPiece();
    // M98 P1000 calls a program: an M code like any other, unless an H follows.
    for (const auto& [index, letter] : unusedTriggers_) words_[index].kind = AddressKind(letter);
  }

 private:
  void add(NcWordKind kind, std::size_t begin, std::size_t end) {
    words_.push_back({kind, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)});
  }

  std::size_t skipDigits(std::size_t from) const {
    while (from < line_.size() && IsDigit(line_[from])) ++from;
    return from;
  }

  void readHead() {
    if (line_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    while (at_ < line_.size() && IsBlank(line_[at_])) ++at_;
    if (at_ < line_.size() && line_[at_] == '/') {
      const std::size_t end = skipDigits(at_ + 1);
      add(NcWordKind::kSkip, at_, end);
      at_ = end;
    }
    // A conversational control's block number: the integer a block starts with.
    if (rules_.blockAddress == 0 && at_ < line_.size() && IsDigit(line_[at_])) {
      add(NcWordKind::kBlockNumber, at_, skipDigits(at_));
      at_ = words_.back().end;
    }
  }

  void readPiece() {
    const char c = line_[at_];
    if (IsBlank(c)) {
      ++at_;
    } else if (c == '(' && rules_.parentheses) {
      readUntil(')', NcWordKind::kComment);
    } else if (c == ';' && rules_.semicolon) {
      add(NcWordKind::kComment, at_, line_.size());
      at_ = line_.size();
    } else if (c == '[') {
      readUntil(']', NcWordKind::kMacro);
    } else if (c == '#') {
      std::size_t end = at_ + 1;
      while (end < line_.size() && (IsDigit(line_[end]) || IsLetter(line_[end]))) ++end;
      add(NcWordKind::kMacro, at_, end);
      at_ = end;
    } else if (c == '%' || (c == ':' && firstWord())) {
      add(NcWordKind::kProgram, at_, skipDigits(at_ + 1));
      at_ = words_.back().end;
    } else if (IsLetter(c)) {
      readLetters();
    } else if (IsDigit(c)) {
      readBareNumber();
    } else {
      add(c == '/' ? NcWordKind::kSkip : NcWordKind::kPlain, at_, at_ + 1);
      ++at_;
    }
  }

  void readUntil(char close, NcWordKind kind) {
    const std::size_t end = line_.find(close, at_ + 1);
    const std::size_t stop = end == std::string_view::npos ? line_.size() : end + 1;
    add(kind, at_, stop);
    at_ = stop;
  }

  bool firstWord() const {
    return std::none_of(words_.begin(), words_.end(), [](const NcWord& word) {
      return word.kind != NcWordKind::kSkip && word.kind != NcWordKind::kComment;
    });
  }

  void readLetters() {
    std::size_t end = at_;
    while (end < line_.size() && IsLetter(line_[end])) ++end;
    if (end - at_ == 1) {
      readAddressWord();
      return;
    }
    const std::string_view word = line_.substr(at_, end - at_);
    NcWordKind kind = InList(word, kMacroKeywords) ? NcWordKind::kMacro : NcWordKind::kOther;
    for (const WordJump& form : rules_.jumps) {
      if (!form.keyword.empty() && SameWord(word, form.keyword)) {
        kind = NcWordKind::kJump;
        active_.push_back(&form);
      }
    }
    if (kind == NcWordKind::kOther) end = readName(end);
    add(kind, at_, end);
    at_ = end;
  }

  // A name such as Siemens' LABEL1 is one word, digits and all; after GOTOB
  // it is the jump's label, so the digits name no block.
  std::size_t readName(std::size_t end) {
    while (end < line_.size() &&
           (IsDigit(line_[end]) || IsLetter(line_[end]) || line_[end] == '_')) {
      ++end;
    }
    std::erase_if(active_, [](const WordJump* f) { return f->address == 0; });
    return end;
  }

  // A letter, blanks only after N, then a signed or decimal number.
  void readAddressWord() {
    const char letter = Upper(line_[at_]);
    const bool first = firstWord();
    std::size_t digits = at_ + 1;
    if (letter == rules_.blockAddress) {
      while (digits < line_.size() && IsBlank(line_[digits])) ++digits;
    }
    std::size_t end = digits;
    if (end < line_.size() && (line_[end] == '-' || line_[end] == '+')) ++end;
    end = skipDigits(end);
    if (end < line_.size() && line_[end] == '.') end = skipDigits(end + 1);
    if (takeTarget(letter, digits, end)) return;
    NcWordKind kind = AddressKind(letter);
    if (letter == rules_.blockAddress && first) kind = NcWordKind::kBlockNumber;
    if (letter == 'O' && first) kind = NcWordKind::kProgram;
    if (startsJump(letter, line_.substr(digits, end - digits))) {
      kind = NcWordKind::kJump;
      unusedTriggers_.push_back({words_.size(), letter});
    }
    add(kind, at_, end);
    at_ = end;
  }

  bool takeTarget(char letter, std::size_t digits, std::size_t end) {
    const auto form = std::find_if(active_.begin(), active_.end(), [&](const WordJump* f) {
      return f->address == letter ||
             (f->address == 0 && letter == rules_.blockAddress && !f->keyword.empty());
    });
    if (form == active_.end() || digits == end || !IsDigit(line_[digits])) return false;
    add(NcWordKind::kJump, at_, digits);
    add(NcWordKind::kJumpTarget, digits, skipDigits(digits));
    at_ = words_.back().end;
    if ((*form)->address == 0) active_.erase(form);
    unusedTriggers_.clear();  // each trigger takes one line's targets
    return true;
  }

  bool startsJump(char letter, std::string_view number) {
    int code = -1;
    const auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), code);
    if (error != std::errc() || ptr != number.data() + number.size()) return false;
    bool jump = false;
    for (const WordJump& form : rules_.jumps) {
      if (form.keyword.empty() && form.letter == letter && form.code == code) {
        active_.push_back(&form);
        jump = true;
      }
    }
    return jump;
  }

  void readBareNumber() {
    const std::size_t end = skipDigits(at_);
    const auto form = std::find_if(active_.begin(), active_.end(),
                                   [](const WordJump* f) { return f->address == 0; });
    if (form == active_.end()) {
      add(NcWordKind::kPlain, at_, end);
    } else {
      add(NcWordKind::kJumpTarget, at_, end);
      active_.erase(form);
    }
    at_ = end;
  }

  std::string_view line_;
  const NcWordRules& rules_;
  std::vector<NcWord>& words_;
  std::vector<const WordJump*> active_;
  // Coded jump words that have named no block yet: their index and letter.
  std::vector<std::pair<std::size_t, char>> unusedTriggers_;
  std::size_t at_ = 0;
};

}  // namespace

void ReadWords(std::string_view line, const NcWordRules& rules, std::vector<NcWord>& words) {
  words.clear();
  WordReader(line, rules, words).read();
}

std::string BlockKey(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return digits.empty() ? std::string() : std::string("0");
  return std::string(digits.substr(first));
}

BlockNumberSpan FindBlockNumber(std::string_view line, const std::vector<NcWord>& words) {
  for (const NcWord& word : words) {
    if (word.kind != NcWordKind::kBlockNumber) continue;
    std::uint32_t digits = IsDigit(line[word.begin]) ? word.begin : word.begin + 1;
    while (digits < word.end && IsBlank(line[digits])) ++digits;
    if (digits == word.end || !IsDigit(line[digits])) return {};
    return {true, word.begin, digits, word.end};
  }
  return {};
}

}  // namespace fnu
