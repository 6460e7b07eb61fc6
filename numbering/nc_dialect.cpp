#include "numbering/nc_dialect.h"

#include <algorithm>
#include <atomic>
#include <sstream>
#include <stdexcept>
#include <string>

namespace fnu {

namespace {

// The jump forms, as each control's programming manual gives them (the
// README's table cites them). A form shared by several controls is repeated
// in each row: a row reads as the whole of one control.

constexpr JumpForm kFanucJumps[] = {
    {"GOTO", "", JumpKind::kLocal},
    {"M99", "P", JumpKind::kReturn},
    {"M98", "Q", JumpKind::kOfProgram},
    // Finishing and roughing cycles: G70-G73 in systems A and B, G72-G75 in C.
    {"G70", "P", JumpKind::kCycle, kSystemAB},
    {"G70", "Q", JumpKind::kCycle, kSystemAB},
    {"G71", "P", JumpKind::kCycle, kSystemAB},
    {"G71", "Q", JumpKind::kCycle, kSystemAB},
    {"G72", "P", JumpKind::kCycle, kAnySystem},
    {"G72", "Q", JumpKind::kCycle, kAnySystem},
    {"G73", "P", JumpKind::kCycle, kAnySystem},
    {"G73", "Q", JumpKind::kCycle, kAnySystem},
    // In A and B, G74 and G75 are the peck cycles, whose second block gives
    // the end point (X, Z, or U, W) and P and Q as depths.
    {"G74", "P", JumpKind::kCycle, kSystemC, "XZUW"},
    {"G74", "Q", JumpKind::kCycle, kSystemC, "XZUW"},
    {"G75", "P", JumpKind::kCycle, kSystemC, "XZUW"},
    {"G75", "Q", JumpKind::kCycle, kSystemC, "XZUW"},
};

constexpr JumpForm kHaasJumps[] = {
    {"GOTO", "", JumpKind::kLocal},           {"M97", "P", JumpKind::kLocal},
    {"M96", "P", JumpKind::kLocal},           {"M99", "P", JumpKind::kReturn},
    {"G70", "P", JumpKind::kCycle, kSystemA}, {"G70", "Q", JumpKind::kCycle, kSystemA},
    {"G71", "P", JumpKind::kCycle, kSystemA}, {"G71", "Q", JumpKind::kCycle, kSystemA},
    {"G72", "P", JumpKind::kCycle, kSystemA}, {"G72", "Q", JumpKind::kCycle, kSystemA},
    {"G73", "P", JumpKind::kCycle, kSystemA}, {"G73", "Q", JumpKind::kCycle, kSystemA},
};

constexpr JumpForm kMitsubishiJumps[] = {
    {"GOTO", "", JumpKind::kLocal},
    {"M99", "P", JumpKind::kReturn},
    {"M98", "H", JumpKind::kOfProgram},
    {"M98", "Q", JumpKind::kOfProgram},
    {"G70", "P", JumpKind::kCycle, kSystemAB},
    {"G70", "Q", JumpKind::kCycle, kSystemAB},
    {"G71", "P", JumpKind::kCycle, kSystemAB},
    {"G71", "Q", JumpKind::kCycle, kSystemAB},
    {"G72", "P", JumpKind::kCycle, kSystemAB},
    {"G72", "Q", JumpKind::kCycle, kSystemAB},
    {"G73", "P", JumpKind::kCycle, kSystemAB},
    {"G73", "Q", JumpKind::kCycle, kSystemAB},
};

// Okuma names a block by its N in GOTO and IF, and the LAP cycles call the
// contour by the sequence name or number of its first block.
constexpr JumpForm kOkumaJumps[] = {
    {"GOTO", "", JumpKind::kLocal}, {"IF", "N", JumpKind::kLocal},  {"G85", "N", JumpKind::kLocal},
    {"G86", "N", JumpKind::kLocal}, {"G87", "N", JumpKind::kLocal}, {"G88", "N", JumpKind::kLocal},
    {"CALL", "Q", JumpKind::kData},
};

// REPEAT runs again the blocks from a label on (to a second one, when
// given), REPEATB the one block it names; with a block number there, the run
// stops. GOTOS goes back to the start and names no block.
constexpr JumpForm kSiemensJumps[] = {
    {"GOTOF", "", JumpKind::kLocal},
    {"GOTOB", "", JumpKind::kLocal},
    {"GOTO", "", JumpKind::kLocal},
    {"GOTOC", "", JumpKind::kLocal},
    {.trigger = "REPEAT",
     .address = "",
     .kind = JumpKind::kLocal,
     .secondTarget = " ",
     .labelsOnly = true},
    {.trigger = "REPEATB", .address = "", .kind = JumpKind::kLocal, .labelsOnly = true},
    // CALL BLOCK N20 TO N30 runs that section of this program; CALL "PART"
    // BLOCK ... TO ... one of another program, which stays as it is.
    {.trigger = "BLOCK", .address = "", .kind = JumpKind::kLocal, .secondTarget = "TO"},
};

// Heidenhain jumps to labels only: CALL LBL n, FN 9: IF ... GOTO LBL n.
constexpr JumpForm kHeidenhainJumps[] = {
    {"GOTO", "LBL", JumpKind::kLabel},
    {"CALL", "LBL", JumpKind::kLabel},
};

// L SEQUENCE [N10 N20] runs the blocks from N10 to N20; its numbers stand
// in brackets, which this reading takes as computed, so such a run stops
// unless --keep-referenced keeps the numbers.
constexpr JumpForm kIsgJumps[] = {
    {"$GOTO", "", JumpKind::kLocal},
    {"SEQUENCE", "", JumpKind::kLocal},
};

// LinuxCNC's lathe cycles G70-G72 take the contour from an o-word
// subroutine (Q) and a count (P): neither is a block, and a Q naming no
// subroutine of the file is no LinuxCNC cycle. G73 drills with chip
// breaking: its P and Q are a dwell and a peck.
constexpr JumpForm kLinuxCncJumps[] = {
    {"G70", "P", JumpKind::kData},
    {.trigger = "G70", .address = "Q", .kind = JumpKind::kData, .namesSubroutine = true},
    {"G71", "P", JumpKind::kData},
    {.trigger = "G71", .address = "Q", .kind = JumpKind::kData, .namesSubroutine = true},
    {"G72", "P", JumpKind::kData},
    {.trigger = "G72", .address = "Q", .kind = JumpKind::kData, .namesSubroutine = true},
    {"G73", "P", JumpKind::kData},
    {"G73", "Q", JumpKind::kData},
};

// Philips repeats the blocks from N1= to N2=.
constexpr JumpForm kPhilipsJumps[] = {
    {"", "N1=", JumpKind::kLocal},
    {"", "N2=", JumpKind::kLocal},
};

// Fagor 8055 writes its statements in parentheses, (GOTO N40), (RPT N10,
// N20), (IF (P1 EQ 0) GOTO N40), and the 8070 also as #RPT [N10, N20, 3] and
// $GOTO N40. CALL and SUB name subroutines by their numbers, no block.
constexpr JumpForm kFagorJumps[] = {
    {"GOTO", "", JumpKind::kLocal},
    {.trigger = "RPT", .address = "", .kind = JumpKind::kLocal, .secondTarget = ","},
    {.trigger = "#RPT", .address = "", .kind = JumpKind::kLocal, .secondTarget = ","},
    {"$GOTO", "", JumpKind::kLocal},
};

constexpr DialectEvidence kHaasEvidence[] = {{"M97"}, {"M96"}};
// Okuma's IF [...] Nn jumps without GOTO ("IF>": IF naming a block).
constexpr DialectEvidence kOkumaEvidence[] = {{"RTS"}, {"IF>"}, {"NLAP"}};
constexpr DialectEvidence kSiemensEvidence[] = {{"GOTOF"}, {"GOTOB"}, {"GOTOC"},
                                                {"GOTOS"}, {"MSG"},   {"%_N_", true}};
constexpr DialectEvidence kHeidenhainEvidence[] = {{"BEGIN PGM"}, {"END PGM"}};
constexpr DialectEvidence kIsgEvidence[] = {{"$GOTO"}, {"$IF"}, {"$FOR"}, {"%L", true}};
// O-word lines (o100 sub, o<name> call) are LinuxCNC's alone.
constexpr DialectEvidence kLinuxCncEvidence[] = {{"O<", true}};
constexpr DialectEvidence kPhilipsEvidence[] = {{"%PM", true}};
constexpr DialectEvidence kFagorEvidence[] = {{"#RPT"}};
constexpr const char* kFagorStatements[] = {"GOTO N#", "RPT N#", "IF P#",
                                            "IF (",    "CALL #", "SUB #"};

constexpr HeaderForm kPercent = {.first = '%', .kind = HeaderKind::kWholeLine};
constexpr HeaderForm kOName = {.first = 'O', .kind = HeaderKind::kProgramName};
constexpr HeaderForm kIsoHeaders[] = {
    kPercent, kOName, {.first = ':', .kind = HeaderKind::kProgramNumber}};
constexpr HeaderForm kOkumaHeaders[] = {
    kPercent, kOName, {.first = '$', .kind = HeaderKind::kFileHeader, .last = '%'}};
constexpr HeaderForm kPercentOnly[] = {kPercent};
// The archive puts the file's folder on the line after its %_N_ header, where
// a block number would hide it.
constexpr HeaderForm kSiemensHeaders[] = {
    kPercent, {.first = ';', .kind = HeaderKind::kWholeLine, .opening = ";$PATH="}};
constexpr HeaderForm kLinuxCncHeaders[] = {kPercent, kOName};

// M30 and M02 end a main program, within which M99 Pn jumps (M99 alone
// ends a subprogram, as Okuma's RTS and Siemens' M17 do).
constexpr int kMainEnds[] = {30, 2};

constexpr std::uint8_t kBothComments = kParentheses | kSemicolon;

const DialectRow kDialects[] = {
    {.dialect = Dialect::kFanuc,
     .name = "fanuc",
     .title = "Fanuc",
     .offered = true,
     .isoFamily = true,
     .largest = 99999,
     .comments = kBothComments,
     .skipLevel = 9,
     .latheSystems = kAnySystem,
     .jumps = kFanucJumps,
     .headers = kIsoHeaders,
     .mainEnds = kMainEnds,
     .extensions = "nc tap cnc"},
    {.dialect = Dialect::kHaas,
     .name = "haas",
     .title = "Haas",
     .offered = true,
     .isoFamily = true,
     .largest = 99999,
     .comments = kBothComments,
     .skipLevel = 9,
     .latheSystems = kSystemA,
     .jumps = kHaasJumps,
     .evidence = kHaasEvidence,
     .headers = kIsoHeaders,
     .mainEnds = kMainEnds,
     .extensions = "nc"},
    {.dialect = Dialect::kOkuma,
     .name = "okuma",
     .title = "Okuma OSP",
     .offered = true,
     .largest = 9999,
     .labels = kSequenceNames,
     .comments = kParentheses,
     .skipLevel = 9,
     .latheSystems = kSystemA,
     .jumps = kOkumaJumps,
     .evidence = kOkumaEvidence,
     .headers = kOkumaHeaders,
     .mainEnds = kMainEnds,
     .extensions = "min sub ssb mim sdf lib"},
    {.dialect = Dialect::kMitsubishi,
     .name = "mitsubishi",
     .title = "Mitsubishi",
     .offered = true,
     .isoFamily = true,
     .largest = 999999,
     .comments = kBothComments,
     .skipLevel = 9,
     .latheSystems = kSystemAB,
     .jumps = kMitsubishiJumps,
     .headers = kIsoHeaders,
     .mainEnds = kMainEnds,
     .extensions = "nc"},
    {.dialect = Dialect::kSiemens,
     .name = "siemens",
     .title = "Siemens Sinumerik",
     .offered = true,
     .largest = 2147483647,
     .labels = kColonNames | kColonMainBlocks,
     .comments = kSemicolon,
     .skipLevel = 9,
     .jumps = kSiemensJumps,
     .evidence = kSiemensEvidence,
     .headers = kSiemensHeaders,
     .mainEnds = kMainEnds,
     .extensions = "mpf spf"},
    {.dialect = Dialect::kHeidenhain,
     .name = "heidenhain",
     .title = "Heidenhain",
     .offered = true,
     .largest = 99999999,
     .labels = kLblNumbers,
     .labelKeyword = "LBL",
     .comments = kSemicolon,
     .skipLevel = 0,
     .jumps = kHeidenhainJumps,
     .evidence = kHeidenhainEvidence,
     .headers = kPercentOnly,
     .mainEnds = kMainEnds,
     .conversationalStart = "BEGIN PGM",
     .continuation = '~',
     .extensions = "h i"},
    {.dialect = Dialect::kIsg,
     .name = "isg",
     .title = "ISG / Beckhoff",
     .offered = true,
     .largest = 2147483647,
     .labels = kBracketNames | kNumberColon,
     .comments = kBothComments,
     .skipLevel = 9,
     .jumps = kIsgJumps,
     .evidence = kIsgEvidence,
     .headers = kPercentOnly,
     .mainEnds = kMainEnds,
     .extensions = "nc"},
    {.dialect = Dialect::kLinuxCnc,
     .name = "linuxcnc",
     .title = "LinuxCNC",
     .offered = true,
     .largest = 99999,
     .comments = kBothComments,
     .skipLevel = 0,
     .jumps = kLinuxCncJumps,
     .evidence = kLinuxCncEvidence,
     .headers = kLinuxCncHeaders,
     .mainEnds = kMainEnds,
     .oneNumber = true,
     .oWordLines = true,
     .extensions = "ngc"},
    {.dialect = Dialect::kPhilips,
     .name = "philips",
     .title = "Philips",
     .offered = false,
     .largest = 9999,
     .comments = kParentheses,
     .skipLevel = 0,
     .jumps = kPhilipsJumps,
     .evidence = kPhilipsEvidence,
     .headers = kIsoHeaders,
     .mainEnds = kMainEnds},
    {.dialect = Dialect::kFagor,
     .name = "fagor",
     .title = "Fagor 8055/8070",
     .offered = true,
     .largest = 9999,
     .comments = kBothComments,
     .skipLevel = 9,
     .jumps = kFagorJumps,
     .evidence = kFagorEvidence,
     .headers = kPercentOnly,
     .mainEnds = kMainEnds,
     .statements = kFagorStatements,
     .extensions = "pim pit"},
};

// On a lathe, the finishing cycle G70 names its blocks and nothing else; U
// and W are finishing allowances. On a mill, G73 is a peck cycle with Z and R
// and G70-G72 are bolt-hole and frame patterns with I, J, K and L. A bare
// G71-G73 P.. Q.. fits neither for sure.
constexpr MachineEvidence kMachineEvidence[] = {
    {'G', 70, 70, "PQ", "", "XYZRIJKL", true},
    {'G', 70, 73, "", "UW", "", true, true},
    {'G', 70, 73, "ZR", "", "", false, true},
    {'G', 70, 73, "", "IJKL", "", false, true},
    {'T', 4, 4, "", "", "", true, true},
    {'M', 6, 6, "", "", "", false, true},
    {'G', 43, 43, "", "", "", false},
    {'G', 17, 17, "", "", "", false},
};

}  // namespace

std::span<const MachineEvidence> MachineEvidenceTable() { return kMachineEvidence; }

namespace {

std::span<const DialectRow> tableInUse = kDialects;
std::atomic<std::uint32_t> tableVersion{0};

}  // namespace

std::span<const DialectRow> Dialects() { return tableInUse; }

std::uint32_t DialectTableVersion() { return tableVersion.load(std::memory_order_relaxed); }

ScopedDialectTable::ScopedDialectTable(std::span<const DialectRow> rows) : previous_(tableInUse) {
  for (const DialectRow& row : rows) {
    if (row.dialect == Dialect::kAuto || static_cast<unsigned>(row.dialect) >= kDialectCapacity) {
      throw std::invalid_argument(std::string("dialect row ") + row.name + " has no usable key");
    }
  }
  tableInUse = rows;
  tableVersion.fetch_add(1, std::memory_order_relaxed);
}

void ReplaceDialectsForTest(std::span<const DialectRow> rows) {
  tableInUse = rows.empty() ? std::span<const DialectRow>(kDialects) : rows;
  tableVersion.fetch_add(1, std::memory_order_relaxed);
}

ScopedDialectTable::~ScopedDialectTable() {
  tableInUse = previous_;
  tableVersion.fetch_add(1, std::memory_order_relaxed);
}

const DialectRow& DialectRowOf(Dialect dialect) {
  const std::span<const DialectRow> rows = Dialects();
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const DialectRow& r) { return r.dialect == dialect; });
  return row == rows.end() ? rows.front() : *row;
}

