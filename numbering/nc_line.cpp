#include "numbering/nc_line.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <optional>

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
// the head; returns where the block's first word is. A skip mark that opens
// the block keeps opening it: the number goes after it, since a control that
// finds "/" behind a number refuses the block (LinuxCNC) or skips only what
// follows the mark.
std::size_t ReadHead(std::string_view s, const ReadingState& state, NcLine& line) {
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
    line.headEnd = static_cast<std::uint32_t>(slashEnd);
    body = first = SkipBlanks(s, slashEnd);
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
  AssignKeyOf(s.substr(digits, end - digits), facts.key);
  facts.line.numberBegin = static_cast<std::uint32_t>(first);
  facts.line.numberEnd = static_cast<std::uint32_t>(SkipBlanks(s, end));
}

// Whether a label may start at `first`: every one starts with ":", "[" or
// two letters or underscores, which most blocks ("G1 X2") do not.
bool MayStartLabel(std::string_view s, std::size_t first) {
  if (first + 1 >= s.size()) return false;
  const auto nameStart = [](char c) { return IsLetter(c) || c == '_'; };
  return s[first] == ':' || s[first] == '[' || (nameStart(s[first]) && nameStart(s[first + 1]));
}

// A label the block starts with, before which no number goes: Okuma's
// NLOOP1, Siemens' NAME:, ISG's [NAME], Siemens' main block :10. Returns
// the dialects that write labels so.
std::uint16_t ReadLeadingLabel(std::string_view s, std::size_t first, LineFacts& facts) {
  if (first + 1 >= s.size()) return 0;
  if (s[first] == ':' && first + 1 < s.size() && IsDigit(s[first + 1])) {
    facts.line.named = true;  // a main block, :10 G1 (a program number is a header)
    return DialectsWithLabels(kColonMainBlocks);
  }
  const auto nameEnd = [&](std::size_t end) {
    while (end < s.size() && (IsLetter(s[end]) || IsDigit(s[end]) || s[end] == '_')) ++end;
    return end;
  };
  if (first + 1 < s.size() && Upper(s[first]) == 'N' && IsLetter(s[first + 1])) {
    facts.line.named = true;
    const std::size_t end = nameEnd(first);
    facts.label = scan::LabelName(s.substr(first, end - first));
    return DialectsWithLabels(end < s.size() && s[end] == ':' ? kColonNames : kSequenceNames);
  }
  const std::size_t name = s[first] == '[' ? first + 1 : first;
  const std::size_t end = nameEnd(name);
  if (name != first) {
    facts.line.named = end > name && IsLetter(s[name]) && end < s.size() && s[end] == ']';
    if (facts.line.named) facts.label = scan::LabelName(s.substr(name, end - name));
    return facts.line.named ? DialectsWithLabels(kBracketNames) : 0;
  }
  // Label names start with two letters or underscores; N10: is a block
  // number defining a jump target.
  const auto nameStart = [&](char c) { return IsLetter(c) || c == '_'; };
  if (end > first + 1 && nameStart(s[first]) && nameStart(s[first + 1]) && end < s.size() &&
      s[end] == ':' && (end + 1 == s.size() || s[end + 1] != '=')) {
    facts.line.named = true;
    facts.label = scan::LabelName(s.substr(first, end - first));
    return DialectsWithLabels(kColonNames);
  }
  return 0;
}

// The header form a line starting with `c` may be under the dialect in use
// (under auto, the first row's form of any row): "%", program names
// (O1234, OSUB, O7997A, :12), Okuma's "$NAME.MIN%", Siemens'
// "%_N_PART1_MPF". Null for none.
const HeaderForm* HeaderStartingWith(char c, const NumberingRules& rules) {
  // Told once per dialect of the table: this runs for every line.
  using Starts = std::array<const HeaderForm*, 256>;
  const auto& starts = FromDialectTable([] {
    std::vector<Starts> table(kDialectCapacity);
    for (const DialectRow& row : Dialects()) {
      for (const HeaderForm& header : row.headers) {
        const auto first = static_cast<unsigned char>(header.first);
        auto& own = table[static_cast<std::size_t>(row.dialect)][first];
        auto& any = table[static_cast<std::size_t>(Dialect::kAuto)][first];
        if (own == nullptr) own = &header;
        if (any == nullptr) any = &header;
      }
    }
    return table;
  });
  return starts[static_cast<std::size_t>(rules.dialect)][static_cast<unsigned char>(c)];
}

