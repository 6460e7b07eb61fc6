#include "numbering/nc_program.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "files/file_error.h"

namespace fnu {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

std::size_t SkipDigits(std::string_view text, std::size_t at) {
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at;
}

// Past a bracketed expression starting at `at`, nested brackets included; an
// unclosed one runs to the end of the line.
std::size_t SkipBracket(std::string_view text, std::size_t at) {
  int depth = 0;
  for (; at < text.size(); ++at) {
    if (text[at] == '[') ++depth;
    if (text[at] == ']' && --depth == 0) return at + 1;
  }
  return at;
}

// Past blanks and "(...)" comments from `at` on; an unclosed comment runs to
// the end of the line. The control reads neither, so a word's letter and its
// value may stand on either side of them: "GOTO (END) 3", "P(START)10".
std::size_t SkipFiller(std::string_view text, std::size_t at) {
  for (at = SkipBlanks(text, at); at < text.size() && text[at] == '('; at = SkipBlanks(text, at)) {
    const std::size_t close = text.find(')', at);
    if (close == std::string_view::npos) return text.size();
    at = close + 1;
  }
  return at;
}

// Nothing but blanks and comments from `at` on: "(...)" groups, an unclosed
// "(" that runs to the end of the line, or ";" and the rest of the line.
bool OnlyCommentsFrom(std::string_view text, std::size_t at) {
  for (at = SkipBlanks(text, at); at < text.size(); at = SkipBlanks(text, at)) {
    if (text[at] == ';' || text[at] == '\r') return true;
    if (text[at] != '(') return false;
    const std::size_t close = text.find(')', at);
    if (close == std::string_view::npos) return true;
    at = close + 1;
  }
  return true;
}

// A block number as a key: its digits without leading zeros.
std::string KeyOf(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string("0") : std::string(digits.substr(first));
}

bool AllDigits(std::string_view text) {
  return !text.empty() && SkipDigits(text, 0) == text.size();
}

std::optional<int> WholeValue(std::string_view value) {
  int number = 0;
  const auto result = std::from_chars(value.data(), value.data() + value.size(), number);
  if (result.ec != std::errc() || result.ptr != value.data() + value.size()) return std::nullopt;
  return number;
}

// How far the number a jump names can be read from the text alone.
enum class Reading : std::uint8_t {
  kPlain,     // digits: a block number
  kComputed,  // a variable, an expression or a decimal point: known when the program runs
  kUnclear,   // a sign, no number at all, or digits split by blanks or a comment
};

// Whether digits ending at `end` go on after blanks or a comment ("GOTO 1 0"),
// which a control that ignores both might read as one number.
bool SplitDigits(std::string_view text, std::size_t end) {
  const std::size_t next = SkipFiller(text, end);
  return next != end && next < text.size() && IsDigit(text[next]);
}

// An address letter and its value: "P100", "X-1.5", "P#1" or "P[#1+2]". For
// the letters that may name a block, also a letter without a value
// (begin == end), which must not pass for no word at all.
struct Word {
  char letter;
  std::size_t begin;  // of the value
  std::size_t end;
  bool computed;  // a variable or an expression
  bool split;     // digits that go on after blanks or a comment
};

// A jump written as a keyword: GOTO n, or Okuma's IF [...] Nn.
struct Jump {
  std::size_t begin;
  std::size_t end;
  Reading reading;
  std::string words;
};

struct Scan {
  std::vector<Word> words;
  std::vector<Jump> jumps;
};

// Reads the words of a block from `at` on, passing over comments, bracketed
// expressions and keywords (IF, WHILE, DO, EQ, ...), whose letters are not
// addresses: "[#1 LT 10]" holds no T word.
// `scan` is the caller's, so that its vectors keep their room from line to line.
void ScanBlock(std::string_view s, std::size_t at, Scan& scan) {
  scan.words.clear();
  scan.jumps.clear();
  const auto jumpTarget = [&](std::size_t from, const std::string& keyword) {
    std::size_t target = SkipFiller(s, from);
    if (target + 1 < s.size() && Upper(s[target]) == 'N' && IsLetter(s[target + 1])) {
      return target;  // Okuma's named sequence, GOTO NLOOP1: names keep their places
    }
    if (target < s.size() && Upper(s[target]) == 'N') {
      const std::size_t digits = SkipFiller(s, target + 1);
      // Okuma names the block with its N: GOTO N100
      if (digits < s.size() && IsDigit(s[digits])) target = digits;
    }
    const auto words = [&](std::size_t end) {
      return keyword + std::string(s.substr(target, end - target));
    };
    if (target < s.size() && IsDigit(s[target])) {
      const std::size_t end = SkipDigits(s, target);
      if (end < s.size() && s[end] == '.') {
        scan.jumps.push_back({target, end, Reading::kComputed, words(end + 1)});
      } else {
        if (SplitDigits(s, end)) {
          const std::size_t rest = SkipDigits(s, SkipFiller(s, end));
          scan.jumps.push_back({target, end, Reading::kUnclear, words(rest)});
          return rest;
        }
        scan.jumps.push_back({target, end, Reading::kPlain, words(end)});
      }
      return end;
    }
    if (target < s.size() && (s[target] == '#' || s[target] == '[')) {
      std::size_t end = s[target] == '[' ? SkipBracket(s, target) : target + 1;
      if (s[target] == '#') {
        if (end < s.size() && s[end] == '[') end = SkipBracket(s, end);
        end = SkipDigits(s, end);
      }
      scan.jumps.push_back({target, end, Reading::kComputed, words(end)});
      return end;
    }
    // A sign, or no number: the control may jump somewhere this reading
    // cannot name, so the jump is kept as one that cannot be followed.
    std::size_t end = target;
    if (end < s.size() && (s[end] == '+' || s[end] == '-')) end = SkipDigits(s, end + 1);
    scan.jumps.push_back({target, end, Reading::kUnclear, words(end)});
    return end;
  };

  while (at < s.size()) {
    const char c = s[at];
    if (c == '(') {
      const std::size_t close = s.find(')', at);
      if (close == std::string_view::npos) break;
      at = close + 1;
    } else if (c == ';') {
      break;
    } else if (c == '[') {
      at = SkipBracket(s, at);
    } else if (IsLetter(c)) {
      std::size_t runEnd = at;
      while (runEnd < s.size() && IsLetter(s[runEnd])) ++runEnd;
      if (runEnd - at >= 2) {
        std::string keyword(s.substr(at, runEnd - at));
        for (char& k : keyword) k = Upper(k);
        // "GO TO": the control ignores the blank.
        if (keyword == "GO") {
          const std::size_t to = SkipBlanks(s, runEnd);
          if (to + 2 <= s.size() && Upper(s[to]) == 'T' && Upper(s[to + 1]) == 'O' &&
              (to + 2 == s.size() || !IsLetter(s[to + 2]))) {
            keyword = "GOTO";
            runEnd = to + 2;
          }
        }
        if (keyword == "GOTO") {
          at = jumpTarget(runEnd, "GOTO ");
        } else if (keyword == "IF") {
          std::size_t next = SkipBlanks(s, runEnd);
          if (next < s.size() && s[next] == '[') {
            next = SkipBracket(s, next);
            const std::size_t label = SkipFiller(s, next);
            if (label < s.size() && Upper(s[label]) == 'N' && SkipFiller(s, label + 1) < s.size() &&
                IsDigit(s[SkipFiller(s, label + 1)])) {
              next = jumpTarget(label, "IF [...] N");
            }
          }
          at = next;
        } else {
          at = runEnd;
        }
        continue;
      }
      std::size_t value = SkipFiller(s, at + 1);
      if (value < s.size() && (s[value] == '#' || s[value] == '[')) {
        std::size_t end = s[value] == '[' ? SkipBracket(s, value) : value + 1;
        if (s[value] == '#') {
          if (end < s.size() && s[end] == '[') end = SkipBracket(s, end);
          end = SkipDigits(s, end);
        }
        scan.words.push_back({Upper(c), value, end, true, false});
        at = end;
        continue;
      }
      std::size_t end = value;
      if (end < s.size() && (s[end] == '+' || s[end] == '-')) ++end;
      while (end < s.size() && (IsDigit(s[end]) || s[end] == '.')) ++end;
      if (std::any_of(s.begin() + value, s.begin() + end, IsDigit)) {
        scan.words.push_back({Upper(c), value, end, false, SplitDigits(s, end)});
        at = end;
      } else if (Upper(c) == 'P' || Upper(c) == 'Q' || Upper(c) == 'H') {
        scan.words.push_back({Upper(c), end, end, false, false});
        at = std::max(end, at + 1);
      } else {
        at = at + 1;
      }
    } else {
      ++at;
    }
  }
}

// The letters of words that neither name a block nor tell anything about the
// program: axes, feed, speed, radius.
constexpr std::string_view kPlainLetters = "XYZABCIJKUVWFSER";

// Whether the block from `at` on holds nothing but motion: words of
// kPlainLetters and G0-G3. Most lines of a long program are such blocks,
// which the full scan would only pass over, slowly.
bool PlainMotion(std::string_view s, std::size_t at) {
  static const auto kinds = [] {
    std::array<std::uint8_t, 256> table{};  // 0: ends the shortcut
    for (const char c : std::string_view("0123456789.+- \t"))
      table[static_cast<unsigned char>(c)] = 1;
    for (const char c : kPlainLetters) table[static_cast<unsigned char>(c)] = 2;
    table['G'] = 3;
    return table;
  }();
  if (at >= s.size() || kinds[static_cast<unsigned char>(s[at])] < 2) return false;
  for (; at < s.size(); ++at) {
    const std::uint8_t kind = kinds[static_cast<unsigned char>(s[at])];
    if (kind == 0) return false;
    if (kind == 3) {
      // G0 to G3, G00 to G03, and nothing longer.
      std::size_t digit = at + 1;
      if (digit < s.size() && s[digit] == '0') ++digit;
      if (digit >= s.size() || s[digit] < '0' || s[digit] > '3') return false;
      if (digit + 1 < s.size() && (IsDigit(s[digit + 1]) || s[digit + 1] == '.')) return false;
      at = digit;
    }
  }
  return true;
}

// A reference waiting for what only the whole text tells: whether its
// program ends with M30, which programs the file holds, the machine kind.
struct Pending {
  enum class Kind { kLocal, kReturn, kBlockOfProgram, kCycle } kind;
  std::size_t line;
  std::size_t begin;
  std::size_t end;
  Reading reading;
  std::string words;
  std::string programKey;  // kBlockOfProgram: the P of M98 Pp Hn; empty: this program
  bool programComputed = false;
  std::string key;  // of the digits, when plain
  std::size_t program = 0;
};

struct Evidence {
  std::optional<std::size_t> firstCycle;  // line of the first G70-G73 with P or Q
  bool lathe = false;
  bool mill = false;
};

}  // namespace

