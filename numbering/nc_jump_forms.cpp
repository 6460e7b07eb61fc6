// The dialect table applied to one block: which of its words name blocks,
// in which dialects, and what the block tells of its machine and dialect.
#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>

#include "numbering/nc_text_scan.h"
#include "numbering/nc_words.h"

namespace fnu::scan {

namespace {

// A jump form with its trigger and address read once.
struct CompiledForm {
  const DialectRow* row;
  const JumpForm* form;
  char letter;  // 'G' or 'M' for a code trigger; 0 for a keyword or any block
  int code;
  std::string keyword;
  char address;  // 0: the target right after the keyword
  std::string index;
};

const std::vector<CompiledForm>& CompiledForms() {
  return FromDialectTable([] {
    std::vector<CompiledForm> all;
    for (const DialectRow& row : Dialects()) {
      for (const JumpForm& form : row.jumps) {
        const std::string_view trigger = form.trigger;
        const bool code = trigger.size() > 1 && (trigger[0] == 'G' || trigger[0] == 'M') &&
                          AllDigits(trigger.substr(1));
        const std::string_view address = form.address;
        // CALL LBL 2: the label keyword is part of the target.
        const bool label = row.labelKeyword != nullptr && address == row.labelKeyword;
        all.push_back(
            {&row, &form, code ? trigger[0] : '\0',
             code ? std::stoi(std::string(trigger.substr(1))) : 0,
             code ? std::string() : std::string(trigger),
             address.empty() || label ? '\0' : address[0],
             address.size() > 1 && !label ? std::string(address.substr(1)) : std::string()});
      }
    }
    return all;
  });
}

bool Has(const std::vector<int>& codes, int code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool Triggered(const CompiledForm& form, const Block& block) {
  if (form.letter == 'G') return Has(block.g, form.code);
  if (form.letter == 'M') return Has(block.m, form.code);
  if (form.keyword.empty()) return true;
  return std::any_of(block.keywords.begin(), block.keywords.end(),
                     [&](const Keyword& k) { return k.text == form.keyword; });
}

LineReference& ReferenceAt(LineFacts& facts, std::size_t begin, std::size_t end) {
  for (LineReference& ref : facts.references) {
    if (ref.begin == begin && ref.end == end) return ref;
  }
  LineReference& ref = facts.references.emplace_back();
  ref.begin = static_cast<std::uint32_t>(begin);
  ref.end = static_cast<std::uint32_t>(end);
  ref.jumpIn = ref.dataIn = ref.subroutineIn = 0;
  ref.systems = 0;
  return ref;
}

// Marks the reference as a jump (or data) in the form's dialect.
void Note(const CompiledForm& form, LineReference& ref) {
  const std::uint16_t bit = DialectBit(form.row->dialect);
  if (form.form->kind == JumpKind::kData) {
    ref.dataIn |= bit;
    if (form.form->namesSubroutine) ref.subroutineIn |= bit;
    return;
  }
  if (ref.jumpIn == 0) ref.kind = form.form->kind;
  ref.jumpIn |= bit;
  if (form.form->kind == JumpKind::kCycle) ref.systems |= form.form->systems;
}

void ShowTrigger(LineReference& ref, std::size_t begin, std::size_t end, std::size_t word) {
  if (ref.triggerBegin != ref.triggerEnd) return;
  ref.triggerBegin = static_cast<std::uint32_t>(begin);
  ref.triggerEnd = static_cast<std::uint32_t>(end);
  ref.wordBegin = static_cast<std::uint32_t>(word);
}

// The code word that triggered a coded form: the G71 of "G71 P10 Q20".
const Word* TriggerWord(std::string_view s, const CompiledForm& form, const Block& block) {
  if (form.letter == '\0') return nullptr;
  const auto found = std::find_if(block.words.begin(), block.words.end(), [&](const Word& w) {
    int code = -1;
    const auto result = std::from_chars(s.data() + w.begin, s.data() + w.end, code);
    return w.letter == form.letter && w.index.empty() && !w.computed &&
           result.ptr == s.data() + w.end && code == form.code;
  });
  return found == block.words.end() ? nullptr : &*found;
}

void AddTargets(std::string_view s, const CompiledForm& form, const Block& block,
                LineFacts& facts) {
  for (const Keyword& keyword : block.keywords) {
    if (keyword.text != form.keyword || !keyword.jumps) continue;
    // A statement in parentheses, "(GOTO N40)", is a comment to the others.
    if (keyword.inParentheses && form.row->statements.empty()) continue;
    const Target& target = keyword.target;
    // A name is a label only where the dialect writes labels so; a number
    // after LBL is a label, never a block.
    if (target.label != 0 ? (target.label & form.row->labels) == 0
                          : form.form->kind == JumpKind::kLabel) {
      continue;
    }
    LineReference& ref = ReferenceAt(facts, target.begin, target.end);
    ShowTrigger(ref, keyword.begin, keyword.end, target.word);
    ref.reading = target.label != 0 ? Reading::kComputed : target.reading;
    if (target.label != 0) {
      ref.label = LabelName(s.substr(target.begin, target.end - target.begin));
    }
    if (ref.reading == Reading::kPlain)
      ref.key = KeyOf(s.substr(target.begin, target.end - target.begin));
    ref.words = target.words;
    Note(form, ref);
  }
}

Reading ReadingOf(std::string_view value, const Word& word) {
  if (value.empty() || value[0] == '+' || value[0] == '-' || word.split) return Reading::kUnclear;
  return word.computed || !AllDigits(value) ? Reading::kComputed : Reading::kPlain;
}

void AddWord(std::string_view s, const CompiledForm& form, const Block& block, const Word& word,
             LineFacts& facts) {
  LineReference& ref = ReferenceAt(facts, word.begin, word.end);
  const Word* code = TriggerWord(s, form, block);
  ShowTrigger(ref, code ? code->at : word.at, code ? code->end : word.at, word.at);
  const std::string_view value = s.substr(word.begin, word.end - word.begin);
  ref.reading = ReadingOf(value, word);
  if (ref.reading == Reading::kPlain) ref.key = KeyOf(value);
  const std::string trigger = form.form->trigger;
  ref.words = (trigger.empty() ? "" : trigger + " ") + form.form->address + std::string(value);
  if (form.form->kind == JumpKind::kOfProgram) {
    if (const Word* p = FirstWord(block, 'P', "")) {
      const std::string_view program = s.substr(p->begin, p->end - p->begin);
      ref.programComputed = p->computed || !AllDigits(program);
      ref.programKey = ref.programComputed ? std::string() : KeyOf(program);
      ref.words =
          trigger + " P" + std::string(program) + " " + form.form->address + std::string(value);
    }
  }
  if (form.form->kind == JumpKind::kCycle && *form.form->dataWhen != '\0') {
    const std::string_view letters = form.form->dataWhen;
    ref.dataElsewhere =
        std::any_of(letters.begin(), letters.end(), [&](char l) { return HasLetter(block, l); });
  }
  Note(form, ref);
}

// Whether some form may match: most blocks (G1 X.. Y..) hold no trigger,
// and a program of millions of them is read once per run.
bool MayHoldJumps(const Block& block) {
  const auto& triggers = FromDialectTable([] {
    std::array<std::bitset<1000>, 2> codes;  // G, M
    for (const CompiledForm& form : CompiledForms()) {
      if (form.letter != '\0' && form.code < 1000) codes[form.letter == 'M'].set(form.code);
    }
    return codes;
  });
  const auto triggered = [](const std::vector<int>& codes, const std::bitset<1000>& set) {
    return std::any_of(codes.begin(), codes.end(),
                       [&](int code) { return code >= 0 && code < 1000 && set[code]; });
  };
  return !block.keywords.empty() || triggered(block.g, triggers[0]) ||
         triggered(block.m, triggers[1]) ||
         std::any_of(block.words.begin(), block.words.end(),
                     [](const Word& w) { return !w.index.empty(); });
}

// The evidence table with its codes read once.
struct CompiledEvidence {
  std::uint16_t dialect;
  const DialectEvidence* evidence;
  char letter;  // 'G' or 'M' for a code; 0 for a keyword or a line start
  int code;
  std::string keyword;      // " GOTOF ", " IF> "
  std::string jumpKeyword;  // " GOTOF> ": the same keyword naming a block; empty for "IF>"
};

const std::vector<CompiledEvidence>& CompiledEvidenceTable() {
  return FromDialectTable([] {
    std::vector<CompiledEvidence> all;
    for (const DialectRow& row : Dialects()) {
      for (const DialectEvidence& evidence : row.evidence) {
        const std::string_view text = evidence.text;
        const bool code = !evidence.atLineStart && text.size() > 1 &&
                          (text[0] == 'M' || text[0] == 'G') && AllDigits(text.substr(1));
        all.push_back({DialectBit(row.dialect), &evidence, code ? text[0] : '\0',
                       code ? std::stoi(std::string(text.substr(1))) : 0,
                       " " + std::string(text) + " ",
                       text.back() == '>' ? std::string() : " " + std::string(text) + "> "});
      }
    }
    return all;
  });
}

// The dialects that write statements in parentheses.
std::uint16_t StatementDialects() {
  return FromDialectTable([] {
    std::uint16_t dialects = 0;
    for (const DialectRow& row : Dialects()) {
      if (!row.statements.empty()) dialects |= DialectBit(row.dialect);
    }
    return dialects;
  });
}

}  // namespace

std::string LabelName(std::string_view text) {
  if (StartsWithUpper(text, 0, "LBL")) text = text.substr(SkipBlanks(text, 3));
  std::string name;
  for (const char c : text) {
    if (c != '"' && c != '[' && c != ']') name += Upper(c);
  }
  return name;
}

bool HasLetter(const Block& block, char letter) {
  return std::any_of(block.words.begin(), block.words.end(),
                     [&](const Word& w) { return w.letter == letter && w.index.empty(); });
}

const Word* FirstWord(const Block& block, char letter, std::string_view index) {
  const auto found = std::find_if(block.words.begin(), block.words.end(), [&](const Word& w) {
    return w.letter == letter && w.index == index;
  });
  return found == block.words.end() ? nullptr : &*found;
}

void MatchJumpForms(std::string_view s, const Block& block, LineFacts& facts) {
  if (!MayHoldJumps(block)) return;
  for (const CompiledForm& form : CompiledForms()) {
    if (!Triggered(form, block)) continue;
    if (form.letter == '\0' && form.address == '\0') {
      if (!form.keyword.empty()) AddTargets(s, form, block, facts);
    } else if (form.letter == '\0' && !form.keyword.empty()) {
      AddTargets(s, form, block, facts);  // Okuma's IF [...] Nn
    } else if (const Word* word = FirstWord(block, form.address, form.index)) {
      AddWord(s, form, block, *word, facts);
    }
  }
  std::erase_if(facts.references, [](const LineReference& ref) { return ref.jumpIn == 0; });
  for (const Keyword& keyword : block.keywords) {
    if (keyword.target.label == kLblNumbers && !keyword.jumps) {
      facts.label =
          LabelName(s.substr(keyword.target.begin, keyword.target.end - keyword.target.begin));
    }
  }
  facts.cycle = std::any_of(facts.references.begin(), facts.references.end(),
                            [](const LineReference& ref) { return ref.kind == JumpKind::kCycle; });
}

void NoteEvidence(std::string_view s, std::size_t first, const Block& block, LineFacts& facts) {
  thread_local std::string keywords;
  keywords.assign(" ");
  for (const Keyword& keyword : block.keywords) {
    // A statement in parentheses is a sign of the dialects that write them.
    if (keyword.inParentheses) continue;
    keywords += keyword.text;
    keywords += keyword.jumps ? "> " : " ";
  }
  for (const CompiledEvidence& entry : CompiledEvidenceTable()) {
    bool seen = false;
    if (entry.evidence->atLineStart) {
      seen = StartsWithUpper(s, first, entry.evidence->text);
    } else if (entry.letter != '\0') {
      seen = Has(entry.letter == 'M' ? block.m : block.g, entry.code);
    } else if (!block.keywords.empty()) {
      seen = keywords.find(entry.keyword) != std::string::npos ||
             (!entry.jumpKeyword.empty() && keywords.find(entry.jumpKeyword) != std::string::npos);
    }
    if (seen) facts.evidence |= entry.dialect;
  }
  if (block.statement) facts.evidence |= StatementDialects();
}

void WeighMachine(std::string_view s, const Block& block, LineFacts& facts) {
  for (const MachineEvidence& evidence : MachineEvidenceTable()) {
    bool seen = false;
    if (evidence.letter == 'T') {
      seen = std::any_of(block.words.begin(), block.words.end(), [&](const Word& w) {
        return w.letter == 'T' && AllDigits(s.substr(w.begin, w.end - w.begin)) &&
               static_cast<int>(w.end - w.begin) >= evidence.first;
      });
    } else {
      const std::vector<int>& codes = evidence.letter == 'M' ? block.m : block.g;
      seen = std::any_of(codes.begin(), codes.end(),
                         [&](int code) { return code >= evidence.first && code <= evidence.last; });
      const std::string_view all = evidence.withAll, any = evidence.withAny,
                             none = evidence.withoutAny;
      seen =
          seen && std::all_of(all.begin(), all.end(), [&](char l) { return HasLetter(block, l); });
      seen = seen && (any.empty() || std::any_of(any.begin(), any.end(),
                                                 [&](char l) { return HasLetter(block, l); }));
      seen = seen &&
             std::none_of(none.begin(), none.end(), [&](char l) { return HasLetter(block, l); });
    }
    if (seen) (evidence.lathe ? facts.lathe : facts.mill) = true;
    if (seen && evidence.strong) (evidence.lathe ? facts.strongLathe : facts.strongMill) = true;
  }
  // G70 and G71 stand alone only as inch and metric, which is system C.
  if (Has(block.g, 70) || Has(block.g, 71)) {
    const bool alone = std::none_of(block.words.begin(), block.words.end(), [](const Word& w) {
      return std::string_view("PQUWXZR").find(w.letter) != std::string_view::npos;
    });
    facts.systemEvidence |= alone ? kSystemC : kSystemAB;
  }
}

}  // namespace fnu::scan
