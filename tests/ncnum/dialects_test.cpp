// Programs of each control as ncnum numbers them: the jumps of each dialect
// followed or refused, and the N words and lines that are no blocks left
// alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_ncnum.h"

namespace fnu {
namespace {

using test::RunTool;
using ::testing::HasSubstr;

struct DialectCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string expected;  // empty: refused
  std::string refusal = "";
  bool fanucRules = true;  // false: the default rules, which keep an old number behind
};

void PrintTo(const DialectCase& c, std::ostream* out) { *out << c.name; }

class DialectTest : public ::testing::TestWithParam<DialectCase> {};

TEST_P(DialectTest, NumbersAsTheControlReads) {
  const DialectCase& c = GetParam();
  std::vector<std::string> args = c.args;
  if (c.fanucRules) args.push_back("--fanuc");
  for (const char* arg : {"--line-ends", "lf"}) args.push_back(arg);
  const test::ToolResult result = RunTool(args, c.input);
  if (c.expected.empty()) {
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr(c.refusal));
    EXPECT_EQ(result.out, "");
  } else {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, c.expected);
  }
}

// Written from the controls' manuals: what each control reads as a block,
// and what a dialect asked for that does not fit must refuse.
INSTANTIATE_TEST_SUITE_P(
    Manuals, DialectTest,
    ::testing::Values(
        // A "~" line carries its block on; the control counts it in no block.
        DialectCase{"HeidenhainContinuationLinesStayWithTheirBlock",
                    {"--start", "10", "--increment", "10"},
                    "0 BEGIN PGM T MM\n5 CYCL DEF 247 DATUM SETTING ~\n  Q339=1 ; DATUM NUMBER\n"
                    "9 L Z0 R0 FMAX M91\n12 END PGM T MM\n",
                    "0 BEGIN PGM T MM\n1 CYCL DEF 247 DATUM SETTING ~\n  Q339=1 ; DATUM NUMBER\n"
                    "2 L Z0 R0 FMAX M91\n3 END PGM T MM\n"},
        DialectCase{"HeidenhainCountsFromZeroWhateverTheFirstBlockSaid",
                    {},
                    "2 BEGIN PGM T MM\n3 L X0\n7 END PGM T MM\n",
                    "0 BEGIN PGM T MM\n1 L X0\n2 END PGM T MM\n"},
        DialectCase{"HeidenhainIsoProgramKeepsItsStartAndEnd",
                    {"--remove"},
                    "%T G71 *\nN10 G00 X0 *\nN20 G01 X1 *\nN99999999 %T G71 *\n",
                    "%T G71 *\nG00 X0 *\nG01 X1 *\nN99999999 %T G71 *\n"},
        DialectCase{"SiemensLabelsBeginningWithKeywords",
                    {},
                    "N10 MSG(\"X\")\nREPEAT_HERE: G0 X0\nN20 G1 X1\nGOTO_HERE: G1 X2\n"
                    "N30 REPEAT REPEAT_HERE P=2\nN40 GOTOB GOTO_HERE\nN50 GOTOS\nN60 M30\n",
                    "N1 MSG(\"X\")\nREPEAT_HERE: G0 X0\nN2 G1 X1\nGOTO_HERE: G1 X2\n"
                    "N3 REPEAT REPEAT_HERE P=2\nN4 GOTOB GOTO_HERE\nN5 GOTOS\nN6 M30\n"},
        DialectCase{"FanucLatheReadAsLinuxCncRefused",
                    {"--dialect", "linuxcnc", "--start", "100", "--increment", "10"},
                    "O0002\nN10 G0 X50 Z2 T0101\nN20 G71 P30 Q40 U0.5 W0.1 F0.2\nN30 G1 X10\n"
                    "N40 G1 Z-10\nN50 G70 P30 Q40\nN60 M30\n",
                    "",
                    "line 3 (G71 Q40) names a block under Fanuc, not under LinuxCNC"},
        DialectCase{"FagorStatementReadAsFanucRefused",
                    {"--dialect", "fanuc"},
                    "N10 G0 X0\n(GOTO N30)\nN20 G1 X1\nN30 M30\n",
                    "",
                    "line 2 holds a statement in parentheses as Fagor 8055/8070 writes them"}));