struct NcScanner::State {
  std::string sourceName;
  NumberingRules rules;
  std::vector<NcProgram> programs{1};
  std::size_t index = 0;  // of the next line
  std::string key;
  NcLine line;
  Scan scan;
  std::vector<int> m, g;
  std::vector<Pending> pending;
  Evidence evidence;
  bool headOnly = false;
};

NcScanner::NcScanner(const std::string& sourceName, const NumberingRules& rules, bool headOnly)
    : state_(std::make_unique<State>()) {
  state_->headOnly = headOnly;
  state_->sourceName = sourceName;
  state_->rules = rules;
}

NcScanner::~NcScanner() = default;

std::string_view NcScanner::key() const { return state_->key; }

const std::vector<NcProgram>& NcScanner::programs() const { return state_->programs; }

const NcLine& NcScanner::scan(std::string_view s, std::uint8_t endSize, std::size_t begin) {
  State& st = *state_;
  const NumberingRules& rules = st.rules;
  const std::string& sourceName = st.sourceName;
  Scan& scan = st.scan;
  std::vector<int>& m = st.m;
  std::vector<int>& g = st.g;
  std::vector<Pending>& pending = st.pending;
  Evidence& evidence = st.evidence;
  const std::size_t index = st.index++;
  st.line = NcLine{};
  st.key.clear();
  NcLine& line = st.line;
  line.begin = begin;
  line.endSize = endSize;
  if (s.size() >= NcLine::kNoKey) {
    throw FileError("Cannot number", sourceName, "",
                    "line " + std::to_string(index + 1) + " is longer than 4 GiB");
  }
  line.size = static_cast<std::uint32_t>(s.size());

  std::size_t first = 0;
  if (index == 0 && s.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    first = kByteOrderMark.size();  // the mark stays first, before any number
  }
  first = SkipBlanks(s, first);

  // A program-number line starts a program.
  const bool programLine = first + 1 < s.size() && (Upper(s[first]) == 'O' || s[first] == ':') &&
                           IsDigit(s[first + 1]) && OnlyCommentsFrom(s, SkipDigits(s, first + 1));
  if (programLine) {
    const std::size_t digitsEnd = SkipDigits(s, first + 1);
    st.programs.push_back({KeyOf(s.substr(first + 1, digitsEnd - first - 1)), index});
  }
  line.program = static_cast<std::uint32_t>(st.programs.size() - 1);
  NcProgram& program = st.programs.back();

  if (rules.skipBlank && s.find_first_not_of(" \t\r", first) == std::string_view::npos) {
    line.skipped = true;
  }
  if (first < s.size()) {
    if (rules.skipComments && (s[first] == '(' || s[first] == ';') && OnlyCommentsFrom(s, first)) {
      line.skipped = true;
    }
    if (rules.skipProgramLines &&
        (programLine || (s[first] == '%' && OnlyCommentsFrom(s, first + 1)))) {
      line.skipped = true;
    }
  }

  // Where the number goes, and the old N word.
  line.headEnd = static_cast<std::uint32_t>(first);
  std::size_t body = first;
  if (first < s.size() && s[first] == '/') {
    std::size_t slashEnd = first + 1;
    if (slashEnd < s.size() && s[slashEnd] >= '1' && s[slashEnd] <= '9') ++slashEnd;
    if (rules.afterSlash) {
      line.headEnd = static_cast<std::uint32_t>(slashEnd);
      body = SkipBlanks(s, slashEnd);
    }
    first = SkipBlanks(s, slashEnd);
  }
  line.bodyBegin = line.numberBegin = line.numberEnd = static_cast<std::uint32_t>(body);
  line.named = first + 1 < s.size() && Upper(s[first]) == 'N' && IsLetter(s[first + 1]);
  // The control ignores blanks, so "N 10" is block 10 too.
  const std::size_t digits = first < s.size() && Upper(s[first]) == 'N' ? SkipBlanks(s, first + 1)
                                                                        : std::string_view::npos;
  if (digits < s.size() && IsDigit(s[digits])) {
    const std::size_t digitsEnd = SkipDigits(s, digits);
    st.key = KeyOf(s.substr(digits, digitsEnd - digits));
    line.numberBegin = static_cast<std::uint32_t>(first);
    line.numberEnd = static_cast<std::uint32_t>(SkipBlanks(s, digitsEnd));
  }

  const std::size_t bodyFrom = line.numberBegin == line.numberEnd ? first : line.numberEnd;
  if (st.headOnly || PlainMotion(s, bodyFrom)) return line;
  ScanBlock(s, bodyFrom, scan);
  for (const Jump& jump : scan.jumps) {
    pending.push_back({Pending::Kind::kLocal,
                       index,
                       jump.begin,
                       jump.end,
                       jump.reading,
                       jump.words,
                       {},
                       false,
                       {},
                       0});
  }
  m.clear();
  g.clear();
  const Word* p = nullptr;
  const Word* q = nullptr;
  const Word* h = nullptr;
  bool hasT = false, hasU = false, hasZ = false, hasR = false, hasIjl = false, hasXyz = false;
  std::size_t longT = 0;
  for (const Word& word : scan.words) {
    const std::string_view value = s.substr(word.begin, word.end - word.begin);
    const std::optional<int> whole = word.computed ? std::nullopt : WholeValue(value);
    switch (word.letter) {
      case 'M':
        if (whole) m.push_back(*whole);
        break;
      case 'G':
        if (whole) g.push_back(*whole);
        break;
      case 'P':
        if (!p) p = &word;
        break;
      case 'Q':
        if (!q) q = &word;
        break;
      case 'H':
        if (!h) h = &word;
        break;
      case 'T':
        hasT = true;
        if (AllDigits(value)) longT = std::max(longT, value.size());
        break;
      case 'U':
      case 'W':
        hasU = true;
        break;
      case 'Z':
        hasZ = hasXyz = true;
        break;
      case 'R':
        hasR = true;
        break;
      case 'I':
      case 'J':
      case 'K':
      case 'L':
        hasIjl = true;
        break;
      case 'X':
      case 'Y':
        hasXyz = true;
        break;
      default:
        break;
    }
  }
  const auto has = [](const std::vector<int>& codes, std::initializer_list<int> wanted) {
    return std::any_of(codes.begin(), codes.end(), [&](int code) {
      return std::find(wanted.begin(), wanted.end(), code) != wanted.end();
    });
  };
  const auto add = [&](Pending::Kind kind, const Word* word, const std::string& words) {
    const std::string_view value = s.substr(word->begin, word->end - word->begin);
    const Reading reading = value.empty() || value[0] == '+' || value[0] == '-' || word->split
                                ? Reading::kUnclear
                            : word->computed || !AllDigits(value) ? Reading::kComputed
                                                                  : Reading::kPlain;
    pending.push_back({kind,
                       index,
                       word->begin,
                       word->end,
                       reading,
                       words + std::string(value),
                       {},
                       false,
                       {},
                       0});
  };

  line.hasM6 = has(m, {6});
  line.toolChange = hasT;
  if (line.hasM6) program.hasM6 = true;
  if (has(m, {30, 2})) program.ends = true;
  if (p && has(m, {97})) add(Pending::Kind::kLocal, p, "M97 P");
  if (p && has(m, {96})) add(Pending::Kind::kLocal, p, "M96 P");
  if (p && has(m, {99})) add(Pending::Kind::kReturn, p, "M99 P");
  if (h && has(m, {98})) {
    add(Pending::Kind::kBlockOfProgram, h, "M98 H");
    if (p) {
      const std::string_view value = s.substr(p->begin, p->end - p->begin);
      pending.back().programComputed = p->computed || !AllDigits(value);
      if (!pending.back().programComputed) pending.back().programKey = KeyOf(value);
      pending.back().words =
          "M98 P" + std::string(value) + " H" + std::string(s.substr(h->begin, h->end - h->begin));
    }
  }
  if (has(g, {70, 71, 72, 73})) {
    if (p || q) {
      if (!evidence.firstCycle) evidence.firstCycle = index;
      const std::string cycle =
          "G" + std::to_string(*std::find_if(g.begin(), g.end(),
                                             [](int code) { return code >= 70 && code <= 73; }));
      if (p) add(Pending::Kind::kCycle, p, cycle + " P");
      if (q) add(Pending::Kind::kCycle, q, cycle + " Q");
      // The finishing cycle names its blocks and nothing else.
      if (p && q && !hasXyz && !hasR && !hasIjl) evidence.lathe = true;
    }
    if (hasU) evidence.lathe = true;
    if ((hasZ && hasR) || hasIjl) evidence.mill = true;
  }
  if (longT >= 4) evidence.lathe = true;  // T0101: tool and offset, as lathes write it
  if (line.hasM6 || has(g, {43, 17})) evidence.mill = true;
  // What finish() needs of this line once it is gone.
  for (auto ref = pending.rbegin(); ref != pending.rend() && ref->line == index; ++ref) {
    ref->program = line.program;
    if (ref->reading == Reading::kPlain)
      ref->key = KeyOf(s.substr(ref->begin, ref->end - ref->begin));
  }
  return line;
}

