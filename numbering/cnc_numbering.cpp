#include "numbering/cnc_numbering.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "files/file_error.h"
#include "files/line_file.h"
#include "numbering/block_number.h"
#include "numbering/line_numberer.h"
#include "numbering/nc_check.h"
#include "numbering/refuse.h"

namespace fnu {

namespace {

using Action = NumberingPlan::Action;
using Kind = BlockReference::Kind;
using Carriers = std::unordered_map<std::string, std::vector<std::size_t>>;

std::string LineName(std::size_t index) { return "line " + std::to_string(index + 1); }

std::string LinesName(const std::vector<std::size_t>& lines) {
  return "lines " + std::to_string(lines[0] + 1) + " and " + std::to_string(lines[1] + 1);
}

bool InRange(const NumberingRules& rules, std::size_t index) {
  const std::uintmax_t number = index + 1;
  return (rules.firstLine == 0 || number >= rules.firstLine) &&
         (rules.lastLine == 0 || number <= rules.lastLine);
}

bool ModeWants(const NumberingRules& rules, const NcText& nc, const NcLine& line) {
  switch (rules.mode) {
    case NumberingRules::Mode::kEveryBlock:
      return true;
    case NumberingRules::Mode::kNumberedOnly:
      return !nc.oldKey(line).empty();
    case NumberingRules::Mode::kToolChanges:
      // A lathe changes tools with the T word alone; a mill with M6.
      return line.hasM6 || (line.toolChange && !nc.programs[line.program].hasM6);
    case NumberingRules::Mode::kRemove:
      return false;
  }
  return false;
}

// The lines that carry each of `keys` after the run, per program. Only the
// keys asked for: a map of every line of a long program costs more than the
// rest of the run.
std::vector<Carriers> CarriersAfter(const NcText& nc, const NumberingPlan& plan,
                                    const std::set<std::string>& keys) {
  std::vector<Carriers> carriers(nc.programs.size());
  if (keys.empty()) return carriers;
  std::set<double> values;
  for (const std::string& key : keys) {
    if (!key.empty() && key.size() < 17) values.insert(std::stod(key));
  }
  for (std::size_t i = 0; i < nc.lines.size(); ++i) {
    const NcLine& line = nc.lines[i];
    if (plan.actions[i] == Action::kNumber) {
      if (values.count(plan.numbers[i])) {
        carriers[line.program][WholeNumberText(plan.numbers[i])].push_back(i);
      }
    } else if (plan.actions[i] == Action::kCopy && !nc.oldKey(line).empty() &&
               keys.count(nc.oldKey(line))) {
      carriers[line.program][nc.oldKey(line)].push_back(i);
    }
  }
  return carriers;
}

const std::vector<std::size_t>& Find(const Carriers& carriers, const std::string& key) {
  static const std::vector<std::size_t> none;
  const auto found = carriers.find(key);
  return found == carriers.end() ? none : found->second;
}

// Heidenhain's conversational blocks are numbered as the control numbers
// them: every block, from 0 in steps of 1, the old number replaced.
NumberingRules ConversationalRules(const std::string& sourceName, NumberingRules rules) {
  if (rules.mode == NumberingRules::Mode::kRemove ||
      rules.mode == NumberingRules::Mode::kToolChanges || rules.firstLine != 0 ||
      rules.lastLine != 0) {
    Refuse(sourceName,
           "a Heidenhain conversational program numbers every block from 0 in steps of 1; "
           "its numbers cannot be removed or given to some blocks only");
  }
  rules.mode = NumberingRules::Mode::kEveryBlock;
  rules.replace = true;
  rules.width = 0;
  rules.max.reset();
  rules.wrap = false;
  rules.restartPerProgram = false;
  return rules;
}

}  // namespace

NumberingPlan PlanNumbering(const std::string& sourceName, const NcText& nc,
                            const NumberingRules& rules, double start, double increment) {
  const std::size_t count = nc.lines.size();
  NumberingPlan plan;
  plan.actions.assign(count, Action::kCopy);
  plan.numbers.assign(count, 0);
  plan.renumbered.resize(nc.programs.size());

  std::vector<bool> wants(count), removes(count), keep(count);
  std::vector<Carriers> before(nc.programs.size());
  for (std::size_t i = 0; i < count; ++i) {
    const NcLine& line = nc.lines[i];
    // A named block keeps its name where the control looks for it.
    wants[i] = !line.skipped && !line.named && InRange(rules, i) && ModeWants(rules, nc, line);
    removes[i] = rules.mode == NumberingRules::Mode::kRemove && !nc.oldKey(line).empty() &&
                 InRange(rules, i);
    if (!nc.oldKey(line).empty()) before[line.program][nc.oldKey(line)].push_back(i);
  }

  // Which references can be followed, and which blocks must keep their
  // numbers. While old numbers stay in the text (keeping them behind the new
  // one, as the window does) nothing moves and nothing needs following.
  const bool moves = rules.movesBlockNumbers();
  std::vector<bool> keepAllOf(nc.programs.size());
  std::set<std::string> keptEverywhere;                                // in every program
  std::vector<std::set<std::string>> keptNumbers(nc.programs.size());  // no block, yet kept free
  std::vector<const BlockReference*> followed;
  const std::string keepHint = "; --keep-referenced keeps the numbers such jumps name";
  for (const BlockReference& ref : nc.references) {
    if (!moves) break;
    const std::string where = LineName(ref.line) + " (" + ref.words + ")";
    switch (ref.kind) {
      case Kind::kComputed:
      case Kind::kUnclear:
        if (!rules.keepReferenced) {
          Refuse(sourceName,
                 where +
                     (ref.kind == Kind::kComputed
                          ? " jumps to a block number computed while the program runs"
                          : " names its block by no plain number (a sign, no number, or "
                            "digits split by a blank or comment)") +
                     keepHint);
        }
        if (ref.program == kAnyProgram) {
          keepAllOf.assign(keepAllOf.size(), true);
        } else {
          keepAllOf[ref.program] = true;
        }
        break;
      case Kind::kCaller:
        if (!rules.keepReferenced) {
          Refuse(sourceName, where + " names block N" + ref.key +
                                 " of the program that called this one, which cannot be "
                                 "followed from here" +
                                 keepHint);
        }
        keptEverywhere.insert(ref.key);
        break;
      case Kind::kLocal:
      case Kind::kProgram: {
        const std::vector<std::size_t>& targets = Find(before[ref.program], ref.key);
        const std::string refers = LineName(ref.line) + " refers to block N" + ref.key;
        if (targets.empty()) {
          if (!rules.keepReferenced) Refuse(sourceName, refers + ", which no line carries");
          keptNumbers[ref.program].insert(ref.key);
        } else if (targets.size() > 1) {
          if (!rules.keepReferenced) {
            Refuse(sourceName, refers + ", which " + LinesName(targets) + " both carry");
          }
          for (std::size_t target : targets) keep[target] = true;
        } else if (rules.keepReferenced) {
          keep[targets[0]] = true;
        } else {
          followed.push_back(&ref);
        }
        break;
      }
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    const NcLine& line = nc.lines[i];
    if (!nc.oldKey(line).empty() &&
        (keepAllOf[line.program] || keptEverywhere.count(nc.oldKey(line)))) {
      keep[i] = true;
    }
    if (keep[i]) wants[i] = removes[i] = false;
  }

  // New numbers avoid every number a block keeps, so that no kept number is
  // carried twice. Lines that the numbering reaches while the number is 0 or
  // below keep theirs too, which only shows once numbers are given out: hence
  // the rounds, each with more numbers to avoid than the last.
  std::vector<std::set<std::string>> avoid = keptNumbers;
  const auto noteKept = [&](std::size_t i) {
    const NcLine& line = nc.lines[i];
    return moves && !nc.oldKey(line).empty() && avoid[line.program].insert(nc.oldKey(line)).second;
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (!wants[i] && !removes[i]) noteKept(i);
  }
  for (int round = 0;; ++round) {
    bool more = false;
    double value = start;
    std::size_t program = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const NcLine& line = nc.lines[i];
      if (line.program != program) {
        program = line.program;
        if (rules.restartPerProgram) value = start;
      }
      if (removes[i]) plan.actions[i] = Action::kRemoveNumber;
      if (!wants[i]) continue;
      const std::set<std::string>& kept = avoid[program];
      std::size_t skipped = 0;
      while (value > 0) {
        if (rules.max && value > *rules.max) {
          if (!rules.wrap) {
            Refuse(sourceName, LineName(i) + " would take block number " + WholeNumberText(value) +
                                   ", past the largest, " + WholeNumberText(*rules.max));
          }
          value = start;
        }
        if (!(value <= kLargestExactWhole)) {
          Refuse(sourceName, "the block number of " + LineName(i) + " is too large");
        }
        if (!moves || (kept.empty() && keptEverywhere.empty())) break;
        const std::string key = WholeNumberText(value);
        if (!kept.count(key) && !keptEverywhere.count(key)) break;
        if (++skipped > kept.size() + keptEverywhere.size() + 1) {
          Refuse(sourceName, LineName(i) + " finds no block number that no kept block carries");
        }
        value = std::round(value + increment);
      }
      if (!(value > 0)) {
        // At 0 or below, from the start or from stepping past kept numbers,
        // the line keeps what it has, as under the classic rules.
        plan.actions[i] = Action::kCopy;
        more = noteKept(i) || more;
        value = std::round(value + increment);
        continue;
      }
      plan.actions[i] = Action::kNumber;
      plan.numbers[i] = value;
      value = std::round(value + increment);
    }
    if (!more) break;
    if (round == 8) Refuse(sourceName, "the numbers to avoid do not settle; try another start");
  }
  if (!moves) return plan;

  // Where every followed reference lands, then a check of the whole result:
  // each followed target is the one block carrying its new number, and each
  // kept number is carried by the same blocks as before.
  const auto numberAfter = [&](std::size_t target) {
    return plan.actions[target] == Action::kNumber         ? WholeNumberText(plan.numbers[target])
           : plan.actions[target] == Action::kRemoveNumber ? std::string()
                                                           : nc.oldKey(nc.lines[target]);
  };
  std::set<std::string> keys;
  for (const BlockReference* ref : followed) {
    keys.insert(numberAfter(Find(before[ref->program], ref->key)[0]));
  }
  const auto isKept = [&](std::size_t program, const std::string& key,
                          const std::vector<std::size_t>& lines) {
    return keepAllOf[program] || keptEverywhere.count(key) ||
           std::any_of(lines.begin(), lines.end(), [&](std::size_t i) { return keep[i]; });
  };
  for (std::size_t program = 0; program < nc.programs.size(); ++program) {
    for (const auto& [key, lines] : before[program]) {
      if (isKept(program, key, lines)) keys.insert(key);
    }
  }
  const std::vector<Carriers> after = CarriersAfter(nc, plan, keys);
  for (const BlockReference* ref : followed) {
    const std::size_t target = Find(before[ref->program], ref->key)[0];
    std::string now;
    if (plan.actions[target] == Action::kNumber) {
      now = WholeNumberText(plan.numbers[target]);
    } else if (plan.actions[target] == Action::kRemoveNumber) {
      Refuse(sourceName, LineName(ref->line) + " refers to block N" + ref->key + " on " +
                             LineName(target) + ", whose number this run removes" + keepHint);
    } else {
      now = ref->key;
    }
    const std::vector<std::size_t>& carriers = Find(after[ref->program], now);
    if (carriers.size() != 1) {
      Refuse(sourceName, LineName(ref->line) + " refers to block N" + ref->key +
                             ", which would become N" + now + ", a number " + LinesName(carriers) +
                             " would both carry");
    }
    plan.renumbered[ref->program][ref->key] = now;
  }
  for (std::size_t program = 0; program < nc.programs.size(); ++program) {
    for (const auto& [key, lines] : before[program]) {
      const bool kept = isKept(program, key, lines);
      if (kept && Find(after[program], key) != lines) {
        Refuse(sourceName, "block N" + key + " on " + LineName(lines[0]) +
                               " must keep its number, and another block would take it too");
      }
      if (kept) plan.renumbered[program][key] = key;
    }
  }
  return plan;
}

void WriteNumbered(const NcText& nc, const NumberingPlan& plan, const NumberingRules& rules,
                   OutputFile& out) {
  // The edits of each line, in order: a reference's digits and their new text.
  struct Edit {
    std::size_t line;
    std::size_t begin;
    std::size_t end;
    const std::string* text;
  };
  std::vector<Edit> edits;
  for (const BlockReference& ref : nc.references) {
    if (ref.kind != Kind::kLocal && ref.kind != Kind::kProgram) continue;
    const auto& renumbered = plan.renumbered[ref.program];
    const auto found = renumbered.find(ref.key);
    if (found != renumbered.end()) edits.push_back({ref.line, ref.begin, ref.end, &found->second});
  }
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    return a.line != b.line ? a.line < b.line : a.begin < b.begin;
  });

  const std::string_view fixedEnd =
      rules.lineEnds == NumberingRules::LineEnds::kLf ? std::string_view("\n") : kCrLf;
  const bool keepEnds = rules.lineEnds == NumberingRules::LineEnds::kKeep;
  auto edit = edits.begin();
  std::string padded;
  for (std::size_t i = 0; i < nc.lines.size(); ++i) {
    const NcLine& line = nc.lines[i];
    const std::string_view s = nc.line(i);
    // Writes s[from, to), with the references in it pointed at their blocks.
    const auto writeRange = [&](std::size_t from, std::size_t to) {
      while (edit != edits.end() && edit->line == i && edit->begin < to) {
        if (edit->begin >= from) {
          out.write(s.substr(from, edit->begin - from));
          out.write(*edit->text);
          from = edit->end;
        }
        ++edit;
      }
      if (from < to) out.write(s.substr(from, to - from));
    };
    switch (plan.actions[i]) {
      case Action::kCopy:
        writeRange(0, s.size());
        break;
      case Action::kRemoveNumber:
        writeRange(0, line.numberBegin);
        writeRange(line.numberEnd, s.size());
        break;
      case Action::kNumber: {
        writeRange(0, line.headEnd);
        out.write(nc.reading.numberAddress);
        const std::string text = WholeNumberText(plan.numbers[i]);
        if (rules.width > 0 && text.size() < static_cast<std::size_t>(rules.width)) {
          padded.assign(static_cast<std::size_t>(rules.width) - text.size(), '0');
          out.write(padded);
        }
        out.write(text);
        // Digits or a point right after the number would become part of it.
        const std::size_t next =
            rules.replace && line.numberBegin == line.bodyBegin ? line.numberEnd : line.bodyBegin;
        if (!rules.noSpace || nc.reading.leadingNumber ||
            (next < s.size() && (IsDigit(s[next]) || s[next] == '.'))) {
          out.write(" ");
        }
        if (rules.replace) {
          writeRange(line.bodyBegin, line.numberBegin);
          writeRange(line.numberEnd, s.size());
        } else {
          writeRange(line.bodyBegin, s.size());
        }
        break;
      }
    }
    const std::size_t endBegin = line.begin + line.size;
    out.write(keepEnds ? nc.text.substr(endBegin, line.endSize) : fixedEnd);
  }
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
  if (rules.max && start > *rules.max) {
    Refuse(sourceName, "the starting number " + WholeNumberText(start) + " is past the largest, " +
                           WholeNumberText(*rules.max));
  }
  if (rules.wrap && rules.max && start < 1) {
    Refuse(sourceName, "wrapping needs a starting number of 1 or more");
  }
  const std::string text = ReadWholeFile(input);
  const NcText nc = ReadNcText(sourceName, text, rules);
  const bool conversational = nc.reading.leadingNumber;
  const NumberingRules own = conversational ? ConversationalRules(sourceName, rules) : rules;
  const NumberingPlan plan = conversational ? PlanNumbering(sourceName, nc, own, 0, 1)
                                            : PlanNumbering(sourceName, nc, own, start, increment);
  // Checked by a reader of its own before a byte reaches `out`.
  WriteChecked(text, sourceName, own, out,
               [&](OutputFile& numbered) { WriteNumbered(nc, plan, own, numbered); });
}

}  // namespace fnu
