#include "numbering/cnc_numbering.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/file_error.h"
#include "files/line_file.h"
#include "numbering/block_number.h"
#include "numbering/line_numberer.h"
#include "numbering/nc_check.h"
#include "numbering/refuse.h"

namespace fnu {

namespace {

using Action = LineNumber::Action;
using Kind = BlockReference::Kind;

// A reference's digits and the text they become.
struct Edit {
  std::size_t line;
  std::size_t begin;
  std::size_t end;
  const std::string* text;
};

std::vector<Edit> EditsOf(const NumberingPlan& plan) {
  std::vector<Edit> edits;
  for (const BlockReference& ref : plan.references) {
    if (ref.kind != Kind::kLocal && ref.kind != Kind::kProgram) continue;
    const auto& renumbered = plan.renumbered[ref.program];
    const auto found = renumbered.find(ref.key);
    if (found != renumbered.end()) edits.push_back({ref.line, ref.begin, ref.end, &found->second});
  }
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    return a.line != b.line ? a.line < b.line : a.begin < b.begin;
  });
  return edits;
}

// Writes one line as it comes out of the run.
class LineWriter {
 public:
  LineWriter(const NumberingRules& rules, const NumberingPlan& plan, OutputFile& out,
             const std::vector<Edit>& edits)
      : rules_(rules),
        reading_(plan.reading),
        out_(out),
        edit_(edits.begin()),
        editsEnd_(edits.end()),
        number_(plan.start, plan.increment) {}

  // Writes the line and `end` after it.
  void write(const NcLine& line, std::string_view s, std::size_t index, const LineNumber& got,
             std::string_view end) {
    s_ = s;
    index_ = index;
    const bool edited = edit_ != editsEnd_ && edit_->line == index;
    if (!edited && writeInPlace(line, got, end)) return;
    switch (got.action) {
      case Action::kCopy:
        writeRange(0, s.size());
        break;
      case Action::kRemoveNumber:
        writeRange(0, line.numberBegin);
        writeRange(line.numberEnd, s.size());
        break;
      case Action::kNumber:
        writeRange(0, line.headEnd);
        writeNumber(got.number, line);
        if (rules_.replace) {
          writeRange(line.bodyBegin, line.numberBegin);
          writeRange(line.numberEnd, s.size());
        } else {
          writeRange(line.bodyBegin, s.size());
        }
        break;
    }
    out_.write(end);
  }

 private:
  // Whether a blank must follow the new number.
  bool needsBlank(const NcLine& line) const {
    // Digits or a point right after the number would become part of it.
    const std::size_t next =
        rules_.replace && line.numberBegin == line.bodyBegin ? line.numberEnd : line.bodyBegin;
    return !rules_.noSpace || reading_.leadingNumber ||
           (next < s_.size() && (IsDigit(s_[next]) || s_[next] == '.'));
  }

  // A line holding no reference, as nearly all are: one check for room, and
  // the pieces copied in place, the line's own in whole 16-byte pieces, as
  // the line reader pads every line. False when the line is too long.
  bool writeInPlace(const NcLine& line, const LineNumber& got, std::string_view end) {
    const std::string_view text =
        got.action == Action::kNumber ? textOf(shown(got.number)) : std::string_view();
    const std::size_t width = static_cast<std::size_t>(std::max(rules_.width, 0));
    const std::size_t zeros = width > text.size() ? width - text.size() : 0;
    const std::size_t size =
        s_.size() + reading_.numberAddress.size() + zeros + text.size() + 1 + end.size();
    char* const room = out_.room(size + LineReader::kPadding);
    if (room == nullptr) return false;
    char* at = room;
    if (got.action == Action::kCopy) {
      at = putLine(at, 0, s_.size());
    } else if (got.action == Action::kRemoveNumber) {
      at = putLine(at, 0, line.numberBegin);
      at = putLine(at, line.numberEnd, s_.size());
    } else {
      at = putNumbered(at, line, zeros, text);
    }
    at = Put(at, end);
    out_.commit(static_cast<std::size_t>(at - room));
    return true;
  }

  // The line with `text` as its number, after `zeros` zeros, in place.
  char* putNumbered(char* at, const NcLine& line, std::size_t zeros, std::string_view text) const {
    at = putLine(at, 0, line.headEnd);
    at = Put(at, reading_.numberAddress);
    at = std::fill_n(at, zeros, '0');
    at = Put(at, text);
    if (needsBlank(line)) *at++ = ' ';
    if (rules_.replace) {
      at = putLine(at, line.bodyBegin, line.numberBegin);
      return putLine(at, line.numberEnd, s_.size());
    }
    return putLine(at, line.bodyBegin, s_.size());
  }

  static char* Put(char* at, std::string_view piece) {
    for (const char c : piece) *at++ = c;
    return at;
  }

  // Bytes [from, to) of the line, in whole 16-byte pieces.
  char* putLine(char* at, std::size_t from, std::size_t to) const {
    for (std::size_t done = from; done < to; done += LineReader::kPadding) {
      std::memcpy(at + (done - from), s_.data() + done, LineReader::kPadding);
    }
    return to > from ? at + (to - from) : at;
  }

  void writeNumber(double number, const NcLine& line) {
    out_.write(reading_.numberAddress);
    const std::string_view text = textOf(shown(number));
    if (rules_.width > 0 && text.size() < static_cast<std::size_t>(rules_.width)) {
      padded_.assign(static_cast<std::size_t>(rules_.width) - text.size(), '0');
      out_.write(padded_);
    }
    out_.write(text);
    if (needsBlank(line)) out_.write(" ");
  }

