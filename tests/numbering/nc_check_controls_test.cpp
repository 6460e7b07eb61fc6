// The checker against numberings written by hand from the controls'
// manuals: each right one accepted, each wrong one refused on its line. The
// expected results come from the manuals, never from a table of the code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numbering/nc_check.h"

namespace fnu {
namespace {

using ::testing::HasSubstr;

struct HandCase {
  const char* name;
  std::string original;
  std::string numbered;
  std::size_t line = 0;      // of the first difference; 0: accepted
  std::string because = "";  // a part of its message
  Dialect dialect = Dialect::kAuto;
};

void PrintTo(const HandCase& c, std::ostream* out) { *out << c.name; }

class HandNumberingTest : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandNumberingTest, IsJudgedAsTheControlReadsIt) {
  const HandCase& c = GetParam();
  CheckOptions options;
  options.dialect = c.dialect;
  const std::vector<CheckDifference> found = FindDifferences(c.original, c.numbered, options, 20);
  if (c.line == 0) {
    EXPECT_TRUE(found.empty()) << found.front().message();
    return;
  }
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().line, c.line) << found.front().message();
  EXPECT_THAT(found.front().message(), HasSubstr(c.because));
}

const std::string kFanucTape = "%\nO0001\nN10 G0 X0\nN20 GOTO 10\nN30 M30\n%\n";
const std::string kFanucLathe =
    "O1000\nN10 T0101\nN20 G71 U2. R0.5\nN30 G71 P40 Q60 U0.4 W0.1 F0.2\nN40 G0 X20.\n"
    "N50 G1 Z-10.\nN60 X30.\nN70 G70 P40 Q60\nN80 M30\n";

// Fanuc Custom Macro B and lathe manuals; Haas 96-8000; Mitsubishi M70.
INSTANTIATE_TEST_SUITE_P(
    FanucFamily, HandNumberingTest,
    ::testing::Values(
        HandCase{"TapeRenumbered", kFanucTape, "%\nO0001\nN5 G0 X0\nN10 GOTO 5\nN15 M30\n%\n"},
        HandCase{"NumberOnTapeStart", kFanucTape,
                 "N5 %\nO0001\nN10 G0 X0\nN20 GOTO 10\nN30 M30\n%\n", 1,
                 "a tape's start or end, which takes no block number"},
        HandCase{"NumberOnProgramNumber", kFanucTape,
                 "%\nN5 O0001\nN10 G0 X0\nN20 GOTO 10\nN30 M30\n%\n", 2, "a program number"},
        HandCase{"NumberOnTapeEnd", kFanucTape,
                 "%\nO0001\nN10 G0 X0\nN20 GOTO 10\nN30 M30\nN130 %\n", 6, "N130 %"},
        HandCase{"LatheCyclesFollowed", kFanucLathe,
                 "O1000\nN1 T0101\nN2 G71 U2. R0.5\nN3 G71 P4 Q6 U0.4 W0.1 F0.2\nN4 G0 X20.\n"
                 "N5 G1 Z-10.\nN6 X30.\nN7 G70 P4 Q6\nN8 M30\n"},
        HandCase{"LatheCycleLeftBehind", kFanucLathe,
                 "O1000\nN1 T0101\nN2 G71 U2. R0.5\nN3 G71 P40 Q60 U0.4 W0.1 F0.2\nN4 G0 X20.\n"
                 "N5 G1 Z-10.\nN6 X30.\nN7 G70 P4 Q6\nN8 M30\n",
                 4, "G71 P40"},
        HandCase{"ReturnInMainProgram", "O1\nN10 G0 X1\nN20 M99 P10\nN30 M30\n",
                 "O1\nN2 G0 X1\nN4 M99 P2\nN6 M30\n"},
        HandCase{"HaasLocalSubprogram", "O01000\nN10 M97 P100\nN20 M30\nN100 G0 X1\nN110 M99\n",
                 "O01000\nN1 M97 P3\nN2 M30\nN3 G0 X1\nN4 M99\n"},
        HandCase{"HaasLocalSubprogramLeftBehind",
                 "O01000\nN10 M97 P100\nN20 M30\nN100 G0 X1\nN110 M99\n",
                 "O01000\nN1 M97 P100\nN2 M30\nN3 G0 X1\nN4 M99\n", 2, "M97 P100"},
        HandCase{"MitsubishiCallFromSequence", "O1\nN10 M98 H30\nN20 M30\nN30 G0 X1\nN40 M99\n",
                 "O1\nN1 M98 H3\nN2 M30\nN3 G0 X1\nN4 M99\n", 0, "", Dialect::kMitsubishi},
        HandCase{"G10DataKeepsItsNumbers", "G10 L50\nN1234 R5\nG11\nN10 G0 X1\nM30\n",
                 "N1 G10 L50\nN1234 R5\nG11\nN2 G0 X1\nN3 M30\n"},
        HandCase{"G10DataRenumbered", "G10 L50\nN1234 R5\nG11\nN10 G0 X1\nM30\n",
                 "N1 G10 L50\nN2 R5\nG11\nN3 G0 X1\nN4 M30\n", 2, "a parameter number"},
        HandCase{"ParameterBackupRenumbered", "%\nN00100P31515\nN00101P1\n%\n",
                 "%\nN1P31515\nN2P1\n%\n", 2, "a parameter number"}));

