#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "numbering/nc_dialect.h"
#include "numbering/numbering_rules.h"

namespace fnu {

// One line of the text, cut into the pieces numbering needs.
struct NcLine {
  // Kept small: a program of millions of lines holds one of these per line.
  std::size_t begin = 0;   // in the text
  std::uint32_t size = 0;  // without the line end
  std::uint32_t program = 0;
  // [0, headEnd): byte order mark, leading blanks and a block-skip mark that
  // opens the block, with its level; the new number goes there.
  std::uint32_t headEnd = 0;
  // Where the block's own text begins: after the head, and after blanks
  // that followed a skip mark.
  std::uint32_t bodyBegin = 0;
  // The old block-number word [numberBegin, numberEnd) and the blanks after
  // it. numberBegin == numberEnd: none.
  std::uint32_t numberBegin = 0;
  std::uint32_t numberEnd = 0;
  std::uint32_t key = kNoKey;  // of the old block number, in NcText::keys
  std::uint8_t endSize = 0;
  bool skipped = false;     // takes no number: by the skip rules, or a header or data line
  bool toolChange = false;  // a T word
  bool hasM6 = false;
  bool named = false;  // starts with a label (NLOOP1, NAME:): no number goes before it

  static constexpr std::uint32_t kNoKey = static_cast<std::uint32_t>(-1);
};

// How far the number a jump names can be read from the text alone.
enum class Reading : std::uint8_t {
  kPlain,     // digits: a block number
  kComputed,  // a variable, an expression or a decimal point: known when the program runs
  kUnclear,   // a sign, no number at all, or digits split by blanks or a comment
};

// A word of one line that names a block in some dialect of the table. What
// it is in the file's own dialect only shows once the whole file is read.
struct LineReference {
  JumpKind kind = JumpKind::kLocal;
  Reading reading = Reading::kPlain;
  std::uint32_t begin = 0;  // the digits within the line, replaced when the block moves
  std::uint32_t end = 0;
  std::string key;         // kPlain: the block number, without leading zeros
  std::string words;       // how the line names it, for messages: "GOTO 3", "G71 P100"
  std::string programKey;  // kOfProgram: the program P names; empty: this program
  bool programComputed = false;
  std::uint16_t jumpIn = 0;           // DialectBit of each dialect in which it names a block
  std::uint16_t dataIn = 0;           // ... of each that says it names no block
  std::uint16_t subroutineIn = 0;     // ... of those, each where it names a subroutine instead
  std::uint8_t systems = kAnySystem;  // kCycle: the lathe systems in which it names blocks
  bool dataElsewhere = false;         // kCycle: in the other systems, a form whose P/Q are data
  // A jump to a name ("GOTOF ZIEL"): its label when the program defines
  // one, else a variable holding a block number. Empty: a number.
  std::string label;
  // The word that makes the jump ("GOTO", "M97", "G71") and where the word
  // naming the target starts (the P of "P100", the N of "GOTO N100"), for
  // a reader that shows the whole jump.
  std::uint32_t triggerBegin = 0;
  std::uint32_t triggerEnd = 0;
  std::uint32_t wordBegin = 0;
};

// What one line says, read on its own with the little the lines before it
// tell (ReadingState).
struct LineFacts {
  NcLine line;
  std::string key;              // the old block number, without leading zeros; empty: none
  std::string programName;      // when the line starts a program (O1234, OSUB, :12): its name
  std::string label;            // the label the line defines (ZIEL:, NLAP1, [NAME], LBL 2)
  std::string subroutine;       // the number of the o-word subroutine it defines (o100 sub)
  bool continued = false;       // carries on the block of the line before: no block of its own
  bool statement = false;       // holds a statement in parentheses: "(GOTO N40)"
  bool endsMain = false;        // M30 or M02: a main program, where M99 Pn jumps within it
  bool header = false;          // "%", a program name or an Okuma or Siemens file header
  bool data = false;            // G10 data or a parameter entry: its N words are no block numbers
  bool parameterEntry = false;  // N00100P31515, outside G10 data
  bool code = false;            // a G or M code outside data
  std::vector<LineReference> references;
  std::uint16_t evidence = 0;  // DialectBit of each dialect the line shows signs of
  bool lathe = false;          // machine evidence
  bool mill = false;
  bool strongLathe = false;  // ... of MachineEvidence::strong
  bool strongMill = false;
  bool cycle = false;               // a lathe cycle code with P or Q
  std::uint8_t systemEvidence = 0;  // lathe systems the line fits alone (kSystemAB, kSystemC)
};

// What reading a file carries from one line to the next; small, so that a
// streaming reader keeps it for any size of file.
struct ReadingState {
  std::size_t index = 0;        // of the line read next
  std::uint32_t program = 0;    // of the line read next: 0 before the first program line
  bool inData = false;          // within G10 ... G11 programmable data
  bool conversational = false;  // Heidenhain: the block number is the integer a block starts with
  bool foreignConversational = false;  // ... under a --dialect that writes no such programs
  Dialect conversationalDialect = Dialect::kAuto;  // the dialect whose program it is
  char continuation = '\0';     // its mark that carries a block on to the next line
  bool continuesBlock = false;  // the line read next carries on the block before it
  std::uint16_t evidence = 0;   // of the lines so far
  bool lathe = false;
  bool mill = false;
  // The first line with a strong sign of each machine, and its words: what
  // a --lathe or --mill that contradicts it is refused with.
  std::size_t firstLathe = static_cast<std::size_t>(-1);
  std::size_t firstMill = static_cast<std::size_t>(-1);
  std::string latheSign;
  std::string millSign;
  std::size_t firstCycle = static_cast<std::size_t>(-1);  // line of the first lathe cycle with P/Q
  std::uint8_t systemEvidence = 0;
  std::size_t parameterEntries = 0;
  std::size_t codeLines = 0;
  std::size_t firstParameterEntry = 0;
  std::size_t jumpWords = 0;  // words that name a block in some dialect
  std::size_t firstStatement = static_cast<std::size_t>(-1);  // line of the first "(GOTO N40)"
};

// The letters of words no dialect reads as anything but motion: axes, feed,
// speed, radius. Blocks of these and G0-G3 alone pass the word scan by.
inline constexpr std::string_view kMotionLetters = "XYZABCIJKUVWFSER";

// Reads one line (without its end) into `facts`, whose vectors keep their
// room from line to line. Throws FileError naming `sourceName` when the line
// is too long to number.
void ScanLine(const std::string& sourceName, std::string_view line, const NumberingRules& rules,
              ReadingState& state, LineFacts& facts);

// What only the whole file tells.
struct SettledReading {
  Dialect dialect = Dialect::kFanuc;  // never kAuto
  std::uint16_t followed = 0;         // DialectBit of the dialects whose jumps are followed
  bool lathe = false;                 // lathe cycles name blocks
  std::uint8_t system = kSystemAB;    // the lathe G-code system
  std::string numberAddress = "N";    // what a new block number is written with
  // Heidenhain's conversational blocks: every block carries its number, the
  // integer it starts with, and the numbers run from 0 in steps of 1.
  bool leadingNumber = false;
};

// Settles the dialect (under kAuto, from the evidence), the machine kind and
// the lathe system. Throws FileError naming `sourceName` when evidence that
// matters is unclear (naming the option that says it), or when the file is
// a parameter backup rather than a program.
SettledReading SettleReading(const std::string& sourceName, const ReadingState& state,
                             const NumberingRules& rules);

// What a line's reference is under the settled reading: a jump to follow
// (true) or no block at all (false). Throws FileError naming `sourceName`
// and the line when it would be a jump in another dialect only.
bool FollowsReference(const std::string& sourceName, std::size_t line,
                      const LineReference& reference, const SettledReading& settled);

// The same without refusing: true only where the reference is a jump the
// settled reading follows (a label jump included), false for anything a
// refusal would name.
bool JumpsUnder(const LineReference& reference, const SettledReading& settled);

}  // namespace fnu