  // A conversational program counts its blocks from 0, where the walk
  // gives out numbers from 1.
  double shown(double number) const { return reading_.leadingNumber ? number - 1 : number; }

  // The text of a new number. Nearly always the one before it plus the
  // increment, which decimal addition gives faster than formatting anew.
  std::string_view textOf(double number) {
    if (number != number_.value()) {
      number_.advance();
      if (number != number_.value()) number_.reset(number);
    }
    return number_.text();
  }

  // Writes s[from, to), with the references in it pointed at their blocks.
  void writeRange(std::size_t from, std::size_t to) {
    while (edit_ != editsEnd_ && edit_->line == index_ && edit_->begin < to) {
      if (edit_->begin >= from) {
        out_.write(s_.substr(from, edit_->begin - from));
        out_.write(*edit_->text);
        from = edit_->end;
      }
      ++edit_;
    }
    if (from < to) out_.write(s_.substr(from, to - from));
  }

  const NumberingRules& rules_;
  const SettledReading& reading_;
  OutputFile& out_;
  std::vector<Edit>::const_iterator edit_;
  std::vector<Edit>::const_iterator editsEnd_;
  std::string_view s_;
  std::size_t index_ = 0;
  std::string padded_;
  BlockNumber number_;  // the number written last, or the start
};

void CheckNumbers(const std::string& sourceName, const NumberingRules& rules, double start) {
  if (rules.max && start > *rules.max) {
    Refuse(sourceName, refusal_form::kStartPastLargest,
           {WholeNumberText(start), WholeNumberText(*rules.max)});
  }
  if (rules.wrap && rules.max && start < 1) {
    Refuse(sourceName, refusal_form::kWrapNeedsStart, {});
  }
}

// Conversational blocks are numbered as the control numbers them: every
// block, from 0 in steps of 1, the old number replaced; or every number
// taken away.
NumberingRules ConversationalRules(const std::string& sourceName, const DialectRow& row,
                                   NumberingRules rules) {
  if (rules.mode == NumberingRules::Mode::kToolChanges || rules.firstLine != 0 ||
      rules.lastLine != 0) {
    Refuse(sourceName, std::string("a ") + row.title +
                           " conversational program numbers every block from 0 in steps of 1; "
                           "its numbers cannot be given to some blocks only");
  }
  if (rules.mode != NumberingRules::Mode::kRemove) rules.mode = NumberingRules::Mode::kEveryBlock;
  rules.replace = true;
  rules.keepReferenced = false;
  rules.width = 0;
  rules.max.reset();
  rules.wrap = false;
  rules.restartPerProgram = false;
  return rules;
}

void PlanAndWrite(InputFile& input, const std::string& sourceName, double start, double increment,
                  const NumberingRules& rules, OutputFile& out) {
  // Checked by a reader of its own, from the input itself, before a byte
  // reaches `out`; it begins while the run plans.
  const ByteSource original{
      [&](char* data, std::size_t size, std::uintmax_t at) { return input.readAt(data, size, at); },
      sourceName};
  const CheckHeadStart headStart(original, rules.dialect);
  NumberingPlan plan = PlanNumbering(input, sourceName, rules, start, increment);
  input.rewind();
  NumberingRules own = rules;
  if (plan.reading.leadingNumber) {
    // Only the first read tells; the plan is made again under the control's own rules.
    own = ConversationalRules(sourceName, DialectRowOf(plan.reading.dialect), rules);
    // The walk gives out numbers from 1; the writer shows each one less.
    plan = PlanNumbering(input, sourceName, own, 1, 1);
    input.rewind();
  }
  WriteChecked(
      original, sourceName, own, out,
      [&](OutputFile& numbered) {
        WriteNumbered(input, sourceName, plan, own, numbered);
        // A text changed under the write would not be the text planned for.
        input.checkUnchanged();
      },
      &headStart);
}

}  // namespace

void WriteNumbered(InputFile& input, const std::string& sourceName, const NumberingPlan& plan,
                   const NumberingRules& rules, OutputFile& out) {
  const std::vector<Edit> edits = EditsOf(plan);
  LineWriter writer(rules, plan, out, edits);
  LineNumbers numbers(plan, sourceName, rules);
  const std::string_view fixedEnd =
      rules.lineEnds == NumberingRules::LineEnds::kLf ? std::string_view("\n") : kCrLf;
  const bool keepEnds = rules.lineEnds == NumberingRules::LineEnds::kKeep;
  ScanLines(input, sourceName, rules,
            [&](const LineFacts& facts, std::string_view text, std::string_view lineEnd,
                std::size_t index) {
              writer.write(facts.line, text, index, numbers.next(facts.line, facts.key, index),
                           keepEnds ? lineEnd : fixedEnd);
            });
}

void NumberProgram(InputFile& input, const std::string& sourceName, const std::string& startText,
                   const std::string& incrementText, const NumberingRules& rules, OutputFile& out) {
  if (rules.classic()) {
    LineNumberer numberer(sourceName, startText, incrementText, rules);
    LineReader lines(input);
    numberer.writeAll(lines, out);
    return;
  }
  const double start = StartValue(sourceName, startText);
  const double increment = IncrementValue(sourceName, incrementText);
  CheckNumbers(sourceName, rules, start);
  if (input.seekable()) {
    PlanAndWrite(input, sourceName, start, increment, rules, out);
    return;
  }
  InputFile spooled(SpoolToUnnamedFile(input), input.shownName());
  PlanAndWrite(spooled, sourceName, start, increment, rules, out);
}

}  // namespace fnu