const std::string kOkumaMain = "$P1.MIN%\nN10 G0 X0\nN20 IF [VC1 EQ 1] N40\nN30 G1 X1\nN40 M02\n";
const std::string kOkumaWithSub =
    "$P1.MIN%\nN10 CALL OSUB\nN20 M02\nOSUB\nN10 G1 X1\nN20 GOTO N10\nRTS\n";

// Okuma OSP 5238-E; Sinumerik Job Planning; ISG / TF5200.
INSTANTIATE_TEST_SUITE_P(
    Okuma, HandNumberingTest,
    ::testing::Values(HandCase{"IfJumpFollowed", kOkumaMain,
                               "$P1.MIN%\nN1 G0 X0\nN2 IF [VC1 EQ 1] N4\nN3 G1 X1\nN4 M02\n"},
                      HandCase{"NumberOnHeader", kOkumaMain,
                               "N1 $P1.MIN%\nN2 G0 X0\nN3 IF [VC1 EQ 1] N5\nN4 G1 X1\nN5 M02\n", 1,
                               "a file's header"},
                      HandCase{"SubprogramAfterMain", kOkumaWithSub,
                               "$P1.MIN%\nN1 CALL OSUB\nN2 M02\nOSUB\nN3 G1 X1\nN4 GOTO N3\nRTS\n"},
                      HandCase{
                          "NumberOnSubprogramName", kOkumaWithSub,
                          "$P1.MIN%\nN1 CALL OSUB\nN2 M02\nN3 OSUB\nN4 G1 X1\nN5 GOTO N4\nRTS\n", 4,
                          "a program name"}));

const std::string kSiemensFile =
    "%_N_PART_MPF\n;$PATH=/_N_WKS_DIR/_N_PART_WPD\nN10 G0 X0\nN20 GOTOF N40\nN30 G1 X1\n"
    "N40 M30\n";
const std::string kSiemensSection =
    "N10 MSG(\"X\")\nN20 G1 X1\nN30 G1 X2\nN40 G1 X3\nN50 G1 X4\nN60 CALL BLOCK N20 TO N30\n"
    "N70 M30\n";

