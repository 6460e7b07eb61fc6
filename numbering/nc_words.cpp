#include "numbering/nc_words.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "numbering/nc_text_scan.h"

namespace fnu::scan {

namespace {

// Whether digits ending at `end` go on after blanks or a comment ("GOTO 1 0"),
// which a control that ignores both might read as one number.
bool SplitDigits(std::string_view text, std::size_t end) {
  const std::size_t next = SkipFiller(text, end);
  return next != end && next < text.size() && IsDigit(text[next]);
}

// Past a variable or expression at `at`: "#22", "#[#1+2]", "[#1+10]".
std::size_t SkipComputed(std::string_view s, std::size_t at) {
  if (s[at] == '[') return SkipBracket(s, at);
  std::size_t end = at + 1;
  if (end < s.size() && s[end] == '[') end = SkipBracket(s, end);
  return SkipDigits(s, end);
}

std::optional<int> WholeValue(std::string_view value) {
  int number = 0;
  const auto result = std::from_chars(value.data(), value.data() + value.size(), number);
  if (result.ec != std::errc() || result.ptr != value.data() + value.size()) return std::nullopt;
  return number;
}

// What the dialect table says of a keyword, gathered over its rows.
struct KeywordForm {
  std::string text;
  bool jumps = false;            // its target follows it: GOTO 10, GOTOF NAME, RPT N10, N20
  bool addressed = false;        // the target is an address after a condition: IF [...] N10
  bool callsLabel = false;       // it jumps when the label keyword follows: CALL LBL 2
  const char* second = nullptr;  // what stands before a second target: ",", "TO", " "
  bool labelsOnly = false;       // a number after it cannot be followed
  std::uint8_t labels = 0;       // the label syntax of the rows it belongs to
};

const std::vector<KeywordForm>& KeywordForms() {
  return FromDialectTable([] {
    std::vector<KeywordForm> forms;
    const auto formOf = [&](const std::string& text) -> KeywordForm& {
      for (KeywordForm& form : forms) {
        if (form.text == text) return form;
      }
      return forms.emplace_back(KeywordForm{text});
    };
    for (const DialectRow& row : Dialects()) {
      for (const JumpForm& jump : row.jumps) {
        const std::string_view trigger = jump.trigger, address = jump.address;
        const bool code = trigger.size() > 1 && (trigger[0] == 'G' || trigger[0] == 'M') &&
                          AllDigits(trigger.substr(1));
        if (trigger.empty() || code) continue;
        KeywordForm& form = formOf(std::string(trigger));
        form.labels |= row.labels;
        const bool label = row.labelKeyword != nullptr && address == row.labelKeyword;
        form.callsLabel = form.callsLabel || (label && jump.kind == JumpKind::kLabel);
        form.jumps = form.jumps || address.empty();
        form.addressed = form.addressed || (address.size() == 1 && jump.kind != JumpKind::kData);
        if (jump.secondTarget != nullptr) form.second = jump.secondTarget;
        form.labelsOnly = form.labelsOnly || jump.labelsOnly;
      }
    }
    return forms;
  });
}

const KeywordForm* KeywordFormOf(std::string_view keyword) {
  for (const KeywordForm& form : KeywordForms()) {
    if (form.text == keyword) return &form;
  }
  return nullptr;
}

// The keywords that define a label: LBL 2.
bool DefinesLabel(std::string_view keyword) {
  for (const DialectRow& row : Dialects()) {
    if (row.labelKeyword != nullptr && keyword == row.labelKeyword) return true;
  }
  return false;
}

// The label keyword at `at`, "LBL": its length; 0 for none.
std::size_t LabelKeywordAt(std::string_view s, std::size_t at) {
  for (const DialectRow& row : Dialects()) {
    if (row.labelKeyword != nullptr && StartsWithUpper(s, at, row.labelKeyword)) {
      return std::string_view(row.labelKeyword).size();
    }
  }
  return 0;
}

// A label as a jump names it: Okuma's NLOOP1 (also a Siemens name),
// Heidenhain's LBL, ISG's [NAME], a Siemens name. 0: no label.
std::uint8_t LabelAt(std::string_view s, std::size_t at, const KeywordForm* form) {
  if (at >= s.size()) return 0;
  if (s[at] == '[') return form != nullptr ? form->labels & kBracketNames : 0;
  if (!IsLetter(s[at]) && s[at] != '_') return 0;
  if (LabelKeywordAt(s, at) != 0) return kLblNumbers;
  if (Upper(s[at]) == 'N') {
    const std::size_t next = SkipFiller(s, at + 1);
    if (next < s.size() && (IsDigit(s[next]) || s[next] == '#' || s[next] == '[')) return 0;
    if (next < s.size() && IsLetter(s[next])) return kSequenceNames | kColonNames;
    return 0;
  }
  return kColonNames;
}

// Where a label's name that starts at `at` ends.
std::size_t LabelNameEnd(std::string_view s, std::size_t at) {
  std::size_t end = at;
  while (end < s.size() && !IsBlank(s[end]) && s[end] != '(' && s[end] != ';' && s[end] != ',' &&
         s[end] != ')') {
    ++end;
  }
  return end;
}

// A label of the syntax `label` at `target`.
Target ReadLabelTarget(std::string_view s, std::size_t target, const std::string& keyword,
                       std::uint8_t label) {
  std::size_t end = LabelNameEnd(s, target);
  // LBL 2, LBL "NAME": the label is the word after LBL.
  if (label == kLblNumbers && end == target + LabelKeywordAt(s, target)) {
    end = LabelNameEnd(s, SkipBlanks(s, end));
  }
  return {target, end, Reading::kUnclear,
          keyword + " " + std::string(s.substr(target, end - target)), label};
}

// A block number at `target`, with or without its N, or a computed one.
Target ReadNumberTarget(std::string_view s, std::size_t target, const std::string& keyword) {
  if (target < s.size() && Upper(s[target]) == 'N') {
    const std::size_t digits = SkipFiller(s, target + 1);
    // Okuma and ISG name the block with its N: GOTO N100
    if (digits < s.size() && IsDigit(s[digits])) target = digits;
  }
  const auto words = [&](std::size_t end) {
    return keyword + " " + std::string(s.substr(target, end - target));
  };
  if (target < s.size() && IsDigit(s[target])) {
    const std::size_t end = SkipDigits(s, target);
    if (end < s.size() && s[end] == '.') return {target, end, Reading::kComputed, words(end + 1)};
    if (SplitDigits(s, end)) {
      const std::size_t rest = SkipDigits(s, SkipFiller(s, end));
      return {target, end, Reading::kUnclear, words(rest)};
    }
    return {target, end, Reading::kPlain, words(end)};
  }
  if (target < s.size() && (s[target] == '#' || s[target] == '[')) {
    const std::size_t end = SkipComputed(s, target);
    return {target, end, Reading::kComputed, words(end)};
  }
  // A sign, or no number: the control may jump somewhere this reading
  // cannot name, so the jump is kept as one that cannot be followed.
  std::size_t end = target;
  if (end < s.size() && (s[end] == '+' || s[end] == '-')) end = SkipDigits(s, end + 1);
  return {target, end, Reading::kUnclear, words(end)};
}

// The block or label a jump keyword names, from `from` on; the target's end
// is where the scan goes on.
Target ReadTargetWord(std::string_view s, std::size_t from, const std::string& keyword,
                      const KeywordForm* form) {
  const std::size_t target = SkipFiller(s, from);
  if (const std::uint8_t label = LabelAt(s, target, form)) {
    return ReadLabelTarget(s, target, keyword, label);
  }
  return ReadNumberTarget(s, target, keyword);
}

// The same, with where the word naming the target starts.
Target ReadTarget(std::string_view s, std::size_t from, const std::string& keyword,
                  const KeywordForm* form) {
  Target target = ReadTargetWord(s, from, keyword, form);
  target.word = std::min(SkipFiller(s, from), target.begin);
  return target;
}

// Where a second target starts after `at`, the end of the first, when the
// keyword names two ("RPT N10, N20", "BLOCK N20 TO N30", "REPEAT START
// END"); npos for none.
std::size_t SecondTargetAt(std::string_view s, std::size_t at, std::string_view separator) {
  const std::size_t next = SkipBlanks(s, at);
  if (next >= s.size()) return std::string_view::npos;
  if (separator == " ") {
    // A second name or number, but no assignment such as P=2.
    std::size_t end = next;
    while (end < s.size() && (IsLetter(s[end]) || IsDigit(s[end]) || s[end] == '_')) ++end;
    const bool name = next > at && end > next && (IsLetter(s[next]) || s[next] == '_');
    return name && SkipBlanks(s, end) < s.size() && s[SkipBlanks(s, end)] == '='
               ? std::string_view::npos
           : name ? next
                  : std::string_view::npos;
  }
  if (!StartsWithUpper(s, next, separator)) return std::string_view::npos;
  const std::size_t after = next + separator.size();
  if (IsLetter(separator.back()) && after < s.size() && IsLetter(s[after])) {
    return std::string_view::npos;
  }
  return after;
}

// Okuma's IF [...] Nn, which jumps without a GOTO; returns where the scan
// goes on.
std::size_t ReadAddressedTarget(std::string_view s, std::size_t runEnd, Keyword& entry) {
  std::size_t next = SkipBlanks(s, runEnd);
  if (next >= s.size() || s[next] != '[') return next;
  next = SkipBracket(s, next);
  const std::size_t label = SkipFiller(s, next);
  const std::size_t digits = label < s.size() ? SkipFiller(s, label + 1) : s.size();
  // IF [...] NLOOP1 jumps to a sequence name as IF [...] N10 to a number.
  const bool named = label + 1 < s.size() && IsLetter(s[label + 1]);
  if (label < s.size() && Upper(s[label]) == 'N' && digits < s.size() &&
      (IsDigit(s[digits]) || named)) {
    entry.jumps = true;
    entry.target = ReadTarget(s, label, entry.text + " [...]", nullptr);
    next = entry.target.end;
  }
  return next;
}

// A jump keyword's targets: the first, and a second where the form names
// two; each a keyword entry of its own. Returns where the scan goes on.
std::size_t ReadJumpTargets(std::string_view s, std::size_t runEnd, const KeywordForm* form,
                            Keyword entry, Block& block) {
  entry.jumps = true;
  // #RPT [N10, N20, 3]: the range in brackets.
  const std::size_t bracket = SkipBlanks(s, runEnd);
  if (form->second != nullptr && *form->second == ',' && bracket < s.size() && s[bracket] == '[') {
    const std::size_t inside = SkipBlanks(s, bracket + 1);
    if (inside + 1 < s.size() && Upper(s[inside]) == 'N' && IsDigit(s[inside + 1])) {
      runEnd = inside;
    }
  }
  const auto read = [&](std::size_t from) {
    entry.target = ReadTarget(s, from, entry.text, form);
    if (form->labelsOnly && entry.target.label == 0) entry.target.reading = Reading::kUnclear;
    block.keywords.push_back(entry);
    return std::max(from, entry.target.end);
  };
  const std::size_t next = read(runEnd);
  if (form->second == nullptr) return next;
  const std::size_t second = SecondTargetAt(s, next, form->second);
  return second == std::string_view::npos ? next : read(second);
}

// Whether the text at `at` begins as `pattern` says: a blank stands for
// any blanks, "#" for a digit, a letter for itself in either case.
bool BeginsAs(std::string_view s, std::size_t at, std::string_view pattern) {
  for (const char p : pattern) {
    if (p == ' ') {
      at = SkipBlanks(s, at);
      continue;
    }
    if (at >= s.size() || (p == '#' ? !IsDigit(s[at]) : Upper(s[at]) != p)) return false;
    ++at;
  }
  return true;
}

// Whether the parenthesis whose text starts at `at` begins with a statement
// where a dialect writes them: "(GOTO N40)", "(CALL 3)", "(IF P1 EQ 0 ...)",
// never a comment such as "(SUB)", "(GOTO 99)" or "(IF NEEDED)".
bool StatementAt(std::string_view s, std::size_t at) {
  at = SkipBlanks(s, at);
  if (at >= s.size() || !IsLetter(s[at])) return false;
  for (const DialectRow& row : Dialects()) {
    for (const char* pattern : row.statements) {
      if (BeginsAs(s, at, pattern)) return true;
    }
  }
  return false;
}

// Whether the keyword at `at` comes right after a quoted program name,
// CALL "PART" BLOCK N20 TO N30: its blocks are that program's, which is
// kept in a file of its own.
bool AfterProgramName(std::string_view s, std::size_t at) {
  std::size_t before = at;
  while (before > 0 && IsBlank(s[before - 1])) --before;
  return before > 0 && before < at && s[before - 1] == '"';
}

// "GO TO" as the control reads it: one keyword. Moves `runEnd` past it.
void JoinGoTo(std::string_view s, std::string& keyword, std::size_t& runEnd) {
  if (keyword != "GO") return;
  const std::size_t to = SkipBlanks(s, runEnd);
  if (StartsWithUpper(s, to, "TO") && (to + 2 == s.size() || !IsLetter(s[to + 2]))) {
    keyword = "GOTO";
    runEnd = to + 2;
  }
}

// A run of letters (with a leading "$" or "#"), read as a keyword. Returns
// where the scan goes on.
std::size_t ReadKeyword(std::string_view s, std::size_t at, std::size_t runEnd, bool inParentheses,
                        Block& block) {
  std::string keyword(s.substr(at, runEnd - at));
  for (char& k : keyword) k = Upper(k);
  JoinGoTo(s, keyword, runEnd);
  Keyword entry{keyword};
  entry.begin = at;
  entry.end = runEnd;
  entry.inParentheses = inParentheses;
  const KeywordForm* form = KeywordFormOf(keyword);
  const bool callsLabel =
      form != nullptr && form->callsLabel && LabelKeywordAt(s, SkipBlanks(s, runEnd)) != 0;
  if (form != nullptr && (form->jumps || callsLabel) && !AfterProgramName(s, at)) {
    return ReadJumpTargets(s, runEnd, form, std::move(entry), block);
  }
  std::size_t next = runEnd;
  if (DefinesLabel(keyword)) {
    // LBL 2 defines the label that CALL LBL 2 names.
    entry.target = ReadTarget(s, at, keyword, form);
    next = std::max(runEnd, entry.target.end);
  } else if (form != nullptr && form->addressed) {
    next = ReadAddressedTarget(s, runEnd, entry);
  }
  block.keywords.push_back(std::move(entry));
  return next;
}

// The address word at `at` (a letter); returns where the scan goes on.
std::size_t ReadWord(std::string_view s, std::size_t at, Block& block) {
  const char letter = Upper(s[at]);
  std::size_t value = SkipFiller(s, at + 1);
  std::string_view index;
  const std::size_t indexEnd = SkipDigits(s, value);
  if (indexEnd > value && indexEnd < s.size() && s[indexEnd] == '=') {
    index = s.substr(value, indexEnd + 1 - value);  // N1=8001
    value = SkipBlanks(s, indexEnd + 1);
  }
  if (value < s.size() && (s[value] == '#' || s[value] == '[')) {
    const std::size_t end = SkipComputed(s, value);
    block.words.push_back({letter, index, value, end, true, false, at});
    return end;
  }
  std::size_t end = value;
  if (end < s.size() && (s[end] == '+' || s[end] == '-')) ++end;
  while (end < s.size() && (IsDigit(s[end]) || s[end] == '.')) ++end;
  if (std::any_of(s.begin() + value, s.begin() + end, IsDigit)) {
    block.words.push_back({letter, index, value, end, false, SplitDigits(s, end), at});
    const std::optional<int> whole = WholeValue(s.substr(value, end - value));
    if (whole && index.empty() && letter == 'G') block.g.push_back(*whole);
    if (whole && index.empty() && letter == 'M') block.m.push_back(*whole);
    return end;
  }
  if (letter == 'P' || letter == 'Q' || letter == 'H' || letter == 'N') {
    block.words.push_back({letter, index, end, end, false, false, at});
    return std::max(end, at + 1);
  }
  return at + 1;
}

// A run of letters from `at`: a keyword ("GOTO", "$GOTO", "#RPT"), an
// address word ("X10"), or a name that only begins with a keyword
// ("REPEAT_HERE", "GOTO_END"), which is none of them. Returns where the scan
// goes on.
std::size_t ReadRun(std::string_view s, std::size_t at, bool inStatement, Block& block) {
  std::size_t runEnd = at + 1;
  while (runEnd < s.size() && IsLetter(s[runEnd])) ++runEnd;
  if (runEnd < s.size() && s[runEnd] == '_') {
    while (runEnd < s.size() && (IsLetter(s[runEnd]) || IsDigit(s[runEnd]) || s[runEnd] == '_')) {
      ++runEnd;
    }
    return runEnd;
  }
  return runEnd - at >= 2 ? ReadKeyword(s, at, runEnd, inStatement, block) : ReadWord(s, at, block);
}

}  // namespace

void ScanBlock(std::string_view s, std::size_t at, Block& block) {
  block.words.clear();
  block.keywords.clear();
  block.g.clear();
  block.m.clear();
  block.statement = false;
  bool inStatement = false;
  while (at < s.size()) {
    const char c = s[at];
    if (c == '(' && !inStatement && StatementAt(s, at + 1)) {
      inStatement = block.statement = true;
      ++at;
    } else if (c == ')' && inStatement) {
      inStatement = false;
      ++at;
    } else if (c == '(' || c == '"') {
      const std::size_t close = s.find(c == '(' ? ')' : '"', at + 1);
      if (close == std::string_view::npos) break;
      at = close + 1;
    } else if (c == ';') {
      break;
    } else if (c == '[') {
      at = SkipBracket(s, at);
    } else if (IsLetter(c) ||
               ((c == '$' || c == '#') && at + 1 < s.size() && IsLetter(s[at + 1]))) {
      at = ReadRun(s, at, inStatement, block);
    } else {
      ++at;
    }
  }
}

}  // namespace fnu::scan
