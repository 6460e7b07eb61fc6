// An NC text as the editor shows it, read by the numbering's line reader:
// what each byte of a line is, where a jump lands and where a program
// starts, for real-looking programs of each control. The expected styles
// are written out by hand, a letter per byte.
#include "numbering/nc_text_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fnu {
namespace {

// One letter per style, in the order of NcWordKind.
constexpr char kStyleLetters[] = ".npgmaftoc#jJ/l";

std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  TextLines cut(text);
  std::string_view line;
  while (cut.next(line)) lines.push_back(line);
  return lines;
}

// The styles of every byte of line `index`, read as the editor reads the
// text: its reading settled from the text's start, continuation included.
std::string StylesOf(std::string_view text, std::size_t index) {
  const NcTextFacts facts = ReadTextFacts(text);
  if (!facts.program || index < facts.firstLine) return "plain";
  NcLineReader reader(facts.reading);
  const std::vector<std::string_view> lines = LinesOf(text);
  Continued continued = Continued::kNo;
  std::vector<NcWord> words;
  for (std::size_t at = facts.firstLine; at < index; ++at) {
    continued = reader.continuedAfter(lines[at], continued);
  }
  reader.readWords(lines[index], words, continued);
  std::string styles(lines[index].size(), '.');
  for (const NcWord& word : words) {
    for (std::uint32_t at = word.begin; at < word.end; ++at) {
      styles[at] = kStyleLetters[static_cast<int>(word.kind)];
    }
  }
  return styles;
}

constexpr std::string_view kOkumaLibrary =
    "$OKUMA.LIB%\n"
    "OALM1\n"
    "(CHECK THE COUNTER)\n"
    "IF [VC1 GT 10] NALM1\n"
    "VC1=VC1+1\n"
    "GOTO NEND\n"
    "NALM1 VC2=1\n"
    "NEND RTS\n";

constexpr std::string_view kSiemens =
    "%_N_PART1_MPF\n"
    "; CONTOUR ROUGHING\n"
    "N10 G90 G54 T1 D1\n"
    "N20 METKA1: R1=R1+1\n"
    "N30 IF R1<5 GOTOB METKA1\n"
    "N40 GOTOF ENDE ; done\n"
    "N50 G0 X0\n"
    "ENDE: M30\n";

// Unnumbered, as a CAM system writes it; FN 9 jumps to a named label.
constexpr std::string_view kHeidenhain =
    "BEGIN PGM PLATE MM\n"
    "BLK FORM 0.1 Z X+0 Y+0 Z-20\n"
    "BLK FORM 0.2 X+100 Y+100 Z+0\n"
    "; ROUGHING THE POCKET WITH A LONG COMMENT THAT THE CONTROL ~\n"
    "  CARRIES ON IN THE NEXT LINE\n"
    "TOOL CALL 1 Z S3000\n"
    "CYCL DEF 200 DRILLING ~\n"
    "  Q200=+2 ;SET-UP CLEARANCE ~\n"
    "  Q201=-15 ;DEPTH\n"
    "CALL LBL 1\n"
    "FN 9: IF +Q1 EQU +10 GOTO LBL \"DONE\"\n"
    "L Z+100 R0 FMAX M2\n"
    "LBL 1\n"
    "L X+10 Y+10 R0 FMAX M3\n"
    "LBL 0\n"
    "LBL \"DONE\"\n"
    "END PGM PLATE MM\n";

// Unnumbered and mostly plain moves, which in an ISO program could as well
// be lines of text: the program's opening line says what they are.
constexpr std::string_view kHeidenhainMoves =
    "BEGIN PGM P MM\n"
    "L X+0 Y+0 R0 FMAX\n"
    "L X+10 Y+0 R0 FMAX\n"
    "L X+20 Y+0 R0 FMAX\n"
    "CALL LBL 1\n"
    "L X+30 Y+0 R0 FMAX\n"
    "L X+40 Y+0 R0 FMAX\n"
    "L X+50 Y+0 R0 FMAX\n"
    "LBL 1\n"
    "L Z+100 R0 FMAX\n"
    "LBL 0\n"
    "END PGM P MM\n";

constexpr std::string_view kIsg =
    "%L SUB1\n"
    "N10 $GOTO [LABEL1]\n"
    "N20 G01 X10\n"
    "[LABEL1]\n"
    "N30 M17\n";

constexpr std::string_view kLinuxCnc =
    "%\n"
    "(PECK DRILL SUBROUTINE)\n"
    "o100 sub\n"
    "G0 X#1\n"
    "o100 endsub\n"
    "G21 G90\n"
    "o100 call [12]\n"
    "M2\n"
    "%\n";