INSTANTIATE_TEST_SUITE_P(
    Siemens, HandNumberingTest,
    ::testing::Values(
        HandCase{"JumpFollowed", kSiemensFile,
                 "%_N_PART_MPF\n;$PATH=/_N_WKS_DIR/_N_PART_WPD\nN5 G0 X0\nN10 GOTOF N20\n"
                 "N15 G1 X1\nN20 M30\n"},
        HandCase{"NumberOnHeader", kSiemensFile,
                 "N1 %_N_PART_MPF\n;$PATH=/_N_WKS_DIR/_N_PART_WPD\nN10 G0 X0\nN20 GOTOF N40\n"
                 "N30 G1 X1\nN40 M30\n",
                 1, "a file's header"},
        HandCase{"NumberOnPath", kSiemensFile,
                 "%_N_PART_MPF\nN1 ;$PATH=/_N_WKS_DIR/_N_PART_WPD\nN10 G0 X0\nN20 GOTOF N40\n"
                 "N30 G1 X1\nN40 M30\n",
                 2, "a file's path"},
        HandCase{"SectionFollowed", kSiemensSection,
                 "N5 MSG(\"X\")\nN10 G1 X1\nN15 G1 X2\nN20 G1 X3\nN25 G1 X4\n"
                 "N30 CALL BLOCK N10 TO N15\nN35 M30\n"},
        HandCase{"SectionLeftBehind", kSiemensSection,
                 "N5 MSG(\"X\")\nN10 G1 X1\nN15 G1 X2\nN20 G1 X3\nN25 G1 X4\n"
                 "N30 CALL BLOCK N20 TO N30\nN35 M30\n",
                 6, "BLOCK 20: was block N20 on line 2, is block N20 on line 4"},
        HandCase{"SectionOfAnotherProgramKept",
                 "N10 MSG(\"X\")\nN20 CALL \"SUB1\" BLOCK N10 TO N20\nN30 M30\n",
                 "N1 MSG(\"X\")\nN2 CALL \"SUB1\" BLOCK N10 TO N20\nN3 M30\n"},
        HandCase{"SectionOfAnotherProgramRewritten",
                 "N10 MSG(\"X\")\nN20 CALL \"SUB1\" BLOCK N10 TO N20\nN30 M30\n",
                 "N1 MSG(\"X\")\nN2 CALL \"SUB1\" BLOCK N1 TO N2\nN3 M30\n", 2,
                 "a block of another program"},
        HandCase{"RepeatBetweenTwoMarkers",
                 "N10 MSG(\"X\")\nN20 G1 X1\nN30 G1 X2\nN40 REPEAT N20 N30 P=2\nN50 M30\n",
                 "N1 MSG(\"X\")\nN2 G1 X1\nN3 G1 X2\nN4 REPEAT N2 N3 P=2\nN5 M30\n"},
        HandCase{"RepeatsSecondMarkerLeftBehind",
                 "N10 MSG(\"X\")\nN20 G1 X1\nN30 G1 X2\nN40 REPEAT N20 N30 P=2\nN50 M30\n",
                 "N1 MSG(\"X\")\nN2 G1 X1\nN3 G1 X2\nN4 REPEAT N2 N30 P=2\nN5 M30\n", 4,
                 "REPEAT 30"},
        HandCase{"LabelsThatBeginWithAKeyword",
                 "REPEAT_HERE:\nN10 G1 X1\nGOTO_HERE: G1 X2\nN20 REPEAT REPEAT_HERE P=2\n"
                 "N30 GOTOB GOTO_HERE\nN40 M30\n",
                 "REPEAT_HERE:\nN1 G1 X1\nGOTO_HERE: G1 X2\nN2 REPEAT REPEAT_HERE P=2\n"
                 "N3 GOTOB GOTO_HERE\nN4 M30\n"},
        HandCase{"ForLoopToIsNoJump",
                 "N10 MSG(\"X\")\nN20 FOR R1=0 TO 10\nN30 G1 X=R1\nN40 ENDFOR\nN50 M30\n",
                 "N1 MSG(\"X\")\nN2 FOR R1=0 TO 10\nN3 G1 X=R1\nN4 ENDFOR\nN5 M30\n"}));

const std::string kIsgProgram = "%100\nN10 G0 X0\nN20 $GOTO N40\nN30 G1 X1\nN40 M30\n";

INSTANTIATE_TEST_SUITE_P(
    Isg, HandNumberingTest,
    ::testing::Values(
        HandCase{"JumpFollowed", kIsgProgram, "%100\nN1 G0 X0\nN2 $GOTO N4\nN3 G1 X1\nN4 M30\n"},
        HandCase{"NumberOnProgramName", kIsgProgram,
                 "N1 %100\nN2 G0 X0\nN3 $GOTO N5\nN4 G1 X1\nN5 M30\n", 1, "a program's start"},
        HandCase{"SequenceFollowed",
                 "%100\nN10 G0 X0\nN20 G1 X1\nN30 L SEQUENCE [N10 N20]\nN40 M30\n",
                 "%100\nN1 G0 X0\nN2 G1 X1\nN3 L SEQUENCE [N1 N2]\nN4 M30\n"},
        HandCase{"SequenceLeftBehind",
                 "%100\nN10 G0 X0\nN20 G1 X1\nN30 L SEQUENCE [N10 N20]\nN40 M30\n",
                 "%100\nN1 G0 X0\nN2 G1 X1\nN3 L SEQUENCE [N10 N20]\nN4 M30\n", 4, "SEQUENCE 10"}));

