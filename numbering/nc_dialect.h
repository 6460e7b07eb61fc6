#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fnu {

// The controls whose programs the NC rules read: the key of a row of the
// dialect table, which says everything the dialect means. kAuto: told from
// the program by its evidence, as the machine kind is. The names are for
// options and tests; the reading never asks for a dialect by name.
enum class Dialect : std::uint8_t {
  kAuto,
  kFanuc,
  kHaas,
  kOkuma,
  kMitsubishi,
  kSiemens,
  kHeidenhain,
  kIsg,
  kLinuxCnc,
  kPhilips,  // not offered: its rows only make its jumps known, so that they refuse elsewhere
  kFagor,
};

// Dialects are told apart in 16-bit sets (DialectBit): a row's key stays below.
inline constexpr unsigned kDialectCapacity = 16;

constexpr std::uint16_t DialectBit(Dialect dialect) {
  return static_cast<std::uint16_t>(1u << static_cast<unsigned>(dialect));
}

// What the word of a jump form names.
enum class JumpKind : std::uint8_t {
  kLocal,      // a block of the program the line is in: GOTO n, M97 Pn
  kReturn,     // M99 Pn: within a main program; in a subprogram a block of the caller
  kOfProgram,  // M98 Pp Qn, M98 Pp Hn: block n of program p when the file holds it, else of this
  kCycle,      // the contour of a lathe cycle: names blocks on a lathe only
  kLabel,      // a label, never a block number: CALL LBL 2, GOTOF FINISH, G85 NLAP1
  kData,       // no block at all: what the dialect says the word is instead (LinuxCNC G71 Q)
};

// The lathe G-code systems of Fanuc-style controls. A and B share their
// cycle codes (G70-G76); C moves them up by two (G72-G78) and frees G70/G71
// for inch and metric.
enum LatheSystem : std::uint8_t {
  kSystemA = 1,
  kSystemB = 2,
  kSystemC = 4,
  kSystemAB = kSystemA | kSystemB,
  kAnySystem = kSystemA | kSystemB | kSystemC,
};

// One way a block names another. The trigger is a code word ("G70", "M98")
// or a keyword ("GOTO", "GOTOF", "$GOTO"); the address is the word of the
// same block holding the number: "P", "Q", "H", "N", "N1=", or "" for the
// number right after a keyword, with or without its N ("GOTO 10", "GOTO N10").
struct JumpForm {
  const char* trigger;
  const char* address;
  JumpKind kind;
  std::uint8_t systems = kAnySystem;  // kCycle: the lathe systems in which it names blocks
  // kCycle: the cycle also has a form whose P and Q are depths or counts,
  // told by these addresses in the block ("XZUW": the two-block peck cycle).
  const char* dataWhen = "";
  // kData: the word names a subroutine of the file ("o100 sub" for Q100);
  // naming none, the word is not what the dialect says it is.
  bool namesSubroutine = false;
  // A keyword naming a range of blocks: what stands between its first and
  // second target, "," (RPT N10, N20), "TO" (CALL BLOCK N20 TO N30), or " "
  // (REPEAT START END). Null: one target.
  const char* secondTarget = nullptr;
  // The keyword's targets are read as labels only: a number there is taken
  // as one this reading cannot follow, and the run stops.
  bool labelsOnly = false;
};

// How a dialect writes labels, as flags.
enum LabelSyntax : std::uint8_t {
  kNoLabels = 0,
  kSequenceNames = 1,     // Okuma: N followed by a letter, NLAP1, NAT00
  kColonNames = 2,        // Siemens: NAME: at the start of a block
  kLblNumbers = 4,        // Heidenhain: LBL 2, LBL "NAME"
  kBracketNames = 8,      // ISG: [LABEL_1]
  kNumberColon = 16,      // ISG: N100: defines a target of $GOTO N100
  kColonMainBlocks = 32,  // Siemens: :10, a main block, whose number no new one goes before
};

// Comment forms, as flags.
enum CommentForm : std::uint8_t {
  kParentheses = 1,  // (...)
  kSemicolon = 2,    // ; to the end of the line
};

// A sign that a program is written for a dialect: a keyword or code it uses
// ("GOTOF", "M97", "BEGIN PGM"; "IF>" for IF followed by the block it jumps
// to) or a text a line starts with ("%_N_").
struct DialectEvidence {
  const char* text;
  bool atLineStart = false;
};

// What follows the first characters of a header line.
enum class HeaderKind : std::uint8_t {
  kWholeLine,      // whatever follows: "%", "%_N_PART_MPF", "%L SUB", ";$PATH=/_N_MPF_DIR"
  kProgramName,    // digits or letters, then only comments: O1234, OSUB, O7997A
  kProgramNumber,  // digits, then only comments: :1234
  kFileHeader,     // anything ending in `last`: Okuma's $NAME.MIN%, a sign of the dialect
};

// A line that carries a program's name or starts or ends it, and takes no
// block number.
struct HeaderForm {
  char first;  // the line's first character, in capitals
  HeaderKind kind;
  char last = '\0';  // kFileHeader: the line's last character
  // kWholeLine: what the line starts with, when more than `first` tells it
  // (";$PATH=" is a header where ";" alone opens a comment).
  const char* opening = "";
};

