// What only the whole file tells: its dialect, its machine, its lathe
// system, and so what each word that names a block in some dialect is.
#include <bit>
#include <string>
#include <string_view>

#include "numbering/nc_line.h"
#include "numbering/refuse.h"

namespace fnu {

namespace {

constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

std::string LineName(std::size_t index) { return "line " + std::to_string(index + 1); }

// "a Fanuc", "an Okuma OSP", "an ISG / Beckhoff": every title here is said
// as it is spelled at its first letter.
std::string WithArticle(const char* title) {
  const bool vowel = std::string_view("AEIOU").find(title[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(title);
}

const DialectRow* FirstRowOf(std::uint16_t dialects) {
  for (const DialectRow& row : Dialects()) {
    if (dialects & DialectBit(row.dialect)) return &row;
  }
  return nullptr;
}

Dialect SettleDialect(const std::string& sourceName, const ReadingState& state,
                      const NumberingRules& rules) {
  if (state.conversational) return state.conversationalDialect;
  if (rules.dialect != Dialect::kAuto) return rules.dialect;
  // Without signs of another control, the ISO family's jumps are all
  // followed, under the first of its rows.
  const std::uint16_t others = state.evidence & ~IsoFamily();
  if (others == 0) return FirstRowOf(IsoFamily())->dialect;
  if (std::popcount(others) == 1 || state.jumpWords == 0) return FirstRowOf(others)->dialect;
  const DialectRow* one = FirstRowOf(others);
  const DialectRow* other = FirstRowOf(others & ~DialectBit(one->dialect));
  Refuse(sourceName,
         {.form = refusal_form::kBothDialects,
          .parts = {one->title, other->title},
          .remedy = Remedy::kDialect,
          .dialects = {one->name, other->name},
          .hint = std::string("; say --dialect ") + one->name + " or --dialect " + other->name});
}

// A statement in parentheses, "(GOTO N40)", is a comment to a dialect that
// writes none: under it, what the program does cannot be told.
void RefuseForeignStatements(const std::string& sourceName, const ReadingState& state,
                             const DialectRow& row) {
  if (state.firstStatement == static_cast<std::size_t>(-1) || !row.statements.empty()) return;
  for (const DialectRow& other : Dialects()) {
    if (other.statements.empty()) continue;
    Refuse(sourceName, {.form = refusal_form::kForeignStatement,
                        .parts = {std::to_string(state.firstStatement + 1), other.title, row.title},
                        .remedy = Remedy::kDialect,
                        .dialects = {other.name},
                        .hint = std::string("; say --dialect ") + other.name +
                                " if the program is for that control"});
  }
}

// A machine asked for against a program whose signs tell only the other:
// its P/Q cycles would be read as the other machine's, and a lathe's
// contour or a mill's peck depth would change.
void RefuseOtherMachine(const std::string& sourceName, const ReadingState& state, bool lathe) {
  const bool toldLathe = !lathe;
  if (toldLathe ? state.firstLathe == kNoLine || state.mill
                : state.firstMill == kNoLine || state.lathe) {
    return;
  }
  const std::size_t line = toldLathe ? state.firstLathe : state.firstMill;
  const std::string& sign = toldLathe ? state.latheSign : state.millSign;
  Refuse(sourceName,
         {.line = line + 1,
          .text = LineName(line) + " (" + sign + ") tells " + (toldLathe ? "a lathe" : "a mill") +
                  " program: its cycles' P and Q " +
                  (toldLathe ? "name blocks, which a mill's reading leaves unchanged"
                             : "are no blocks, which a lathe's reading renumbers"),
          .remedy = Remedy::kLatheOrMill,
          .hint = toldLathe ? "; say --lathe, or neither" : "; say --mill, or neither"});
}

bool SettleLathe(const std::string& sourceName, const ReadingState& state,
                 const NumberingRules& rules, const DialectRow& row) {
  const bool cycles = row.latheSystems != 0 && state.firstCycle != static_cast<std::size_t>(-1);
  if (rules.machine != NumberingRules::Machine::kDetect) {
    const bool lathe = rules.machine == NumberingRules::Machine::kLathe;
    if (cycles) RefuseOtherMachine(sourceName, state, lathe);
    return lathe;
  }
  if (!cycles) return false;
  if (state.lathe == state.mill) {
    Refuse(sourceName, {.line = state.firstCycle + 1,
                        .form = refusal_form::kMachineUnclear,
                        .parts = {std::to_string(state.firstCycle + 1)},
                        .remedy = Remedy::kLatheOrMill,
                        .hint = "; say --lathe or --mill"});
  }
  return state.lathe;
}

}  // namespace

SettledReading SettleReading(const std::string& sourceName, const ReadingState& state,
                             const NumberingRules& rules) {
  if (state.parameterEntries > 0 && state.codeLines == 0) {
    Refuse(sourceName, "it is a parameter backup, not a program (" +
                           LineName(state.firstParameterEntry) +
                           " sets a parameter): its N words are parameter numbers");
  }
  if (state.foreignConversational) {
    const DialectRow& own = DialectRowOf(state.conversationalDialect);
    Refuse(sourceName, {.text = "it is " + WithArticle(own.title) + " conversational program (0 " +
                                own.conversationalStart + "), not " +
                                WithArticle(DialectRowOf(rules.dialect).title) + " one",
                        .remedy = Remedy::kDialect,
                        .dialects = {own.name, "auto"},
                        .hint = std::string("; say --dialect ") + own.name + " or auto"});
  }
  SettledReading settled;
  settled.dialect = SettleDialect(sourceName, state, rules);
  const DialectRow& row = DialectRowOf(settled.dialect);
  RefuseForeignStatements(sourceName, state, row);
  const bool iso = rules.dialect == Dialect::kAuto && row.isoFamily;
  settled.followed = iso ? IsoFamily() : row.offered ? DialectBit(row.dialect) : 0;
  settled.lathe = SettleLathe(sourceName, state, rules, row);
  const std::uint8_t systems = iso ? std::uint8_t{kAnySystem} : row.latheSystems;
  const std::uint8_t told = state.systemEvidence == kSystemC ? kSystemC : kSystemAB;
  settled.system = (systems & told) != 0 ? systems & told : systems;
  settled.numberAddress = state.conversational ? "" : row.numberAddress;
  settled.leadingNumber = state.conversational;
  return settled;
}

bool FollowsReference(const std::string& sourceName, std::size_t line,
                      const LineReference& reference, const SettledReading& settled) {
  const DialectRow& own = DialectRowOf(settled.dialect);
  const std::string where = LineName(line) + " (" + reference.words + ")";
  if (reference.dataIn & settled.followed) return false;
  if (reference.jumpIn & settled.followed) {
    if (reference.kind != JumpKind::kCycle) return true;
    if (!settled.lathe) return false;
    if (reference.systems & settled.system) return true;
    if (reference.dataElsewhere) return false;
    Refuse(sourceName, {.line = line + 1,
                        .text = where + " names blocks only in another lathe G-code system (" +
                                ((reference.systems & kSystemC) ? "C" : "A or B") + ") than the " +
                                ((settled.system & kSystemC) ? "C" : "A or B") +
                                " this program reads as; such a cycle cannot be followed here"});
  }
  // Conversational blocks have no N words to name: the word is a parameter.
  if (settled.leadingNumber) return false;
  const DialectRow* jumpsIn = FirstRowOf(reference.jumpIn);
  if (!own.offered || !jumpsIn->offered) {
    Refuse(sourceName, {.line = line + 1,
                        .form = refusal_form::kUnfollowedJump,
                        .parts = {std::to_string(line + 1), reference.words, jumpsIn->title}});
  }
  Refuse(sourceName,
         {.line = line + 1,
          .form = refusal_form::kForeignJump,
          .parts = {std::to_string(line + 1), reference.words, jumpsIn->title, own.title},
          .remedy = Remedy::kDialect,
          .dialects = {jumpsIn->name},
          .hint = std::string("; say --dialect ") + jumpsIn->name +
                  " if the program is for that control"});
}

bool JumpsUnder(const LineReference& reference, const SettledReading& settled) {
  if ((reference.dataIn & settled.followed) || !(reference.jumpIn & settled.followed)) return false;
  if (reference.kind != JumpKind::kCycle) return true;
  return settled.lathe && (reference.systems & settled.system) != 0;
}

}  // namespace fnu
