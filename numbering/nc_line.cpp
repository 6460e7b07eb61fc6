#include "numbering/nc_line.h"

#include <algorithm>
#include <charconv>

#include "numbering/nc_text_scan.h"
#include "numbering/nc_words.h"
#include "numbering/refuse.h"

namespace fnu {

namespace {

using namespace scan;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The single-block forms of G10 (tool offsets, work coordinates); any other
// L (parameters L50, tool life L3, tool data L95, ...) opens programmable
// data that runs to G11.
constexpr int kSingleBlockG10[] = {1, 2, 10, 11, 12, 13, 20};

bool Has(const std::vector<int>& codes, int code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The start of the line: byte order mark, blanks, the block-skip mark. Sets
// the head; returns where the block's first word is.
std::size_t ReadHead(std::string_view s, const NumberingRules& rules, const ReadingState& state,
                     NcLine& line) {
  std::size_t first = 0;
  if (state.index == 0 && s.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    first = kByteOrderMark.size();  // the mark stays first, before any number
  }
  first = SkipBlanks(s, first);
  line.headEnd = static_cast<std::uint32_t>(first);
  std::size_t body = first;
  if (first < s.size() && s[first] == '/') {
    std::size_t slashEnd = first + 1;
    if (slashEnd < s.size() && IsDigit(s[slashEnd])) ++slashEnd;
    if (rules.afterSlash) {
      line.headEnd = static_cast<std::uint32_t>(slashEnd);
      body = SkipBlanks(s, slashEnd);
    }
    first = SkipBlanks(s, slashEnd);
  }
  line.bodyBegin = line.numberBegin = line.numberEnd = static_cast<std::uint32_t>(body);
  return first;
}

// The old block number at `first`: "N10", "N 10" (the control ignores the
// blank), LinuxCNC's "N4567.789" whole, or Heidenhain's leading "10".
void ReadBlockNumber(std::string_view s, std::size_t first, const ReadingState& state,
                     LineFacts& facts) {
  std::size_t digits = std::string_view::npos;
  if (state.conversational) {
    digits = first;
  } else if (first < s.size() && Upper(s[first]) == 'N') {
    digits = SkipBlanks(s, first + 1);
  }
  if (digits >= s.size() || !IsDigit(s[digits])) return;
  std::size_t end = SkipDigits(s, digits);
  if (state.conversational && end < s.size() && !IsBlank(s[end])) return;
  if (end < s.size() && s[end] == '=') return;  // Philips' N1=8001 names a block; it is none
  if (end + 1 < s.size() && s[end] == '.' && IsDigit(s[end + 1])) end = SkipDigits(s, end + 1);
  facts.key = KeyOf(s.substr(digits, end - digits));
  facts.line.numberBegin = static_cast<std::uint32_t>(first);
  facts.line.numberEnd = static_cast<std::uint32_t>(SkipBlanks(s, end));
}

// A label the block starts with, before which no number goes: Okuma's
// NLOOP1, Siemens' NAME:, ISG's [NAME], Siemens' main block :10.
std::uint16_t ReadLeadingLabel(std::string_view s, std::size_t first, LineFacts& facts) {
  if (first >= s.size()) return 0;
  if (s[first] == ':' && first + 1 < s.size() && IsDigit(s[first + 1])) {
    facts.line.named = true;  // a Siemens main block, :10 G1 (a program number is a header)
    return DialectBit(Dialect::kSiemens);
  }
  if (first + 1 < s.size() && Upper(s[first]) == 'N' && IsLetter(s[first + 1])) {
    facts.line.named = true;
    std::size_t end = first;
    while (end < s.size() && (IsLetter(s[end]) || IsDigit(s[end]) || s[end] == '_')) ++end;
    return end < s.size() && s[end] == ':' ? DialectBit(Dialect::kSiemens)
                                           : DialectBit(Dialect::kOkuma);
  }
  const std::size_t name = s[first] == '[' ? first + 1 : first;
  std::size_t end = name;
  while (end < s.size() && (IsLetter(s[end]) || IsDigit(s[end]) || s[end] == '_')) ++end;
  if (name != first) {
    facts.line.named = end > name && IsLetter(s[name]) && end < s.size() && s[end] == ']';
    return facts.line.named ? DialectBit(Dialect::kIsg) : 0;
  }
  // Siemens label names start with two letters or underscores; N10: is
  // ISG's block number defining a jump target.
  const auto nameStart = [&](char c) { return IsLetter(c) || c == '_'; };
  if (end > first + 1 && nameStart(s[first]) && nameStart(s[first + 1]) && end < s.size() &&
      s[end] == ':' && (end + 1 == s.size() || s[end + 1] != '=')) {
    facts.line.named = true;
    return DialectBit(Dialect::kSiemens);
  }
  return 0;
}

// "%", program names (O1234, OSUB, O7997A, :12), Okuma's "$NAME.MIN%" and
// Siemens' "%_N_PART1_MPF": lines that start, end or name a program, where
// controls take no block number.
// Whether the dialect in use (under auto, any of the table, Siemens
// excepted for ":", its main blocks) starts header lines with `c`.
bool StartsHeaders(char c, const NumberingRules& rules) {
  if (rules.dialect != Dialect::kAuto) {
    for (const char* header : DialectRowOf(rules.dialect).headers) {
      if (header[0] == c) return true;
    }
    return false;
  }
  for (const DialectRow& row : Dialects()) {
    for (const char* header : row.headers) {
      if (header[0] == c && row.dialect != Dialect::kSiemens) return true;
    }
  }
  return false;
}

void ReadHeader(std::string_view s, std::size_t first, const NumberingRules& rules,
                LineFacts& facts) {
  if (first >= s.size() || !StartsHeaders(Upper(s[first]), rules)) return;
  const char c = Upper(s[first]);
  if (c == '%') {
    facts.header = true;
    return;
  }
  if (c == '$') {  // Okuma's $NAME.MIN%; ISG's $IF and $GOTO are blocks
    const std::size_t last = s.find_last_not_of(" \t");
    facts.header = s[last] == '%';
    if (facts.header) facts.evidence |= DialectBit(Dialect::kOkuma);
    return;
  }
  std::size_t end = first + 1;
  while (end < s.size() && (IsDigit(s[end]) || (c == 'O' && IsLetter(s[end])))) ++end;
  if (end == first + 1 || !OnlyCommentsFrom(s, end)) return;
  facts.header = true;
  std::string name(s.substr(first + 1, end - first - 1));
  for (char& n : name) n = Upper(n);
  facts.programName = AllDigits(name) ? KeyOf(name) : name;
}

// LinuxCNC's o-word lines (o100 sub, o<name> call): flow control whose
// numbers are no block numbers; the line stays as it is.
bool IsOWordLine(std::string_view s, std::size_t first) {
  if (first + 1 >= s.size() || Upper(s[first]) != 'O') return false;
  if (s[first + 1] == '<') return true;
  const std::size_t end = SkipDigits(s, first + 1);
  return end > first + 1 && end < s.size() && IsBlank(s[end]) && IsLetter(s[SkipBlanks(s, end)]);
}

// A Fanuc parameter entry: the parameter's number as an N word and its data
// right after it, N00100P31515, N00000Q1L1P0.
bool IsParameterEntry(std::string_view s, std::size_t first) {
  if (first >= s.size() || Upper(s[first]) != 'N') return false;
  const std::size_t end = SkipDigits(s, first + 1);
  return end >= first + 5 && end + 1 < s.size() &&
         std::string_view("QLPAR").find(Upper(s[end])) != std::string_view::npos &&
         (IsDigit(s[end + 1]) || s[end + 1] == '-');
}

// What the line is before its words are read: a header, data, an o-word
// line, a conversational program's first block.
bool ClassifyLine(std::string_view s, std::size_t first, const NumberingRules& rules,
                  ReadingState& state, LineFacts& facts) {
  if (!state.conversational && !state.foreignConversational && state.index <= 1) {
    const std::size_t digitsEnd = SkipDigits(s, first);
    const bool begins =
        digitsEnd > first && StartsWithUpper(s, SkipBlanks(s, digitsEnd), "BEGIN PGM");
    const bool allowed = rules.dialect == Dialect::kAuto || rules.dialect == Dialect::kHeidenhain;
    state.conversational = begins && allowed;
    state.foreignConversational = begins && !allowed;
  }
  ReadHeader(s, first, rules, facts);
  if (state.inData || (!facts.header && IsParameterEntry(s, first))) {
    facts.data = true;
    facts.parameterEntry = !state.inData;
    return false;
  }
  if (IsOWordLine(s, first)) {
    facts.evidence |= DialectBit(Dialect::kLinuxCnc);
    facts.data = true;
    return false;
  }
  return !facts.header || !facts.programName.empty();
}

void NoteBlock(std::string_view s, const Block& block, const NumberingRules& rules,
               ReadingState& state, LineFacts& facts) {
  facts.code = !block.g.empty() || !block.m.empty();
  facts.line.hasM6 = Has(block.m, 6);
  facts.line.toolChange = HasLetter(block, 'T');
  const auto ends = [&](const DialectRow& row) {
    return std::any_of(row.mainEnds.begin(), row.mainEnds.end(),
                       [&](int code) { return Has(block.m, code); });
  };
  facts.endsMain = rules.dialect == Dialect::kAuto
                       ? std::any_of(Dialects().begin(), Dialects().end(), ends)
                       : ends(DialectRowOf(rules.dialect));
  if (!Has(block.g, 10)) return;
  const Word* l = FirstWord(block, 'L', "");
  int value = -1;
  if (l != nullptr && !l->computed) {
    std::from_chars(s.data() + l->begin, s.data() + l->end, value);
  }
  state.inData = value >= 0 && std::find(std::begin(kSingleBlockG10), std::end(kSingleBlockG10),
                                         value) == std::end(kSingleBlockG10);
}

// Clears the facts of the line before, keeping the room of their vectors.
void ResetFacts(LineFacts& facts) {
  facts.line = NcLine{};
  facts.key.clear();
  facts.programName.clear();
  facts.endsMain = facts.header = facts.data = facts.parameterEntry = facts.code = false;
  facts.references.clear();
  facts.evidence = 0;
  facts.lathe = facts.mill = facts.cycle = false;
  facts.systemEvidence = 0;
}

// What the lines after this one, and the settling of the whole file, need
// to know of it.
void NoteInState(const LineFacts& facts, ReadingState& state) {
  state.evidence |= facts.evidence;
  state.lathe = state.lathe || facts.lathe;
  state.mill = state.mill || facts.mill;
  if (facts.cycle && state.firstCycle == static_cast<std::size_t>(-1)) {
    state.firstCycle = state.index;
  }
  state.systemEvidence |= facts.systemEvidence;
  if (facts.parameterEntry && state.parameterEntries++ == 0) {
    state.firstParameterEntry = state.index;
  }
  if (facts.code && !facts.data) ++state.codeLines;
  state.jumpWords += facts.references.size();
  ++state.index;
}

}  // namespace

void ScanLine(const std::string& sourceName, std::string_view s, const NumberingRules& rules,
              ReadingState& state, LineFacts& facts) {
  if (s.size() >= NcLine::kNoKey) {
    Refuse(sourceName, "line " + std::to_string(state.index + 1) + " is longer than 4 GiB");
  }
  ResetFacts(facts);
  facts.line.size = static_cast<std::uint32_t>(s.size());
  const std::size_t first = ReadHead(s, rules, state, facts.line);
  const bool wasInData = state.inData;
  const bool readWords = ClassifyLine(s, first, rules, state, facts);
  if (!facts.programName.empty()) ++state.program;
  facts.line.program = state.program;
  if (readWords && !facts.header) {
    facts.evidence |= ReadLeadingLabel(s, first, facts);
    ReadBlockNumber(s, first, state, facts);
    // Heidenhain's ISO programs end with N99999999 %NAME G71: the end of
    // the program, whose number stays.
    if (facts.line.numberEnd < s.size() && s[facts.line.numberEnd] == '%') facts.header = true;
  }
  thread_local Block block;
  ScanBlock(s, facts.line.numberBegin == facts.line.numberEnd ? first : facts.line.numberEnd,
            block);
  NoteEvidence(s, first, block, facts);
  if (readWords && !facts.header) {
    NoteBlock(s, block, rules, state, facts);
    MatchJumpForms(s, block, facts);
    WeighMachine(s, block, facts);
  }
  if (wasInData && Has(block.g, 11)) state.inData = false;
  const bool blank = s.find_first_not_of(" \t\r", first) == std::string_view::npos;
  facts.line.skipped = facts.header || facts.data || (rules.skipBlank && blank) ||
                       (rules.skipComments && first < s.size() &&
                        (s[first] == '(' || s[first] == ';') && OnlyCommentsFrom(s, first));
  if (state.conversational) facts.line.skipped = facts.header || blank;
  NoteInState(facts, state);
}

}  // namespace fnu