// One control's way of writing programs; every column says one thing the
// dialect means, and the reading asks the columns, never the name.
struct DialectRow {
  Dialect dialect;
  const char* name;   // "fanuc": the value of --dialect
  const char* title;  // "Fanuc": as a menu shows it
  bool offered;       // a choice of --dialect and the menu
  // Fanuc, Haas and Mitsubishi write the same ISO programs: without signs of
  // another control, a program is read as all of them (none contradicts
  // another), under the first of them.
  bool isoFamily = false;
  // The block number: its address ("N") and its largest value. A program
  // whose first block starts as `conversationalStart` says numbers its blocks
  // by a leading integer without address; the same control's ISO programs by
  // their N words, so the address belongs to the program, not the row.
  const char* numberAddress = "N";
  double largest;
  std::uint8_t labels = kNoLabels;  // LabelSyntax flags
  // The keyword that defines a label and, after CALL, calls it: "LBL".
  const char* labelKeyword = nullptr;
  std::uint8_t comments;   // CommentForm flags
  std::uint8_t skipLevel;  // the highest block-skip level: /1../9 or, with 0, "/" alone
  std::uint8_t latheSystems = 0;
  std::span<const JumpForm> jumps;
  std::span<const DialectEvidence> evidence = {};
  std::span<const HeaderForm> headers;
  std::span<const int> mainEnds;  // the M codes that end a main program
  // The text after the first block's leading integer that starts a
  // conversational program ("BEGIN PGM"): its blocks are numbered by that
  // integer, consecutive from 0, and every block carries one.
  const char* conversationalStart = nullptr;
  // The character that, last on a line, carries its block on to the next
  // line ("~"): the next line is no block of its own and takes no number.
  char continuation = '\0';
  // A block may carry one number only: the interpreter rejects a second N
  // word, so an old number cannot stay behind the new one.
  bool oneNumber = false;
  // Flow control on lines of their own, "o100 sub", "o<name> call", whose
  // numbers are no block numbers; such a line is a sign of the dialect.
  bool oWordLines = false;
  // How the statements the dialect writes in parentheses begin, "(GOTO
  // N40)", "(RPT N10, N20)": a parenthesis that begins so is read as a
  // block's words, not as a comment, and is a sign of the dialect; the other
  // dialects read it as a comment, so under them the run stops. In these
  // patterns a blank stands for any blanks and "#" for a digit.
  std::span<const char* const> statements = {};
  // The endings its program files take, without the dot, in lower case and
  // blank-separated ("min ssb"): the window's file dialog offers them.
  const char* extensions = "";
};

// A sign of the machine a program is for, which decides whether the P and
// Q of a lathe cycle name blocks: a block holding a G or M code from `first`
// to `last` and, when given, all of `withAll`, one of `withAny` and none of
// `withoutAny`. With the letter T, a tool word of at least `first` digits
// (T0101: tool and offset, as lathes write them).
struct MachineEvidence {
  char letter;
  int first;
  int last;
  const char* withAll;
  const char* withAny;
  const char* withoutAny;
  bool lathe;  // false: a mill
  // Seen on the other machine hardly ever: a --lathe or --mill against it,
  // with no sign of that machine beside it, is refused.
  bool strong = false;
};

// The machine evidence every dialect shares, in the order it is weighed.
std::span<const MachineEvidence> MachineEvidenceTable();

// Every dialect, one row each, kAuto excepted.
std::span<const DialectRow> Dialects();
// For a test that changes the table: Dialects() gives `rows` from now on,
// the table again after an empty span. Take it before anything reads the
// table: what is worked out from it is kept.
void ReplaceDialectsForTest(std::span<const DialectRow> rows);
// The row of a dialect; kAuto has none.
const DialectRow& DialectRowOf(Dialect dialect);
// The dialect called `name` ("okuma"), "auto" included.
std::optional<Dialect> DialectNamed(std::string_view name);
// "auto", then each offered dialect's name, in the table's order.
std::vector<const char*> DialectNames();

// The file name endings of every row, each once, in the table's order: "nc",
// "tap", ... "mpf".
const std::vector<std::string>& NcFileExtensions();

// The dialects of the table whose rows hold `flags` of LabelSyntax.
std::uint16_t DialectsWithLabels(std::uint8_t flags);
// The ISO family: the rows marked isoFamily.
std::uint16_t IsoFamily();
// The row a program read under `dialect` (kAuto: any) starts as a
// conversational one by its first block: null for none.
const DialectRow* ConversationalRow(Dialect dialect);

// The table in use changes only under a test (ScopedDialectTable); what is
// worked out from it once is worked out again when the count changes.
std::uint32_t DialectTableVersion();

// A value worked out from the dialect table, kept until the table changes.
// `build` is a callable without arguments; each call site keeps its own.
template <typename Build>
const auto& FromDialectTable(Build build) {
  using Value = decltype(build());
  struct Cached {
    std::uint32_t version;
    Value value;
  };
  static Cached cached{DialectTableVersion(), build()};
  if (cached.version != DialectTableVersion()) cached = {DialectTableVersion(), build()};
  return cached.value;
}

// For tests: `rows` is the dialect table while the object lives (a row
// changed, one taken out, or a dialect of the test's own). Not while
// another thread reads. Throws std::invalid_argument for a row whose key is
// kAuto or past kDialectCapacity.
// For a test run in a process of its own: Dialects() gives `rows` from now
// on, the table again after an empty span.
void ReplaceDialectsForTest(std::span<const DialectRow> rows);

class ScopedDialectTable {
 public:
  explicit ScopedDialectTable(std::span<const DialectRow> rows);
  ~ScopedDialectTable();
  ScopedDialectTable(const ScopedDialectTable&) = delete;
  ScopedDialectTable& operator=(const ScopedDialectTable&) = delete;

 private:
  std::span<const DialectRow> previous_;
};

}  // namespace fnu