// TNC 620 Conversational and ISO Programming User's Manuals: the control
// numbers conversational blocks in ascending order from BEGIN PGM; a cycle's
// parameters go on after "~"; an ISO program ends with N99999999.
const std::string kConversational =
    "0 BEGIN PGM T MM\n1 CYCL DEF 247 DATUM SETTING ~\n  Q339=1 ; DATUM NUMBER\n"
    "2 L Z0 R0 FMAX M91\n3 END PGM T MM\n";
const std::string kUnnumbered =
    "BEGIN PGM T MM\n; FIRST SIDE\n* - ROUGHING\nL Z+50 FMAX\nEND PGM T MM\n";
const std::string kIso = "%PART G71 *\nN10 G00 G40 G90 Z+100 *\nN20 M30 *\nN99999999 %PART G71 *\n";

INSTANTIATE_TEST_SUITE_P(
    Heidenhain, HandNumberingTest,
    ::testing::Values(
        HandCase{"ConversationalKept", kConversational, kConversational},
        HandCase{"ContinuationNumbered", kConversational,
                 "0 BEGIN PGM T MM\n1 CYCL DEF 247 DATUM SETTING ~\n  2 Q339=1 ; DATUM NUMBER\n"
                 "3 L Z0 R0 FMAX M91\n4 END PGM T MM\n",
                 3, "goes on with the block before it"},
        HandCase{
            "CommentLinesAreBlocks", kUnnumbered,
            "0 BEGIN PGM T MM\n1 ; FIRST SIDE\n2 * - ROUGHING\n3 L Z+50 FMAX\n4 END PGM T MM\n"},
        HandCase{"CommentLinesLeftOut", kUnnumbered,
                 "0 BEGIN PGM T MM\n; FIRST SIDE\n* - ROUGHING\n1 L Z+50 FMAX\n2 END PGM T MM\n", 2,
                 "this is block 1"},
        HandCase{"NWordsOnConversational", kUnnumbered,
                 "N1 BEGIN PGM T MM\nN2 ; FIRST SIDE\nN3 * - ROUGHING\nN4 L Z+50 FMAX\n"
                 "N5 END PGM T MM\n",
                 1, "without N"},
        HandCase{"NumbersTakenAway", kConversational,
                 "BEGIN PGM T MM\nCYCL DEF 247 DATUM SETTING ~\n  Q339=1 ; DATUM NUMBER\n"
                 "L Z0 R0 FMAX M91\nEND PGM T MM\n"},
        HandCase{"CountStartedAgain", "2 BEGIN PGM T MM\n3 L Z0\n7 END PGM T MM\n",
                 "2 BEGIN PGM T MM\n1 L Z0\n3 END PGM T MM\n", 1, "this is block 0"},
        HandCase{"NumberedFromZero", "2 BEGIN PGM T MM\n3 L Z0\n7 END PGM T MM\n",
                 "0 BEGIN PGM T MM\n1 L Z0\n2 END PGM T MM\n"},
        HandCase{"IsoRenumbered", kIso,
                 "%PART G71 *\nN1 G00 G40 G90 Z+100 *\nN2 M30 *\nN99999999 %PART G71 *\n"},
        HandCase{"IsoEndRenumbered", kIso,
                 "%PART G71 *\nN1 G00 G40 G90 Z+100 *\nN2 M30 *\nN3 %PART G71 *\n", 4,
                 "an ISO program's start or end"}));