std::optional<Dialect> DialectNamed(std::string_view name) {
  if (name == "auto") return Dialect::kAuto;
  for (const DialectRow& row : Dialects()) {
    if (row.offered && name == row.name) return row.dialect;
  }
  return std::nullopt;
}

std::vector<const char*> DialectNames() {
  std::vector<const char*> names = {"auto"};
  for (const DialectRow& row : Dialects()) {
    if (row.offered) names.push_back(row.name);
  }
  return names;
}

const std::vector<std::string>& NcFileExtensions() {
  return FromDialectTable([] {
    std::vector<std::string> extensions;
    for (const DialectRow& row : Dialects()) {
      std::istringstream words(row.extensions);
      for (std::string extension; words >> extension;) {
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) {
          extensions.push_back(extension);
        }
      }
    }
    return extensions;
  });
}

std::uint16_t DialectsWithLabels(std::uint8_t flags) {
  std::uint16_t dialects = 0;
  for (const DialectRow& row : Dialects()) {
    if ((row.labels & flags) != 0) dialects |= DialectBit(row.dialect);
  }
  return dialects;
}

std::uint16_t IsoFamily() {
  std::uint16_t dialects = 0;
  for (const DialectRow& row : Dialects()) {
    if (row.isoFamily) dialects |= DialectBit(row.dialect);
  }
  return dialects;
}

const DialectRow* ConversationalRow(Dialect dialect) {
  for (const DialectRow& row : Dialects()) {
    const bool asked = dialect == Dialect::kAuto || dialect == row.dialect;
    if (asked && row.conversationalStart != nullptr) return &row;
  }
  return nullptr;
}

}  // namespace fnu