std::vector<BlockReference> NcScanner::finish() {
  State& st = *state_;
  const NumberingRules& rules = st.rules;
  const std::string& sourceName = st.sourceName;
  const Evidence& evidence = st.evidence;
  std::vector<BlockReference> references;
  // G70-G73 P/Q name blocks on a lathe only.
  bool lathe = rules.machine == NumberingRules::Machine::kLathe;
  if (rules.machine == NumberingRules::Machine::kDetect && evidence.firstCycle) {
    if (evidence.lathe == evidence.mill) {
      throw FileError("Cannot number", sourceName, "",
                      "line " + std::to_string(*evidence.firstCycle + 1) +
                          ": cannot tell whether the P and Q of this cycle name blocks (a lathe's "
                          "G70-G73) or not (a mill's); say --lathe or --mill");
    }
    lathe = evidence.lathe;
  }

  for (const Pending& ref : st.pending) {
    if (ref.kind == Pending::Kind::kCycle && !lathe) continue;
    BlockReference reference;
    reference.line = ref.line;
    reference.begin = ref.begin;
    reference.end = ref.end;
    reference.words = ref.words;
    reference.program = ref.program;
    const bool computed = ref.reading != Reading::kPlain;
    if (!computed) reference.key = ref.key;
    if (ref.kind == Pending::Kind::kReturn && !st.programs[reference.program].ends) {
      // In a subprogram, M99 Pn goes back to block n of whichever program
      // called it (Fanuc); Haas reads it as a jump within the subprogram.
      // Neither can be told from this file alone.
      reference.kind = BlockReference::Kind::kCaller;
    } else if (ref.kind == Pending::Kind::kBlockOfProgram &&
               (ref.programComputed || !ref.programKey.empty())) {
      if (ref.programComputed) {
        reference.kind = BlockReference::Kind::kCaller;  // a block of some program
      } else {
        const auto target = std::find_if(
            st.programs.begin(), st.programs.end(),
            [&](const NcProgram& program) { return program.number == ref.programKey; });
        // A program kept in another file: its blocks are not renumbered here.
        if (target == st.programs.end()) continue;
        reference.kind = BlockReference::Kind::kProgram;
        reference.program = static_cast<std::size_t>(target - st.programs.begin());
      }
    } else {
      reference.kind = BlockReference::Kind::kLocal;
    }
    if (computed) {
      // A number in some other program: any block of any program.
      if (reference.kind != BlockReference::Kind::kLocal &&
          reference.kind != BlockReference::Kind::kProgram) {
        reference.program = kAnyProgram;
      }
      reference.kind = ref.reading == Reading::kUnclear ? BlockReference::Kind::kUnclear
                                                        : BlockReference::Kind::kComputed;
    }
    references.push_back(std::move(reference));
  }
  return references;
}

NcText ReadNcText(const std::string& sourceName, std::string_view text,
                  const NumberingRules& rules) {
  NcText nc;
  nc.text = text;
  nc.lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  NcScanner scanner(sourceName, rules);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lineFeed = text.find('\n', at);
    std::size_t size = (lineFeed == std::string_view::npos ? text.size() : lineFeed) - at;
    std::uint8_t endSize = 0;
    if (lineFeed != std::string_view::npos) {
      endSize = 1;
      if (size > 0 && text[lineFeed - 1] == '\r') {
        --size;
        endSize = 2;
      }
    }
    NcLine line = scanner.scan(text.substr(at, size), endSize, at);
    if (!scanner.key().empty()) {
      line.key = static_cast<std::uint32_t>(nc.keys.size());
      nc.keys.emplace_back(scanner.key());
    }
    nc.lines.push_back(line);
    at = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
  }
  nc.programs = scanner.programs();
  nc.references = scanner.finish();
  return nc;
}

}  // namespace fnu