// LinuxCNC G-code reference (its rs274 takes a number before an o-word and
// a decimal one); Fagor 8055 and 8070 programming manuals.
INSTANTIATE_TEST_SUITE_P(
    Others, HandNumberingTest,
    ::testing::Values(
        HandCase{"LinuxCncOWordLinesNumbered",
                 "%\no100 sub\nG1 X1 F100\no100 endsub\no100 call\nM2\n%\n",
                 "%\nN10 o100 sub\nN20 G1 X1 F100\nN30 o100 endsub\nN40 o100 call\nN50 M2\n%\n"},
        // rs274 reads "/" only as the first thing of a block.
        HandCase{"SkipMarkStillOpensItsBlock", "G20\n/G0 X1\n/N30 G1 X2\nN40 /G1 X3\nM2\n",
                 "N1 G20\n/N2 G0 X1\n/N3 G1 X2\nN4 /G1 X3\nN5 M2\n"},
        HandCase{"NumberPutBeforeTheSkipMark", "G20\n/G0 X1\nM2\n", "N1 G20\nN2 /G0 X1\nN3 M2\n", 2,
                 "was opening the block, is behind the block number"},
        HandCase{"LinuxCncDecimalNumbers", "N10.5 G0 X1\nN11 M2\n", "N1 G0 X1\nN2 M2\n"},
        HandCase{"LinuxCncNumberOnPercent", "%\nG0 X1\nM2\n%\n", "N1 %\nN2 G0 X1\nN3 M2\n%\n", 1,
                 "which takes no block number"},
        HandCase{"FanucCycleUnderLinuxCnc", kFanucLathe,
                 "O1000\nN1 T0101\nN2 G71 U2. R0.5\nN3 G71 P40 Q60 U0.4 W0.1 F0.2\nN4 G0 X20.\n"
                 "N5 G1 Z-10.\nN6 X30.\nN7 G70 P40 Q60\nN8 M30\n",
                 4, "not under the control chosen", Dialect::kLinuxCnc},
        HandCase{"FagorStatementsFollowed",
                 "N10 G1 X1\nN20 G1 X2\nN30 (IF (P1 EQ 0) GOTO N10)\nN40 (RPT N10, N20) N3\n"
                 "N50 M30\n",
                 "N1 G1 X1\nN2 G1 X2\nN3 (IF (P1 EQ 0) GOTO N1)\nN4 (RPT N1, N2) N3\nN5 M30\n"},
        HandCase{"FagorStatementsLeftBehind",
                 "N10 G1 X1\nN20 G1 X2\nN30 (GOTO N10)\nN40 (RPT N10, N20) N3\nN50 M30\n",
                 "N1 G1 X1\nN2 G1 X2\nN3 (GOTO N10)\nN4 (RPT N10, N20) N3\nN5 M30\n", 3,
                 "GOTO 10: was block N10 on line 1, is block N10 on no line"},
        HandCase{"Fagor8070RepeatFollowed", "N10 G1 X1\nN20 #RPT [N10, N20, 3]\nN30 M30\n",
                 "N1 G1 X1\nN2 #RPT [N1, N2, 3]\nN3 M30\n"},
        HandCase{"Fagor8070RepeatLeftBehind", "N10 G1 X1\nN20 #RPT [N10, N20, 3]\nN30 M30\n",
                 "N1 G1 X1\nN2 #RPT [N10, N20, 3]\nN3 M30\n", 2, "#RPT 10"},
        HandCase{"CommentThatReadsLikeAStatement",
                 "N10 G1 X1\nN20 (GOTO THE END IF NEEDED)\nN30 GOTO 10\nN40 M30\n",
                 "N1 G1 X1\nN2 (GOTO THE END IF NEEDED)\nN3 GOTO 1\nN4 M30\n"}));

// --check lists what it finds, each on its line, up to the limit asked for.
TEST(FindDifferencesTest, ListsEveryDifferenceUpToTheLimit) {
  const std::string numbered = "N5 %\nN5 O0001\nN10 G0 X0\nN20 GOTO 10\nN30 M30\nN130 %\n";
  const std::vector<CheckDifference> all = FindDifferences(kFanucTape, numbered, {}, 20);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].line, 1u);
  EXPECT_EQ(all[1].line, 2u);
  EXPECT_EQ(all[2].line, 6u);
  EXPECT_EQ(all[2].was, "\"%\"");
  EXPECT_THAT(all[2].is, HasSubstr("\"N130 %\""));
  EXPECT_EQ(FindDifferences(kFanucTape, numbered, {}, 2).size(), 2u);
  const std::string words = "%\nO0001\nN1 G0 X1\nN2 GOTO 1\nN3 M3\n%\n";
  const std::vector<CheckDifference> changed = FindDifferences(kFanucTape, words, {}, 20);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].message(), "line 3, X0: was \"X0\", is \"X1\"");
  EXPECT_EQ(changed[1].message(), "line 5, M30: was \"M30\", is \"M3\"");
}

}  // namespace
}  // namespace fnu
