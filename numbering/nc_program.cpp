#include "numbering/nc_program.h"

#include <algorithm>

#include "numbering/nc_text_scan.h"

namespace fnu {

namespace {

// Cuts the text into lines and reads each; the line ends stay in the text.
void ReadLines(const std::string& sourceName, std::string_view text, const NumberingRules& rules,
               NcText& nc, ReadingState& state, std::vector<PendingReference>& pending) {
  LineFacts facts;
  for (std::size_t at = 0; at < text.size();) {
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
    const std::size_t index = nc.lines.size();
    ScanLine(sourceName, text.substr(at, size), rules, state, facts);
    facts.line.begin = at;
    facts.line.endSize = endSize;
    if (!facts.key.empty()) {
      facts.line.key = static_cast<std::uint32_t>(nc.keys.size());
      nc.keys.push_back(std::move(facts.key));
    }
    NoteProgram(facts, index, nc.programs);
    for (LineReference& reference : facts.references) {
      pending.push_back(Pend(text.substr(at, size), index, facts.line.program, reference));
    }
    nc.lines.push_back(facts.line);
    at = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
  }
}

// Which program a reference names a block of, and how it can be followed.
BlockReference::Kind KindOf(const std::vector<NcProgram>& programs, const LineReference& ref,
                            BlockReference& out) {
  using Kind = BlockReference::Kind;
  if (ref.kind == JumpKind::kReturn && !programs[out.program].ends) {
    // In a subprogram, M99 Pn goes back to block n of whichever program
    // called it (Fanuc); Haas reads it as a jump within the subprogram.
    // Neither can be told from this file alone.
    return Kind::kCaller;
  }
  if (ref.kind != JumpKind::kOfProgram || (!ref.programComputed && ref.programKey.empty())) {
    return Kind::kLocal;
  }
  if (ref.programComputed) return Kind::kCaller;  // a block of some program
  const auto target = std::find_if(programs.begin(), programs.end(), [&](const NcProgram& program) {
    return program.number == ref.programKey;
  });
  // A program kept in another file: its blocks are not renumbered here.
  if (target == programs.end()) return Kind::kComputed;
  out.program = static_cast<std::size_t>(target - programs.begin());
  return Kind::kProgram;
}

// The reference as the numbering plans with it; false when it names a
// block of a program that is not in the file.
bool Resolve(const std::vector<NcProgram>& programs, const PendingReference& pending,
             BlockReference& out) {
  using Kind = BlockReference::Kind;
  const LineReference& ref = pending.reference;
  out.line = pending.line;
  out.begin = ref.begin;
  out.end = ref.end;
  out.words = ref.words;
  out.program = pending.program;
  const Reading reading = ref.kind == JumpKind::kLabel ? Reading::kUnclear : ref.reading;
  if (reading == Reading::kPlain) out.key = pending.key;
  const bool otherProgram =
      ref.kind == JumpKind::kOfProgram && !ref.programComputed && !ref.programKey.empty();
  out.kind = KindOf(programs, ref, out);
  if (otherProgram && out.kind == Kind::kComputed) return false;
  if (reading != Reading::kPlain) {
    // A number in some other program: any block of any program.
    if (out.kind != Kind::kLocal && out.kind != Kind::kProgram) out.program = kAnyProgram;
    out.kind = reading == Reading::kUnclear ? Kind::kUnclear : Kind::kComputed;
  }
  return true;
}

}  // namespace

void NoteProgram(const LineFacts& facts, std::size_t index, std::vector<NcProgram>& programs) {
  if (!facts.programName.empty()) programs.push_back({facts.programName, index});
  NcProgram& program = programs.back();
  program.ends = program.ends || facts.endsMain;
  program.hasM6 = program.hasM6 || facts.line.hasM6;
}

PendingReference Pend(std::string_view line, std::size_t index, std::uint32_t program,
                      LineReference& reference) {
  PendingReference pending{index, program, {}, std::move(reference)};
  const LineReference& ref = pending.reference;
  if (ref.reading == Reading::kPlain)
    pending.key = scan::KeyOf(line.substr(ref.begin, ref.end - ref.begin));
  return pending;
}

std::vector<BlockReference> ResolveReferences(const std::string& sourceName,
                                              const std::vector<NcProgram>& programs,
                                              const std::vector<PendingReference>& pending,
                                              const SettledReading& settled) {
  std::vector<BlockReference> references;
  for (const PendingReference& reference : pending) {
    if (!FollowsReference(sourceName, reference.line, reference.reference, settled)) continue;
    BlockReference resolved;
    if (Resolve(programs, reference, resolved)) references.push_back(std::move(resolved));
  }
  return references;
}

NcText ReadNcText(const std::string& sourceName, std::string_view text,
                  const NumberingRules& rules) {
  NcText nc;
  nc.text = text;
  nc.programs.push_back({});
  nc.lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  ReadingState state;
  std::vector<PendingReference> pending;
  ReadLines(sourceName, text, rules, nc, state, pending);
  nc.reading = SettleReading(sourceName, state, rules);
  // While old numbers stay in the text, nothing moves and no jump can break.
  if (!rules.movesBlockNumbers() && !nc.reading.leadingNumber) return nc;
  nc.references = ResolveReferences(sourceName, nc.programs, pending, nc.reading);
  return nc;
}

}  // namespace fnu