// The dialects a file header of `form` is a sign of.
std::uint16_t DialectsWithHeader(const HeaderForm& form) {
  std::uint16_t dialects = 0;
  for (const DialectRow& row : Dialects()) {
    for (const HeaderForm& own : row.headers) {
      if (own.first == form.first && own.kind == form.kind && own.last == form.last) {
        dialects |= DialectBit(row.dialect);
      }
    }
  }
  return dialects;
}

void ReadHeader(std::string_view s, std::size_t first, const NumberingRules& rules,
                LineFacts& facts) {
  if (first >= s.size()) return;
  const HeaderForm* form = HeaderStartingWith(Upper(s[first]), rules);
  if (form == nullptr) return;
  switch (form->kind) {
    case HeaderKind::kWholeLine:
      facts.header = StartsWithUpper(s, first, form->opening);
      return;
    case HeaderKind::kFileHeader: {  // ISG's $IF and $GOTO are blocks
      facts.header = s[s.find_last_not_of(" \t")] == form->last;
      if (facts.header) facts.evidence |= DialectsWithHeader(*form);
      return;
    }
    case HeaderKind::kProgramName:
    case HeaderKind::kProgramNumber:
      break;
  }
  const bool letters = form->kind == HeaderKind::kProgramName;
  std::size_t end = first + 1;
  while (end < s.size() && (IsDigit(s[end]) || (letters && IsLetter(s[end])))) ++end;
  if (end == first + 1 || !OnlyCommentsFrom(s, end)) return;
  facts.header = true;
  std::string name(s.substr(first + 1, end - first - 1));
  for (char& n : name) n = Upper(n);
  facts.programName = AllDigits(name) ? KeyOf(name) : name;
}

// The dialects that write flow control on o-word lines.
std::uint16_t OWordDialects() {
  return FromDialectTable([] {
    std::uint16_t dialects = 0;
    for (const DialectRow& row : Dialects()) {
      if (row.oWordLines) dialects |= DialectBit(row.dialect);
    }
    return dialects;
  });
}

// An o-word line (o100 sub, o<name> call): flow control whose numbers are
// no block numbers; the line stays as it is. "o100 sub" defines the
// subroutine a cycle's Q100 names.
// Under auto, "O201 GOTO 5" is a program name and a jump to any other
// control: only LinuxCNC's own keywords make an o-word line there.
bool OWordKeyword(std::string_view s, std::size_t word) {
  for (std::string_view keyword :
       {"SUB", "ENDSUB", "CALL", "RETURN", "DO", "WHILE", "ENDWHILE", "IF", "ELSEIF", "ELSE",
        "ENDIF", "REPEAT", "ENDREPEAT", "BREAK", "CONTINUE"}) {
    const std::size_t end = word + keyword.size();
    if (StartsWithUpper(s, word, keyword) && (end == s.size() || !IsLetter(s[end]))) return true;
  }
  return false;
}

bool ReadOWordLine(std::string_view s, std::size_t first, const NumberingRules& rules,
                   LineFacts& facts) {
  const bool any = rules.dialect == Dialect::kAuto;
  if (!any && !DialectRowOf(rules.dialect).oWordLines) return false;
  if (first + 1 >= s.size() || Upper(s[first]) != 'O') return false;
  if (s[first + 1] == '<') return true;
  const std::size_t end = SkipDigits(s, first + 1);
  const std::size_t word = SkipBlanks(s, end);
  if (!(end > first + 1 && end < s.size() && IsBlank(s[end]) && IsLetter(s[word]))) return false;
  if (any && !OWordKeyword(s, word)) return false;
  if (StartsWithUpper(s, word, "SUB") && (word + 3 == s.size() || !IsLetter(s[word + 3]))) {
    facts.subroutine = KeyOf(s.substr(first + 1, end - first - 1));
  }
  return true;
}

// The letters of a parameter entry's data. A loop, not a find in the set,
// which would call memchr for every numbered line.
bool IsParameterData(char c) {
  for (const char letter : std::string_view("QLPAR")) {
    if (c == letter) return true;
  }
  return false;
}

