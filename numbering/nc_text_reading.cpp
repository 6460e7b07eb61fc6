// A whole text as an editor shows it: where its program starts, how it
// reads, where its jumps land and what a control would refuse in it.
#include "numbering/nc_text_reading.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "numbering/nc_text_scan.h"

namespace fnu {

namespace {

using namespace scan;

// Enough of a program's start to tell what it is without reading millions
// of lines; the plain text above a program is looked for as far, and the
// program read as far again.
constexpr std::size_t kFactsLines = kTextFactsLines / 2;

// Only the start of a line matters for which program it opens and which
// block numbers it carries; reading that much keeps a scan of millions of
// lines quick. A numbering that keeps the old number behind the new one
// leaves two ("N5 N30"), and a jump may name either.
struct LineHead {
  bool programStart = false;
  std::array<std::string_view, 4> numbers;  // their digits
  std::size_t count = 0;

  bool carries(const std::string& key) const {
    return std::any_of(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(count),
                       [&](std::string_view number) { return KeyOf(number) == key; });
  }
};

// A program's name on a line of its own: O1234, OSUB1, :1234 (not o100 sub,
// LinuxCNC's o-word).
bool StartsProgram(std::string_view line, std::size_t at) {
  const char letter = Upper(line[at]);
  if ((letter != 'O' && letter != ':') || !(IsDigit(line[at + 1]) || IsLetter(line[at + 1]))) {
    return false;
  }
  std::size_t end = at + 1;
  while (end < line.size() && (IsDigit(line[end]) || (letter == 'O' && IsLetter(line[end])))) ++end;
  return OnlyCommentsFrom(line, end);
}

LineHead ReadHead(std::string_view line, bool leadingNumber) {
  std::size_t at = SkipBlanks(line, line.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  if (at < line.size() && line[at] == '/') at = SkipBlanks(line, SkipDigits(line, at + 1));
  if (at + 1 >= line.size()) return {};
  if (StartsProgram(line, at)) return {true, {}, 0};
  LineHead head;
  while (head.count < head.numbers.size()) {
    std::size_t begin = at;
    if (!leadingNumber) {
      if (at >= line.size() || Upper(line[at]) != 'N') break;
      begin = SkipBlanks(line, at + 1);
    }
    const std::size_t end = SkipDigits(line, begin);
    if (end == begin) break;
    head.numbers[head.count++] = line.substr(begin, end - begin);
    // A conversational block has one number, the integer it starts with.
    if (leadingNumber) break;
    at = SkipBlanks(line, end);
  }
  return head;
}

bool AboveLargest(const std::string& key, double largest) {
  try {
    return std::stod(key) > largest;
  } catch (const std::out_of_range&) {
    return true;
  }
}

bool OnlyComments(const std::vector<NcWord>& words) {
  return std::all_of(words.begin(), words.end(), [](const NcWord& word) {
    return word.kind == NcWordKind::kComment || word.kind == NcWordKind::kPlain;
  });
}

// A conversational block opens with a word of letters ("L X+0", "TOOL
// CALL 1", "FN 0: Q1 = 5"), which in an ISO program would be as likely a
// word of plain text.
bool StartsLikeProgram(const std::vector<NcWord>& words, bool conversational) {
  for (const NcWord& word : words) {
    switch (word.kind) {
      case NcWordKind::kSkip:
      case NcWordKind::kComment:
        continue;
      case NcWordKind::kPlain:
        return false;
      case NcWordKind::kOther:
      case NcWordKind::kMacro:
        return conversational;
      default:
        return true;
    }
  }
  return false;
}

// A variable set at the start of the line: VC1=VC1+1, #1=2, R1=5, #<depth> = 2.
bool Assigns(std::string_view line) {
  const std::size_t first = SkipBlanks(line, 0);
  std::size_t at = first;
  while (at < line.size() && (IsLetter(line[at]) || IsDigit(line[at]) || line[at] == '_' ||
                              line[at] == '#' || line[at] == '<' || line[at] == '>')) {
    ++at;
  }
  at = SkipBlanks(line, at);
  return at > first && at < line.size() && line[at] == '=' &&
         (at + 1 == line.size() || line[at + 1] != '=');
}

// Two words of prose in a row, outside comments: words of letters, one of
// them with small letters ("Type the", "Not bad"), which no block is made of.
bool ReadsAsProse(std::string_view line, const std::vector<NcWord>& words) {
  std::size_t run = 0;  // words of letters in a row
  bool small = false;
  for (std::size_t at = 0; at < line.size();) {
    if (IsBlank(line[at])) {
      ++at;
      continue;
    }
    const auto comment = std::find_if(words.begin(), words.end(), [&](const NcWord& word) {
      return word.kind == NcWordKind::kComment && word.begin <= at && at < word.end;
    });
    std::size_t end = at;
    while (end < line.size() && IsLetter(line[end])) ++end;
    const bool lettersOnly =
        comment == words.end() && end - at >= 2 && (end == line.size() || !IsDigit(line[end]));
    const bool hasSmall =
        std::any_of(line.begin() + at, line.begin() + end, [](char c) { return c >= 'a'; });
    if (lettersOnly) {
      small = (run == 0 ? hasSmall : small || hasSmall);
      ++run;
    } else {
      run = 0;
      small = false;
    }
    if (run >= 2 && small) return true;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    at = std::max(end, at + 1);
  }
  return false;
}

bool ReadsAsProgram(std::string_view line, const LineFacts& facts, const ReadingState& state,
                    const std::vector<NcWord>& words) {
  if (ReadsAsProse(line, words)) return false;
  const bool conversational = state.conversational || state.foreignConversational;
  return facts.code || facts.header || !facts.key.empty() || !facts.references.empty() ||
         facts.evidence != 0 || !facts.label.empty() || StartsLikeProgram(words, conversational) ||
         Assigns(line);
}

// How the words of a line are cut while the text is looked over: as the
// dialect the user chose writes them, as a conversational program once the
// text opens as one, else as Fanuc, the most common.
NcReading LookingReading(const NumberingRules& rules, const ReadingState& state) {
  if (rules.dialect == Dialect::kAuto && !state.conversational) return FanucReading();
  SettledReading settled;
  settled.dialect = rules.dialect == Dialect::kAuto ? state.conversationalDialect : rules.dialect;
  settled.followed = DialectBit(settled.dialect);
  settled.leadingNumber = state.conversational;
  return ReadingOf(settled, rules);
}

// The comments right above a program's first block belong to it: its name
// and the tools it needs, as a CAM system writes them.
std::size_t TakeCommentsAbove(const std::vector<std::string_view>& lines, std::size_t first) {
  std::size_t start = first;
  for (std::size_t at = first; at-- > 0;) {
    const std::size_t text = SkipBlanks(lines[at], 0);
    if (text == lines[at].size()) continue;
    if (!OnlyCommentsFrom(lines[at], text)) break;
    start = at;
  }
  return start;
}

// A line reads as a program's when the rules find a code, a header, a block
// number, a jump, a label or a sign of a dialect in it, or its first word is
// an address word or it sets a variable; as plain text when it holds prose.
// The text is a program from its first program line on, when such lines are
// at least as many as plain ones after it.
std::optional<std::size_t> FirstProgramLine(std::string_view text, const NumberingRules& rules) {
  ReadingState state;
  LineFacts facts;
  std::vector<NcWord> words;
  NcLineReader reader(LookingReading(rules, state));
  std::optional<std::size_t> first;
  std::size_t programLines = 0;
  std::size_t textLines = 0;
  std::vector<std::string_view> seen;
  TextLines lines(text);
  std::string_view line;
  try {
    while (lines.next(line) && lines.index() < kFactsLines) {
      seen.push_back(line);
      ScanLine("", line, rules, state, facts);
      if (state.conversational && !reader.reading().settled.leadingNumber) {
        reader = NcLineReader(LookingReading(rules, state));
      }
      reader.readWords(line, words);
      const bool program = ReadsAsProgram(line, facts, state, words);
      if (program && !first) first = lines.index();
      if (!first || words.empty() || (!program && OnlyComments(words))) continue;
      ++(program ? programLines : textLines);
    }
  } catch (const std::exception&) {
    return std::nullopt;  // a line too long to number: no program to colour
  }
  if (programLines == 0 || programLines < textLines) return std::nullopt;
  return TakeCommentsAbove(seen, *first);
}

void SettleFrom(std::string_view text, std::size_t first, const NumberingRules& rules,
                NcTextFacts& facts) {
  ReadingState state;
  LineFacts line;
  TextLines lines(text);
  std::string_view content;
  try {
    while (lines.next(content) && lines.index() < first + kFactsLines) {
      if (lines.index() >= first) ScanLine("", content, rules, state, line);
    }
    facts.reading = ReadingOf(SettleReading("", state, rules), rules);
  } catch (const std::exception&) {
    // Unclear evidence: the dialect asked for, lathe cycles not followed.
    SettledReading settled;
    if (rules.dialect != Dialect::kAuto) settled.dialect = rules.dialect;
    settled.followed = DialectBit(settled.dialect);
    settled.lathe = rules.machine == NumberingRules::Machine::kLathe;
    facts.reading = ReadingOf(settled, rules);
  }
  facts.lathe = state.lathe;
  facts.mill = state.mill;
}

bool ContainsUpper(std::string_view line, std::string_view word) {
  for (std::size_t at = 0; at + word.size() <= line.size(); ++at) {
    if (StartsWithUpper(line, at, word)) return true;
  }
  return false;
}

}  // namespace

bool TextLines::next(std::string_view& line) {
  if (done_) return false;
  const std::size_t end = text_.find_first_of("\r\n", at_);
  ++index_;
  if (end == std::string_view::npos) {
    line = text_.substr(at_);
    done_ = true;
    // A text ending in a line end has no line after it to show.
    return !(line.empty() && at_ > 0 && at_ == text_.size()) || index_ == 1;
  }
  line = text_.substr(at_, end - at_);
  at_ = end + (text_.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  return true;
}

NcTextFacts ReadTextFacts(std::string_view text, const NumberingRules& rules) {
  NcTextFacts facts;
  const std::optional<std::size_t> first = FirstProgramLine(text, rules);
  if (!first) {
    facts.reading = FanucReading();
    return facts;
  }
  facts.program = true;
  facts.firstLine = *first;
  // Settled as the rules settle it, from the program's own first lines.
  SettleFrom(text, *first, rules, facts);
  return facts;
}

std::optional<std::size_t> FindTargetLine(std::string_view text, std::size_t from,
                                          const JumpTarget& target, const NcReading& reading) {
  const bool leadingNumber = reading.settled.leadingNumber;
  NcLineReader reader(reading);
  TextLines lines(text);
  std::string_view line;
  std::vector<std::size_t> carriers;
  while (lines.next(line)) {
    // An o-word names the same subroutine or loop throughout the file.
    if (!target.oWord && ReadHead(line, leadingNumber).programStart) {
      if (lines.index() > from) break;
      carriers.clear();
    }
    if (!target.key.empty() ? ReadHead(line, leadingNumber).carries(target.key)
                            : ContainsUpper(line, target.label) && reader.defines(line, target)) {
      carriers.push_back(lines.index());
      if (target.oWord) break;  // the first opens it; the others close or repeat it
    }
  }
  if (carriers.size() != 1) return std::nullopt;
  return carriers.front();
}

bool ProblemSearch::advance(std::string_view text, std::size_t lines) {
  if (!lines_) lines_.emplace(text);
  lines_->rebind(text);
  std::string_view line;
  for (std::size_t read = 0; step_ != Step::kDone && read < lines; ++read) {
    if (!lines_->next(line)) {
      if (step_ == Step::kJumps) {
        startTargets(text);
      } else {
        finish();
      }
      continue;
    }
    if (ReadHead(line, reader_.reading().settled.leadingNumber).programStart) ++program_;
    if (step_ == Step::kJumps) {
      readLine(line, lines_->index());
    } else {
      countTarget(line, lines_->index());
    }
  }
  return step_ == Step::kDone;
}

void ProblemSearch::readLine(std::string_view line, std::size_t index) {
  const LineFacts& facts = reader_.readNext(line);
  for (const LineReference& ref : facts.references) {
    if (ref.reading != Reading::kPlain || !ref.label.empty() || !reader_.follows(ref)) continue;
    jumps_.push_back({program_, index, ref.begin, ref.end, ref.key});
  }
  judgeNumber(line, index, facts);
}

void ProblemSearch::judgeNumber(std::string_view line, std::size_t index, const LineFacts& facts) {
  if (facts.key.empty()) return;
  const std::uint32_t begin = facts.line.numberBegin;
  std::uint32_t end = facts.line.numberEnd;
  while (end > begin && IsBlank(line[end - 1])) --end;
  const auto add = [&](NcProblem::Kind kind, std::uint32_t to) {
    if (problems_.size() >= limit_) return;
    problems_.push_back({kind, index, begin, to, facts.key, {}});
  };
  const SettledReading& settled = reader_.reading().settled;
  // Conversational blocks count from 0.
  if (facts.key == "0" && !settled.leadingNumber) add(NcProblem::Kind::kZero, end);
  if (AboveLargest(facts.key, DialectRowOf(settled.dialect).largest)) {
    add(NcProblem::Kind::kAboveLargest, end);
  }
  const std::size_t after = SkipBlanks(line, end);
  if (after < line.size() && line[after] == '/') {
    add(NcProblem::Kind::kBeforeSkip, static_cast<std::uint32_t>(after + 1));
  }
}

// The second read looks only at each line's head, for the blocks jumps name.
void ProblemSearch::startTargets(std::string_view text) {
  for (const Jump& jump : jumps_) carriers_[{jump.program, jump.key}];
  if (carriers_.empty()) {
    finish();
    return;
  }
  step_ = Step::kTargets;
  lines_.emplace(text);
  program_ = 0;
}

void ProblemSearch::countTarget(std::string_view line, std::size_t index) {
  const LineHead head = ReadHead(line, reader_.reading().settled.leadingNumber);
  for (std::size_t i = 0; i < head.count; ++i) {
    const auto found = carriers_.find({program_, KeyOf(head.numbers[i])});
    if (found != carriers_.end() && (found->second.empty() || found->second.back() != index)) {
      found->second.push_back(index);
    }
  }
}

void ProblemSearch::finish() {
  for (const Jump& jump : jumps_) {
    const std::vector<std::size_t>& lines = carriers_[{jump.program, jump.key}];
    if (lines.size() == 1) continue;
    const auto kind = lines.empty() ? NcProblem::Kind::kNoTarget : NcProblem::Kind::kTwoTargets;
    problems_.push_back({kind, jump.line, jump.begin, jump.end, jump.key, lines});
  }
  std::stable_sort(problems_.begin(), problems_.end(),
                   [](const NcProblem& a, const NcProblem& b) { return a.line < b.line; });
  if (problems_.size() > limit_) problems_.resize(limit_);
  step_ = Step::kDone;
}

std::vector<NcProblem> FindProblems(std::string_view text, const NcReading& reading) {
  ProblemSearch search(reading);
  search.advance(text, static_cast<std::size_t>(-1));
  return search.problems();
}

}  // namespace fnu