struct StyleCase {
  const char* name;
  std::string_view text;
  std::size_t line;
  const char* styles;
};

class StyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleTest, ColoursEachByteAsItsDialectReadsIt) {
  EXPECT_EQ(StylesOf(GetParam().text, GetParam().line), GetParam().styles);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StyleTest,
    ::testing::Values(
        StyleCase{"okuma_header", kOkumaLibrary, 0, "ppppppppppp"},
        StyleCase{"okuma_comment_above", kOkumaLibrary, 2, "ccccccccccccccccccc"},
        StyleCase{"okuma_if_label", kOkumaLibrary, 3, "jj.###########.lllll"},
        StyleCase{"okuma_goto_label", kOkumaLibrary, 5, "jjjj.llll"},
        StyleCase{"okuma_label", kOkumaLibrary, 6, "lllll.ooo.."},
        StyleCase{"siemens_comment_above", kSiemens, 1, "cccccccccccccccccc"},
        StyleCase{"siemens_label", kSiemens, 3, "nnn.lllllll.aa.aa.."},
        StyleCase{"siemens_goto_back", kSiemens, 4, "nnn.##.aa...jjjjj.llllll"},
        StyleCase{"siemens_goto_forward", kSiemens, 5, "nnn.jjjjj.llll.cccccc"},
        StyleCase{"siemens_label_alone", kSiemens, 7, "lllll.mmm"},
        StyleCase{"heidenhain_first_line", kHeidenhain, 0, "ooooo.ooo.ooooo.oo"},
        StyleCase{"heidenhain_comment_goes_on", kHeidenhain, 4, "..ccccccccccccccccccccccccccc"},
        StyleCase{"heidenhain_code_goes_on", kHeidenhain, 8, "..oooo.....cccccc"},
        StyleCase{"heidenhain_call", kHeidenhain, 9, "jjjj.lllll"},
        StyleCase{"heidenhain_fn9", kHeidenhain, 10, "##....##..oo.###.....jjjj.llllllllll"},
        StyleCase{"heidenhain_label", kHeidenhain, 12, "lllll"},
        StyleCase{"heidenhain_moves_call", kHeidenhainMoves, 4, "jjjj.lllll"},
        StyleCase{"heidenhain_moves_label", kHeidenhainMoves, 8, "lllll"},
        StyleCase{"isg_goto", kIsg, 1, "nnn.jjjjj.llllllll"},
        StyleCase{"isg_label", kIsg, 3, "llllllll"},
        StyleCase{"linuxcnc_comment_above", kLinuxCnc, 1, "ccccccccccccccccccccccc"},
        StyleCase{"linuxcnc_sub", kLinuxCnc, 2, "llll.###"},
        StyleCase{"linuxcnc_call", kLinuxCnc, 6, "llll.jjjj.####"}),
    [](const ::testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

struct JumpCase {
  const char* name;
  std::string_view text;
  std::size_t line;
  std::uint32_t column;
  long target;  // -1: none
};

class JumpTest : public ::testing::TestWithParam<JumpCase> {};

TEST_P(JumpTest, LandsOnTheLineThatDefinesWhatItNames) {
  const JumpCase& jump = GetParam();
  const NcTextFacts facts = ReadTextFacts(jump.text);
  ASSERT_TRUE(facts.program);
  NcLineReader reader(facts.reading);
  const std::optional<JumpTarget> target =
      reader.jumpAt(LinesOf(jump.text)[jump.line], jump.column);
  const std::optional<std::size_t> line =
      target ? FindTargetLine(jump.text, jump.line, *target, facts.reading) : std::nullopt;
  EXPECT_EQ(line ? static_cast<long>(*line) : -1, jump.target);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, JumpTest,
    ::testing::Values(JumpCase{"okuma_if_on_the_label", kOkumaLibrary, 3, 17, 6},
                      JumpCase{"okuma_if_on_if", kOkumaLibrary, 3, 0, 6},
                      JumpCase{"okuma_goto", kOkumaLibrary, 5, 2, 7},
                      JumpCase{"okuma_not_a_jump", kOkumaLibrary, 4, 1, -1},
                      JumpCase{"siemens_gotob", kSiemens, 4, 14, 3},
                      JumpCase{"siemens_gotof", kSiemens, 5, 11, 7},
                      JumpCase{"heidenhain_call_lbl", kHeidenhain, 9, 6, 12},
                      JumpCase{"heidenhain_fn9_named", kHeidenhain, 10, 30, 15},
                      JumpCase{"heidenhain_moves_call", kHeidenhainMoves, 4, 9, 8},
                      JumpCase{"isg_goto_bracket", kIsg, 1, 12, 3},
                      JumpCase{"linuxcnc_call", kLinuxCnc, 6, 6, 2},
                      JumpCase{"linuxcnc_endsub", kLinuxCnc, 4, 1, 2},
                      JumpCase{"linuxcnc_sub_itself", kLinuxCnc, 2, 1, 2}),
    [](const ::testing::TestParamInfo<JumpCase>& info) { return std::string(info.param.name); });

// Where the editor starts colouring: the program's first line with the
// comments right above it, and nothing of prose above a program.
TEST(FirstLineTest, StartsAtTheProgramAndItsCommentsNotAtProse) {
  EXPECT_EQ(ReadTextFacts(kHeidenhain).firstLine, 0u);
  EXPECT_TRUE(ReadTextFacts(kOkumaLibrary).program);
  EXPECT_EQ(ReadTextFacts("(PART 7)\n(T1 DRILL)\nN10 G0 X1\nN20 M30\n").firstLine, 0u);
  const std::string prose =
      "Type the complete path and filename in the field.\n"
      "Not bad for a Freebie!!\n";
  EXPECT_FALSE(ReadTextFacts(prose).program);
  EXPECT_EQ(ReadTextFacts(prose + "(PART 7)\nN10 G0 X1\nN20 M30\n").firstLine, 2u);
}

struct OpeningCase {
  const char* name;
  std::string text;
  Dialect chosen;
  std::size_t firstLine;
};

class ConversationalOpeningTest : public ::testing::TestWithParam<OpeningCase> {};

// A conversational program is one from its opening line, however few of its
// blocks show a code, a number or a jump, whether the dialect is found or
// chosen.
TEST_P(ConversationalOpeningTest, MakesTheTextAHeidenhainProgram) {
  NumberingRules rules;
  rules.dialect = GetParam().chosen;
  const NcTextFacts facts = ReadTextFacts(GetParam().text, rules);
  EXPECT_TRUE(facts.program);
  EXPECT_EQ(facts.firstLine, GetParam().firstLine);
  EXPECT_EQ(facts.reading.settled.dialect, Dialect::kHeidenhain);
  EXPECT_TRUE(facts.reading.settled.leadingNumber);
}

const std::string kMoves =
    "BEGIN PGM P MM\nL X+0 Y+0 R0 FMAX\nL X+10 Y+0 R0 FMAX\nL X+20 Y+0 R0 FMAX\nEND PGM P MM\n";
const std::string kBlankAndTool = "BEGIN PGM\nBLK FORM 0.1 Z X+0 Y+0 Z-20\nTOOL CALL 1 Z S3000\n";

INSTANTIATE_TEST_SUITE_P(
    Texts, ConversationalOpeningTest,
    ::testing::Values(OpeningCase{"moves", kMoves, Dialect::kAuto, 0},
                      OpeningCase{"moves_chosen", kMoves, Dialect::kHeidenhain, 0},
                      OpeningCase{"blank_and_tool", kBlankAndTool, Dialect::kAuto, 0},
                      OpeningCase{"blank_and_tool_chosen", kBlankAndTool, Dialect::kHeidenhain, 0},
                      OpeningCase{
                          "lower_case_comments",
                          "BEGIN PGM P MM\n; rough the pocket first\n; then the walls by hand\n"
                          "L X+0 Y+0 R0 FMAX\nEND PGM P MM\n",
                          Dialect::kAuto, 0},
                      OpeningCase{"below_a_line_of_prose", "Loaded at the machine today\n" + kMoves,
                                  Dialect::kAuto, 1}),
    [](const ::testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

// A jump the settled dialect does not read is no jump: Siemens' GOTOF in a
// Fanuc program is a plain word, and a lathe cycle on a mill names nothing.
TEST(FirstLineTest, ReadsJumpsOnlyUnderTheSettledDialectAndMachine) {
  EXPECT_EQ(StylesOf("N10 G0 X1\nN20 GOTO 10\n", 1), "nnn.jjjj.JJ");
  EXPECT_EQ(StylesOf("\xEF\xBB\xBFN10 G0 X1\nN20 M30\n", 0), "...nnn.gg.aa");
  EXPECT_EQ(StylesOf("N5 M6 T2\nG71 P10 Q20\nN10 G1\nN20 M30\n", 1), "ggg.ooo.ooo");
  EXPECT_EQ(StylesOf("N5 T0101\nG71 P10 Q20\nN10 G1\nN20 M30\n", 1), "jjj.jJJ.jJJ");
}

}  // namespace
}  // namespace fnu
