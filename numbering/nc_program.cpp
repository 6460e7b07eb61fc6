#include "numbering/nc_program.h"

#include <algorithm>

#include "numbering/nc_text_scan.h"

namespace fnu {

namespace {

// A reference as its line showed it, waiting for what only the whole text
// tells: the dialect, the machine, whether its program ends with M30, which
// programs the file holds.
struct Pending {
  std::size_t line;
  LineReference reference;
};

// Cuts the text into lines and reads each; the line ends stay in the text.
void ReadLines(const std::string& sourceName, std::string_view text, const NumberingRules& rules,
               NcText& nc, ReadingState& state, std::vector<Pending>& pending) {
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
    if (!facts.programName.empty()) nc.programs.push_back({facts.programName, index});
    NcProgram& program = nc.programs.back();
    program.ends = program.ends || facts.endsMain;
    program.hasM6 = program.hasM6 || facts.line.hasM6;
    for (LineReference& reference : facts.references) {
      pending.push_back({index, std::move(reference)});
    }
    nc.lines.push_back(facts.line);
    at = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
  }
}

// Which program a reference names a block of, and how it can be followed.
BlockReference::Kind KindOf(const NcText& nc, const LineReference& ref, BlockReference& out) {
  using Kind = BlockReference::Kind;
  if (ref.kind == JumpKind::kReturn && !nc.programs[out.program].ends) {
    // In a subprogram, M99 Pn goes back to block n of whichever program
    // called it (Fanuc); Haas reads it as a jump within the subprogram.
    // Neither can be told from this file alone.
    return Kind::kCaller;
  }
  if (ref.kind != JumpKind::kOfProgram || (!ref.programComputed && ref.programKey.empty())) {
    return Kind::kLocal;
  }
  if (ref.programComputed) return Kind::kCaller;  // a block of some program
  const auto target =
      std::find_if(nc.programs.begin(), nc.programs.end(),
                   [&](const NcProgram& program) { return program.number == ref.programKey; });
  // A program kept in another file: its blocks are not renumbered here.
  if (target == nc.programs.end()) return Kind::kComputed;
  out.program = static_cast<std::size_t>(target - nc.programs.begin());
  return Kind::kProgram;
}

// The reference as the numbering plans with it; false when it names a
// block of a program that is not in the file.
bool Resolve(const NcText& nc, const Pending& pending, BlockReference& out) {
  using Kind = BlockReference::Kind;
  const LineReference& ref = pending.reference;
  out.line = pending.line;
  out.begin = ref.begin;
  out.end = ref.end;
  out.words = ref.words;
  out.program = nc.lines[pending.line].program;
  const Reading reading = ref.kind == JumpKind::kLabel ? Reading::kUnclear : ref.reading;
  if (reading == Reading::kPlain) {
    out.key = scan::KeyOf(nc.line(pending.line).substr(ref.begin, ref.end - ref.begin));
  }
  const bool otherProgram =
      ref.kind == JumpKind::kOfProgram && !ref.programComputed && !ref.programKey.empty();
  out.kind = KindOf(nc, ref, out);
  if (otherProgram && out.kind == Kind::kComputed) return false;
  if (reading != Reading::kPlain) {
    // A number in some other program: any block of any program.
    if (out.kind != Kind::kLocal && out.kind != Kind::kProgram) out.program = kAnyProgram;
    out.kind = reading == Reading::kUnclear ? Kind::kUnclear : Kind::kComputed;
  }
  return true;
}

}  // namespace

NcText ReadNcText(const std::string& sourceName, std::string_view text,
                  const NumberingRules& rules) {
  NcText nc;
  nc.text = text;
  nc.programs.push_back({});
  nc.lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  ReadingState state;
  std::vector<Pending> pending;
  ReadLines(sourceName, text, rules, nc, state, pending);
  nc.reading = SettleReading(sourceName, state, rules);
  // While old numbers stay in the text, nothing moves and no jump can break.
  if (!rules.movesBlockNumbers() && !nc.reading.leadingNumber) return nc;
  for (const Pending& reference : pending) {
    if (!FollowsReference(sourceName, reference.line, reference.reference, nc.reading)) continue;
    BlockReference resolved;
    if (Resolve(nc, reference, resolved)) nc.references.push_back(std::move(resolved));
  }
  return nc;
}

}  // namespace fnu