// A Fanuc parameter entry: the parameter's number as an N word and its data
// right after it, N00100P31515, N00000Q1L1P0.
bool IsParameterEntry(std::string_view s, std::size_t first) {
  if (first >= s.size() || Upper(s[first]) != 'N') return false;
  const std::size_t end = SkipDigits(s, first + 1);
  return end >= first + 5 && end + 1 < s.size() && IsParameterData(Upper(s[end])) &&
         (IsDigit(s[end + 1]) || s[end + 1] == '-');
}

// Whether the text from `at` starts a conversational program as `row`
// writes it: "BEGIN PGM", with or without the block number before it.
bool StartsConversational(std::string_view s, std::size_t at, const DialectRow& row) {
  const std::size_t digitsEnd = SkipDigits(s, at);
  const std::size_t text = digitsEnd > at ? SkipBlanks(s, digitsEnd) : at;
  return (digitsEnd == at || text > digitsEnd) && StartsWithUpper(s, text, row.conversationalStart);
}

// On the first lines only: whether a conversational program starts, and
// whether the dialect in use allows one.
void NoteConversationalStart(std::string_view s, std::size_t first, const NumberingRules& rules,
                             ReadingState& state) {
  if (state.conversational || state.foreignConversational || state.index > 1) return;
  const DialectRow* any = ConversationalRow(Dialect::kAuto);
  if (any == nullptr || !StartsConversational(s, first, *any)) return;
  const DialectRow* allowed = ConversationalRow(rules.dialect);
  state.conversational = allowed != nullptr;
  state.foreignConversational = allowed == nullptr;
  state.conversationalDialect = any->dialect;
  state.continuation = any->continuation;
}

// What the line is before its words are read: a header, data, an o-word
// line, a conversational program's first block.
bool ClassifyLine(std::string_view s, std::size_t first, const NumberingRules& rules,
                  ReadingState& state, LineFacts& facts) {
  NoteConversationalStart(s, first, rules, state);
  ReadHeader(s, first, rules, facts);
  if (state.inData || (!facts.header && IsParameterEntry(s, first))) {
    facts.data = true;
    facts.parameterEntry = !state.inData;
    return false;
  }
  if (ReadOWordLine(s, first, rules, facts)) {
    facts.evidence |= OWordDialects();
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
  std::construct_at(&facts.line);  // in place: a copy from a temporary stalls the store buffer
  facts.key.clear();
  facts.programName.clear();
  facts.label.clear();
  facts.subroutine.clear();
  facts.endsMain = facts.header = facts.data = facts.parameterEntry = facts.code = false;
  facts.continued = facts.statement = false;
  facts.references.clear();
  facts.evidence = 0;
  facts.strongLathe = facts.strongMill = false;
  facts.lathe = facts.mill = facts.cycle = false;
  facts.systemEvidence = 0;
}

// The kind of each byte for MotionOnly: 0 ends it, 1 a blank, 2 what may
// start a value, 3 a motion letter, 4 the G of a code.
enum MotionKind : std::uint8_t { kEnds, kBlank, kValue, kMotionLetter, kCodeG };
constexpr std::array<std::uint8_t, 256> kMotionKinds = [] {
  std::array<std::uint8_t, 256> table{};
  for (const char c : std::string_view("0123456789.+-")) {
    table[static_cast<unsigned char>(c)] = kValue;
  }
  table[' '] = table['\t'] = kBlank;
  for (const char c : kMotionLetters) table[static_cast<unsigned char>(c)] = kMotionLetter;
  table['G'] = kCodeG;
  return table;
}();

// Bit i of each for the byte `i` places on from where they were taken. Kept
// apart, not in a struct, which the compiler would move through memory.
struct MotionMasks {
  unsigned& ends;     // kEnds
  unsigned& letters;  // kMotionLetter and kCodeG
  unsigned& codes;    // kCodeG
  unsigned& values;   // kValue
};

// The masks of s[at, at + 16); nothing past the end of the line.
void MasksOf(std::string_view s, std::size_t at, const MotionMasks& masks) {
#ifdef __SSE2__
  if (s.size() >= 16) {
    // Never past the end of the line: its last 16 bytes instead, shifted.
    const std::size_t from = std::min(at, s.size() - 16);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + from));
    const auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    // Signed compares: bytes from 0x80 on are below every range here.
    const auto within = [&](char first, char last) {
      return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(first - 1))),
                           _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(last + 1))));
    };
    const auto bits = [&](__m128i mask) {
      return static_cast<unsigned>(_mm_movemask_epi8(mask)) >> (at - from);
    };
    // The capitals that are no motion letter: D, H, L to Q, T.
    const __m128i other =
        _mm_or_si128(_mm_or_si128(is('D'), is('H')), _mm_or_si128(within('L', 'Q'), is('T')));
    masks.values =
        bits(_mm_or_si128(_mm_or_si128(within('0', '9'), is('.')), _mm_or_si128(is('+'), is('-'))));
    masks.letters = bits(_mm_andnot_si128(other, within('A', 'Z')));
    const unsigned known = masks.values | masks.letters | bits(_mm_or_si128(is(' '), is('\t')));
    masks.ends = ~known & (0xFFFFu >> (at - from));
    masks.codes = bits(is('G'));
    return;
  }