// N words that are no block numbers, and lines that take none.
INSTANTIATE_TEST_SUITE_P(
    NoBlockNumbers, DialectTest,
    ::testing::Values(
        // Parameter numbers, repeated as they may be: no doubled target.
        DialectCase{"G10ParameterData",
                    {},
                    "G10 L50\nN1234 R5\nN1234 P1 R2\nG11\nN5 G0 X1\nGOTO 5\nM30\n",
                    "N1 G10 L50\nN1234 R5\nN1234 P1 R2\nG11\nN2 G0 X1\nN3 GOTO 2\nN4 M30\n"},
        DialectCase{"G10ToolData",
                    {},
                    "%\nG10 L95 P1\nN1\nN2 P5\nG11\nM30\n%\n",
                    "%\nN1 G10 L95 P1\nN1\nN2 P5\nG11\nN2 M30\n%\n"},
        DialectCase{"ParameterBackup",
                    {},
                    "%\nN00000Q1L1P00000000\nN00100P31515\nN01020A1P88A2P89\n%\n",
                    "",
                    "it is a parameter backup, not a program (line 2 sets a parameter)"},
        // Each jump below would name a block no line carries, and so refuse,
        // if it were read.
        DialectCase{"JumpsInCommentsAndTextAreNotRead",
                    {},
                    "G0 (GOTO 99)\nMSG(\"GOTO 99\")\nDPRNT[GOTO*99]\nG1 X1 ; GOTO 99\n"
                    "DEF STRING[9] T=\"GOTO 99\"\nM30\n",
                    "N1 G0 (GOTO 99)\nN2 MSG(\"GOTO 99\")\nN3 DPRNT[GOTO*99]\nN4 G1 X1 ; GOTO 99\n"
                    "N5 DEF STRING[9] T=\"GOTO 99\"\nN6 M30\n"},
        DialectCase{"HeadersAndProgramNames",
                    {},
                    "%O1200(PART)\nG0\n%1\nO7997A(SUB)\nG1\n%L SUB1\nG2\n:12\nM30\n",
                    "%O1200(PART)\nN1 G0\n%1\nO7997A(SUB)\nN2 G1\n%L SUB1\nN3 G2\n:12\nN4 M30\n"},
        DialectCase{"SiemensHeader",
                    {},
                    "%_N_PART1_MPF\n;$PATH=/_N_WKS_DIR/_N_P_WPD\nG0 X0\nM30\n",
                    "%_N_PART1_MPF\n;$PATH=/_N_WKS_DIR/_N_P_WPD\nN1 G0 X0\nN2 M30\n"},
        // Comment lines take numbers here; the path line is none.
        DialectCase{"SiemensPathLineWhenCommentsAreNumbered",
                    {"--replace"},
                    "%_N_PART1_MPF\n;$PATH=/_N_MPF_DIR\n; ROUGHING\nN10 G0 X0\nN20 GOTOB N10\n",
                    "%_N_PART1_MPF\n;$PATH=/_N_MPF_DIR\nN1 ; ROUGHING\nN2 G0 X0\nN3 GOTOB N2\n",
                    "",
                    false},
        // CALL OSUB must still find its subprogram's name.
        DialectCase{"OkumaHeaderAndSubprogramName",
                    {},
                    "$PART.MIN%\nCALL OSUB\nM02\nOSUB\nG0 X1\nRTS\n",
                    "$PART.MIN%\nN1 CALL OSUB\nN2 M02\nOSUB\nN3 G0 X1\nN4 RTS\n"},
        // Read as its N words say; the end block keeps its number.
        DialectCase{"HeidenhainIsoEndBlock",
                    {},
                    "%P G71 *\nN10 G00 Z+100 *\nN99999999 %P G71 *\n",
                    "%P G71 *\nN1 G00 Z+100 *\nN99999999 %P G71 *\n"},
        DialectCase{"LinuxCncOWords",
                    {},
                    "o100 sub\nG1 X1\no100 endsub\no<probe> call [1]\nM2\n",
                    "o100 sub\nN1 G1 X1\no100 endsub\no<probe> call [1]\nN2 M2\n"},
        // rs274 rejects the ".789 S1200" an earlier reading left.
        DialectCase{"LinuxCncDecimalBlockNumberRemovedWhole",
                    {"--remove"},
                    "N4567.789 G1 X1 S1200\nN10 M2\n",
                    "G1 X1 S1200\nM2\n"},
        // rs274 -g rejects "N1 N2 G1": one number per block.
        DialectCase{"LinuxCncRefusesASecondNumber",
                    {"--dialect", "linuxcnc"},
                    "G0 X1\nN2 G1 X2\nM2\n",
                    "",
                    "line 2 already has a block number and LinuxCNC reads one number per block: "
                    "use --replace",
                    false},
        DialectCase{"LinuxCncToldByItsOWordsRefusesASecondNumber",
                    {"--skip-program-lines"},
                    "o100 sub\nG1 X1\no100 endsub\no<probe> call [1]\nN7 M2\n",
                    "",
                    "line 5 already has a block number",
                    false},
        DialectCase{"NoSpaceKeepsABlankBeforeDigits",
                    {"--no-space"},
                    "G0 X0\n100 (BOLT CIRCLE)\n.5 X1\n",
                    "N1G0 X0\nN2 100 (BOLT CIRCLE)\nN3 .5 X1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The jump forms of the failures and the readings they decide.
INSTANTIATE_TEST_SUITE_P(
    Jumps, DialectTest,
    ::testing::Values(
        DialectCase{"OkumaContourCycleFollowed",
                    {"--dialect", "okuma", "--start", "10", "--increment", "10"},
                    "NLAP1 G81\nG1 X10 Z0\nG80\nN7 G1 X5\nG85 N7 D2\nIF [V1 LT 5] N7\nM02\n",
                    "NLAP1 G81\nN10 G1 X10 Z0\nN20 G80\nN30 G1 X5\nN40 G85 N30 D2\n"
                    "N50 IF [V1 LT 5] N30\nN60 M02\n"},
        DialectCase{"OkumaCycleUnderFanucRefused",
                    {"--dialect", "fanuc"},
                    "N10 G1 X5\nG85 N10 D2\nM02\n",
                    "",
                    "line 2 (G85 N10) names a block under Okuma OSP, not under Fanuc"},
        DialectCase{"OkumaCycleWithoutEvidenceRefused",
                    {},
                    "N10 G1 X5\nG85 N10 D2\nM02\n",
                    "",
                    "say --dialect okuma"},
        DialectCase{"PhilipsRepeatRefused",
                    {},
                    "N8001 G1 X1\nN8011 G1 X2\nG14 N1=8001 N2=8011\nM30\n",
                    "",
                    "line 3 (N1=8001) names a block under Philips"},
        DialectCase{"M98QNamesABlockOfTheCalledProgram",
                    {"--start", "10", "--increment", "10"},
                    "O0001\nM98 P0002 Q30\nM30\nO0002\nN10 G0\nN30 G1\nM99\n",
                    "O0001\nN10 M98 P0002 Q40\nN20 M30\nO0002\nN30 G0\nN40 G1\nN50 M99\n"},
        DialectCase{"SiemensJumpsToNumbersAndLabels",
                    {},
                    "N10 G0 X0\nGOTOF N40\nN30 G1 X1\nN40 G1 X2\nFINISH: M30\nGOTOB FINISH\n",
                    "N1 G0 X0\nN2 GOTOF N4\nN3 G1 X1\nN4 G1 X2\nFINISH: M30\nN5 GOTOB FINISH\n"},
        DialectCase{"SiemensMainBlockKeepsItsNumber",
                    {"--dialect", "siemens"},
                    ":10 G0 X0\nG1 X1\n:20 M30\n",
                    ":10 G0 X0\nN1 G1 X1\n:20 M30\n"},
        DialectCase{"SiemensRepeatOfBlockNumbersRefused",
                    {"--dialect", "siemens"},
                    "N10 G1\nLAB1: G1\nREPEAT LAB1 P=2\nREPEAT N10 N20 P=2\nN20 M30\n",
                    "",
                    "line 4 (REPEAT 10) names its block by no plain number"},
        DialectCase{"IsgJumpsToNumbersAndLabels",
                    {},
                    "N10 G1 X1\n$GOTO N30\nN30: X3\n$GOTO [LABEL_1]\n[LABEL_1]\nM30\n",
                    "N1 G1 X1\nN2 $GOTO N3\nN3 : X3\nN4 $GOTO [LABEL_1]\n[LABEL_1]\nN5 M30\n"},
        // Every block, from 0 in steps of 1, whatever the start and
        // increment; LBL numbers are labels.
        DialectCase{"HeidenhainConversational",
                    {"--start", "10", "--increment", "10"},
                    "0 BEGIN PGM P MM\n5 LBL 2\n; note\n6 FN 12: IF +Q3 LT +0 GOTO LBL 2\n"
                    "7 CALL LBL 2\n9 END PGM P MM\n",
                    "0 BEGIN PGM P MM\n1 LBL 2\n2 ; note\n3 FN 12: IF +Q3 LT +0 GOTO LBL 2\n"
                    "4 CALL LBL 2\n5 END PGM P MM\n"},
        // An ISO program of the same control is numbered by its N words.
        DialectCase{"HeidenhainIsoProgramKeepsItsNWords",
                    {"--dialect", "heidenhain", "--replace"},
                    "%1 G71 *\nN5 G54 *\nG0 X1 *\n",
                    "%1 G71 *\nN1 G54 *\nN2 G0 X1 *\n"},
        DialectCase{"HeidenhainNumbersRemoved",
                    {"--remove"},
                    "0 BEGIN PGM P MM\n1 L X0 ~\n  Y1\n2 END PGM P MM\n",
                    "BEGIN PGM P MM\nL X0 ~\n  Y1\nEND PGM P MM\n"},
        DialectCase{"HeidenhainNumbersCannotGoToSomeBlocksOnly",
                    {"--tool-changes"},
                    "0 BEGIN PGM P MM\n1 END PGM P MM\n",
                    "",
                    "a Heidenhain conversational program numbers every block"},
        DialectCase{"HeidenhainReadAsAnotherControlRefused",
                    {"--dialect", "fanuc"},
                    "0 BEGIN PGM P MM\n1 END PGM P MM\n",
                    "",
                    "it is a Heidenhain conversational program (0 BEGIN PGM), not a Fanuc one"},
        DialectCase{"HeidenhainReadAsOkumaRefused",
                    {"--dialect", "okuma"},
                    "0 BEGIN PGM P MM\n1 END PGM P MM\n",
                    "",
                    "(0 BEGIN PGM), not an Okuma OSP one"},
        DialectCase{"SignsOfTwoControlsWithJumpsRefused",
                    {},
                    "N10 G1\nGOTOF N10\n$GOTO N10\nM30\n",
                    "",
                    "shows signs of both Siemens Sinumerik and ISG / Beckhoff"},
        // System C is told by G71 standing alone (metric); there G72-G75
        // name the contour.
        DialectCase{"FanucLatheSystemC",
                    {"--start", "10", "--increment", "10"},
                    "G71\nT0101\nG72 P3 Q4\nG74 P3 Q4\nN3 G1 X1\nN4 G1 Z1\nM30\n",
                    "N10 G71\nN20 T0101\nN30 G72 P50 Q60\nN40 G74 P50 Q60\nN50 G1 X1\n"
                    "N60 G1 Z1\nN70 M30\n"},
        DialectCase{"FanucSystemCCycleInSystemARefused",
                    {},
                    "T0101\nG72 P3 Q4\nG74 P3 Q4\nN3 G1 X1\nN4 G1 Z1\nM30\n",
                    "",
                    "line 3 (G74 P3) names blocks only in another lathe G-code system (C)"},
        DialectCase{"BareRoughingCycleAsksForTheMachine",
                    {},
                    "G73 P10 Q20\nN10 G1\nN20 G1\nM30\n",
                    "",
                    "say --lathe or --mill"},
        // A machine asked for against the program's own strong signs would
        // move a lathe's contour or renumber a mill's peck depth; where the
        // program shows no sign, or signs of both, the word asked for holds.
        // "O201" followed by a jump is a program name and a jump wherever
        // LinuxCNC's o-word keywords (sub, call, while ...) are not meant.
        DialectCase{"ProgramNameBeforeAComputedGotoUnderFanucRefused",
                    {"--dialect", "fanuc"},
                    "O201 GOTO #1\nN10 G1\nM30\n",
                    "",
                    "line 1 (GOTO #1) jumps to a block number computed"},
        DialectCase{"ProgramNameBeforeAComputedGotofUnderAutoRefused",
                    {},
                    "O201 GOTOF [R1]\nN10 G1\nN20 M30\n",
                    "",
                    "line 1 (GOTOF [R1]) jumps to a block number computed"},
        DialectCase{"ProgramNameBeforeAComputedGotofUnderSiemensRefused",
                    {"--dialect", "siemens"},
                    "O201 GOTOF [R1]\nN10 G1\nN20 M30\n",
                    "",
                    "line 1 (GOTOF [R1]) jumps to a block number computed"},
        // A CR alone is a line end to some readers and text to others:
        // refused, never numbered one way and checked the other.
        DialectCase{"CarriageReturnsAloneRefused",
                    {},
                    "O1\rN10 G0 X1\rM30\r",
                    "",
                    "line 1 holds a carriage return (CR) without a line feed after it"},
        DialectCase{"CarriageReturnBeforeCrLfRefused",
                    {},
                    "O1\r\r\nN10 G0 X1\r\r\nM30\r\r\n",
                    "",
                    "line 1 holds a carriage return (CR) without a line feed after it"},
        DialectCase{"MillAskedForOnALatheProgramRefused",
                    {"--mill"},
                    "O0001\nN10 G21\nN20 T0101\nN30 G71 U2.0 R0.5\n"
                    "N40 G71 P50 Q60 U0.4 W0.1 F0.2\nN50 G0 X20.\nN60 Z-50.\n"
                    "N70 G70 P50 Q60\nN80 M30\n",
                    "",
                    "line 3 (T0101) tells a lathe program"},
        DialectCase{"LatheAskedForOnAMillProgramRefused",
                    {"--lathe"},
                    "T1 M6\nG73 X1. Y1. Z-5. R1. P20 Q1. F100.\nN20 G80\nM30\n",
                    "",
                    "line 1 (T1 M6) tells a mill program"},
        DialectCase{"MillAskedForOnAPeckWithoutSignsHolds",
                    {"--mill"},
                    "G73 P10 Q20\nN10 G1\nN20 G1\nM30\n",
                    "N1 G73 P10 Q20\nN2 G1\nN3 G1\nN4 M30\n"},
        DialectCase{"MillAskedForOnSignsOfBothHolds",
                    {"--mill"},
                    "T0101 M6\nG73 P10 Q20\nN10 G1\nN20 G1\nM30\n",
                    "N1 T0101 M6\nN2 G73 P10 Q20\nN3 G1\nN4 G1\nN5 M30\n"},
        // A name no block defines may hold a block number ("N30"): where the
        // control goes is unknown, as for GOTO #1.
        DialectCase{"SiemensGotoToAStringVariableRefused",
                    {},
                    "DEF STRING[8] ZIEL\nZIEL=\"N30\"\nGOTOF ZIEL\nN20 G1\nN30 M30\n",
                    "",
                    "line 3 (GOTOF ZIEL) jumps to a block number computed while the program runs"},
        DialectCase{"SiemensStringVariableKeepsTheProgramsNumbers",
                    {"--keep-referenced"},
                    "DEF STRING[8] ZIEL\nZIEL=\"N30\"\nGOTOF ZIEL\nN20 G1\nN30 M30\n",
                    "N1 DEF STRING[8] ZIEL\nN2 ZIEL=\"N30\"\nN3 GOTOF ZIEL\nN20 G1\nN30 M30\n"},
        DialectCase{"SiemensLabelDefinedFurtherOn",
                    {},
                    "GOTOF ZIEL\nG1\nzIEL: G0\nGOTOB MARKE\nN50 MARKE: G1\nM30\n",
                    "N1 GOTOF ZIEL\nN2 G1\nzIEL: G0\nN3 GOTOB MARKE\nN4 MARKE: G1\nN5 M30\n"},
        DialectCase{"OkumaUndefinedSequenceNameRefused",
                    {"--dialect", "okuma"},
                    "GOTO NLAP1\nN20 G1\nNLAP2 G0\nM02\n",
                    "",
                    "line 1 (GOTO NLAP1) jumps to a block number computed"},
        DialectCase{"IsgUndefinedLabelRefused",
                    {},
                    "$GOTO [ZIEL]\nN20 G1\n[ZIEL2] G0\nM30\n",
                    "",
                    "line 1 ($GOTO [ZIEL]) jumps to a block number computed"},
        DialectCase{"HeidenhainUndefinedLabelRefused",
                    {},
                    "0 BEGIN PGM P MM\n1 CALL LBL 9\n2 LBL 2\n3 END PGM P MM\n",
                    "",
                    "line 2 (CALL LBL 9)"},
        DialectCase{"HeidenhainDefinedLabels",
                    {},
                    "0 BEGIN PGM P MM\n1 CALL LBL \"AB\"\n2 LBL \"AB\"\n"
                    "3 FN 9: IF +Q1 EQU +0 GOTO LBL 4\n4 LBL 4\n5 END PGM P MM\n",
                    "0 BEGIN PGM P MM\n1 CALL LBL \"AB\"\n2 LBL \"AB\"\n"
                    "3 FN 9: IF +Q1 EQU +0 GOTO LBL 4\n4 LBL 4\n5 END PGM P MM\n"},
        // Fanuc writes no labels: the name is Okuma's or Siemens' way.
        DialectCase{"FanucGotoToANameRefused",
                    {},
                    "GOTO NLOOP\nN20 G1\nM30\n",
                    "",
                    "line 1 (GOTO NLOOP) names a block under Okuma OSP, not under Fanuc"},
        // LinuxCNC's G71 takes the contour from o100 (its rs274 refuses a
        // P there); a P naming a block as Fanuc's does stops the run.
        DialectCase{"LinuxCncCycleNamesASubroutine",
                    {"--dialect", "linuxcnc"},
                    "o100 sub\nG1 X1 Z0\no100 endsub\nT0101\nG71 Q100 X1 Z1 D1\nN100 M2\n",
                    "o100 sub\nN1 G1 X1 Z0\no100 endsub\nN2 T0101\nN3 G71 Q100 X1 Z1 D1\nN4 M2\n"},
        DialectCase{"FanucCycleUnderLinuxCncRefused",
                    {"--dialect", "linuxcnc"},
                    "N10 T0101\nN20 G71 P30 Q40 U0.5 W0.1\nN30 G0 X10\nN40 G1 Z-5\nN50 G70 P30 "
                    "Q40\nN60 M30\n",
                    ""},
        // Machine and program evidence that once had no test of its own.
        DialectCase{"M02EndsAMainProgram",
                    {},
                    "O1\nN10 G0\nM99 P10\nM02\n",
                    "O1\nN1 G0\nN2 M99 P1\nN3 M02\n"},
        DialectCase{"T0101TellsALathe",
                    {},
                    "T0101\nG71 P10 Q20\nN10 G1\nN20 G1\nM30\n",
                    "N1 T0101\nN2 G71 P3 Q4\nN3 G1\nN4 G1\nN5 M30\n"},
        DialectCase{"G17TellsAMill",
                    {},
                    "G17\nG73 P10 Q20\nN10 G1\nN20 G1\nM30\n",
                    "N1 G17\nN2 G73 P10 Q20\nN3 G1\nN4 G1\nN5 M30\n"},
        // With M6 in the program, T2 alone is a pre-select, no tool change.
        DialectCase{"ToolChangesSkipAPreselect",
                    {"--tool-changes"},
                    "T1 M6\nG0 X1\nT2\nM6\nM30\n",
                    "N1 T1 M6\nG0 X1\nT2\nN2 M6\nM30\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fnu