#endif
  masks.ends = masks.letters = masks.codes = masks.values = 0;
  for (std::size_t i = 0; i < 16 && at + i < s.size(); ++i) {
    const std::uint8_t kind = kMotionKinds[static_cast<unsigned char>(s[at + i])];
    if (kind == kEnds) masks.ends |= 1u << i;
    if (kind >= kMotionLetter) masks.letters |= 1u << i;
    if (kind == kCodeG) masks.codes |= 1u << i;
    if (kind == kValue) masks.values |= 1u << i;
  }
}

// Whether the G at `at`, with a value right after it, is G0 to G3 or G00
// to G03, nothing longer.
bool MotionCode(std::string_view s, std::size_t at) {
  const std::size_t value = at + 1;
  const std::size_t digit =
      s[value] == '0' && value + 1 < s.size() && IsDigit(s[value + 1]) ? value + 1 : value;
  if (s[digit] < '0' || s[digit] > '3') return false;
  return !(digit + 1 < s.size() && (IsDigit(s[digit + 1]) || s[digit + 1] == '.'));
}

// Whether the block from `at` on holds nothing but motion: words of
// kMotionLetters with their values right after them ("X1.5", "Z-2", never
// "XY" or "X (A) 1") and G0 to G3. Most lines of a long program are such
// blocks, and no row of the dialect table looks at them (a test holds the
// table to that), so the word scan can pass them by. Returns whether they
// hold a G code, as the word scan would tell. Looks at 16 bytes at a time:
// only the G codes need a closer look.
std::optional<bool> MotionOnly(std::string_view s, std::size_t at) {
  if (at >= s.size()) return std::nullopt;
  bool code = false;
  for (std::size_t chunk = at; chunk < s.size(); chunk += 16) {
    unsigned ends, letters, codes, values;
    MasksOf(s, chunk, {ends, letters, codes, values});
    if (ends != 0 || ((letters << 1) & ~values & 0xFFFFu) != 0) return std::nullopt;
    if ((letters & 0x8000u) != 0 &&
        (chunk + 16 >= s.size() ||
         kMotionKinds[static_cast<unsigned char>(s[chunk + 16])] != kValue)) {
      return std::nullopt;
    }
    for (; codes != 0; codes &= codes - 1) {
      if (!MotionCode(s, chunk + static_cast<std::size_t>(__builtin_ctz(codes)))) {
        return std::nullopt;
      }
      code = true;
    }
  }
  return code;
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
  if (facts.statement && state.firstStatement == static_cast<std::size_t>(-1)) {
    state.firstStatement = state.index;
  }
  // A name is no evidence of a dialect that numbers its jumps.
  state.jumpWords += static_cast<std::size_t>(
      std::count_if(facts.references.begin(), facts.references.end(),
                    [](const LineReference& ref) { return ref.label.empty(); }));
  ++state.index;
}

// The words of the first line that tells a lathe or a mill, without its
// block number, for a refusal to show.
void NoteMachineSign(std::string_view s, std::size_t body, const LineFacts& facts,
                     ReadingState& state) {
  const auto note = [&](bool told, std::size_t& line, std::string& sign) {
    if (!told || line != static_cast<std::size_t>(-1)) return;
    line = state.index;
    const std::size_t begin = SkipBlanks(s, body);
    const std::size_t last = s.find_last_not_of(" \t\r");
    sign = last == std::string_view::npos || last < begin
               ? ""
               : std::string(s.substr(begin, last + 1 - begin));
  };
  note(facts.strongLathe, state.firstLathe, state.latheSign);
  note(facts.strongMill, state.firstMill, state.millSign);
}

// What every line adds to the reading state once its words are read.
void FinishLine(std::string_view s, std::size_t first, const NumberingRules& rules,
                ReadingState& state, LineFacts& facts) {
  // A loop, not find_first_not_of, which calls memchr for every byte it meets.
  std::size_t filled = first;
  while (filled < s.size() && (IsBlank(s[filled]) || s[filled] == '\r')) ++filled;
  const bool blank = filled == s.size();
  facts.line.skipped = facts.header || facts.data || (rules.skipBlank && blank) ||
                       (rules.skipComments && first < s.size() &&
                        (s[first] == '(' || s[first] == ';') && OnlyCommentsFrom(s, first));
  if (state.conversational) facts.line.skipped = facts.header || blank || facts.continued;
  // A block carried on to the next line: "CYCL DEF 247 ... ~", whose
  // parameters follow on lines of their own.
  const std::size_t last = s.find_last_not_of(" \t\r");
  state.continuesBlock = state.conversational && last != std::string_view::npos &&
                         s[last] == state.continuation && state.continuation != '\0';
  NoteInState(facts, state);
}

// The words of the line before, kept for their room.
Block& Words() {
  thread_local Block block;
  return block;
}

// The words of a block that is more than motion, and what they tell.
void ReadWords(std::string_view s, std::size_t first, std::size_t body, bool isBlock,
               const NumberingRules& rules, ReadingState& state, LineFacts& facts) {
  Block& block = Words();
  ScanBlock(s, body, block);
  NoteEvidence(s, first, block, facts);
  facts.statement = block.statement;
  if (isBlock) {
    NoteBlock(s, block, rules, state, facts);
    MatchJumpForms(s, block, facts);
    WeighMachine(s, block, facts);
  }
}

// The labels and the block number a block starts with.
void ReadLabelsAndNumber(std::string_view s, std::size_t first, const ReadingState& state,
                         LineFacts& facts) {
  if (MayStartLabel(s, first)) facts.evidence |= ReadLeadingLabel(s, first, facts);
  ReadBlockNumber(s, first, state, facts);
  // Siemens writes a label after the block number too: N10 ZIEL: G1. The
  // number before it may change; only the name is learned.
  if (facts.label.empty() && facts.line.numberEnd > facts.line.numberBegin &&
      MayStartLabel(s, facts.line.numberEnd)) {
    const bool named = facts.line.named;
    ReadLeadingLabel(s, facts.line.numberEnd, facts);
    facts.line.named = named;
  }
  // Heidenhain's ISO programs end with N99999999 %NAME G71: the end of
  // the program, whose number is part of it and stays as it is.
  if (facts.line.numberEnd < s.size() && s[facts.line.numberEnd] == '%') {
    facts.header = true;
    facts.key.clear();
    facts.line.numberBegin = facts.line.numberEnd = facts.line.bodyBegin;
  }
}

}  // namespace

void ScanLine(const std::string& sourceName, std::string_view s, const NumberingRules& rules,
              ReadingState& state, LineFacts& facts) {
  if (s.size() >= NcLine::kNoKey) {
    Refuse(sourceName, "line " + std::to_string(state.index + 1) + " is longer than 4 GiB");
  }
  ResetFacts(facts);
  facts.line.size = static_cast<std::uint32_t>(s.size());
  const std::size_t first = ReadHead(s, state, facts.line);
  const bool wasInData = state.inData;
  facts.continued = state.continuesBlock;
  const bool readWords = ClassifyLine(s, first, rules, state, facts) && !facts.continued;
  if (!facts.programName.empty()) ++state.program;
  facts.line.program = state.program;
  if (readWords && !facts.header) ReadLabelsAndNumber(s, first, state, facts);
  const std::size_t body =
      facts.line.numberBegin == facts.line.numberEnd ? first : facts.line.numberEnd;
  if (const std::optional<bool> code = MotionOnly(s, body); code && !state.inData) {
    facts.code = readWords && !facts.header && *code;
  } else {
    ReadWords(s, first, body, readWords && !facts.header, rules, state, facts);
    if (wasInData && Has(Words().g, 11)) state.inData = false;
    NoteMachineSign(s, body, facts, state);
  }
  FinishLine(s, first, rules, state, facts);
}

}  // namespace fnu
