#include "numbering/nc_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fnu {
namespace {

using ::testing::HasSubstr;

// A Haas-style lathe program with every kind of jump the checker follows.
const std::string kOriginal =
    "%\n"
    "O1000 (MAIN)\n"
    "N10 G71 U2. R0.5\n"
    "N20 G71 P30 Q50 U0.4 W0.1\n"
    "N30 G00 X10.\n"
    "N40 G01 Z-5.\n"
    "N50 X20.\n"
    "N60 G70 P30 Q50\n"
    "N70 IF [#1 EQ 1] GOTO 90\n"
    "N80 M97 P200\n"
    "N90 M30\n"
    "N200 T0101\n"
    "N210 M99\n"
    "%\n";

// The same, numbered from 1 by 1 with every jump followed.
const std::string kNumbered =
    "%\n"
    "O1000 (MAIN)\n"
    "N1 G71 U2. R0.5\n"
    "N2 G71 P3 Q5 U0.4 W0.1\n"
    "N3 G00 X10.\n"
    "N4 G01 Z-5.\n"
    "N5 X20.\n"
    "N6 G70 P3 Q5\n"
    "N7 IF [#1 EQ 1] GOTO 9\n"
    "N8 M97 P10\n"
    "N9 M30\n"
    "N10 T0101\n"
    "N11 M99\n"
    "%\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

struct DifferCase {
  const char* name;
  std::string from;  // in the numbered text
  std::string to;
  std::size_t line;
  std::string message;  // a part of the difference's message
};

void PrintTo(const DifferCase& c, std::ostream* out) { *out << c.name; }

class DifferTest : public ::testing::TestWithParam<DifferCase> {};

TEST_P(DifferTest, NamesTheFirstDifference) {
  const DifferCase& c = GetParam();
  const ChangeReport report = CompareNumbered(kOriginal, Replaced(kNumbered, c.from, c.to));
  ASSERT_TRUE(report.difference) << c.name;
  EXPECT_EQ(report.difference->line, c.line);
  EXPECT_THAT(report.difference->message(), HasSubstr(c.message));
  EXPECT_TRUE(report.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    OneWord, DifferTest,
    ::testing::Values(DifferCase{"AxisValue", "N3 G00 X10.", "N3 G00 X10.5", 5,
                                 "X10.: was \"X10.\", is \"X10.5\""},
                      DifferCase{"WordDropped", "N4 G01 Z-5.", "N4 G01", 6, "Z-5."},
                      DifferCase{"CommentChanged", "(MAIN)", "(MAIM)", 2,
                                 "MAIN: was \"MAIN\", is \"MAIM\""},
                      DifferCase{"SkipMarkAdded", "N5 X20.", "/N5 X20.", 7, "is \"/\""},
                      DifferCase{"GotoToAnotherBlock", "GOTO 9", "GOTO 8", 9,
                                 "GOTO 90: was block N90 on line 11, is block N8 on line 10"},
                      DifferCase{"CycleStartMoved", "G70 P3 Q5", "G70 P4 Q5", 8, "G70 P30"},
                      DifferCase{"CallToAnotherBlock", "M97 P10", "M97 P11", 10, "M97 P200"},
                      DifferCase{"TwoBlocksNowCarryTheTarget", "N8 M97", "N9 M97", 9,
                                 "is block N9 on lines 10 and 11"},
                      DifferCase{"JumpWordChanged", "GOTO 9", "M97 P9", 9, "GOTO"},
                      DifferCase{"LineDropped", "N11 M99\n%\n", "N11 M99\n", 14,
                                 "was \"%\", is the end of the file"},
                      DifferCase{"LineAdded", "N11 M99\n%\n", "N11 M99\n%\nM30\n", 15,
                                 "was the end of the file, is \"M30\""},
                      DifferCase{"NumberMadeFromTheBlock", "N5 X20.", "N5X 20.", 7, "X20."}));

// The forms any sensible numbering takes, and jumps it may leave alone.
TEST(CheckTest, AcceptsEveryFormOfNumbering) {
  const struct {
    const char* name;
    std::string original;
    std::string numbered;
  } cases[] = {
      {"NumbersAdded", "G00 X1\r\nGOTO 10\r\nN10 M30\r\n", "N5 G00 X1\nN6 GOTO 7\nN7 M30\n"},
      {"NumbersRemovedWhereNoJumpNamesThem", "N10 G00\nN20 GOTO 30\nN30 M30",
       "G00\nGOTO 30\nN30 M30\n"},
      {"PaddedWithoutBlank", "N1 G00\nN2 GOTO 3\nN3 M30\n", "N0010G00\nN0020GOTO 0030\nN0030M30\n"},
      {"OldNumberKeptBehind", "N7 G00\nGOTO 7\nM30\n", "N1 N7 G00\nN2 GOTO 7\nN3 M30\n"},
      {"KeptForAJump", "N10 G00\nN20 GOTO 10\nN30 M30\n", "N10 G00\nN1 GOTO 10\nN2 M30\n"},
      {"NumberAfterSkipMark", "/1 G00\n/N5 X1\nM30\n", "/1 N10 G00\n/N20 X1\nN30 M30\n"},
      {"ComputedJumpKeepsEveryNumber", "N10 GOTO #1\nN20 M30\n", "N10 GOTO #1\nN20 N30 M30\n"},
      {"MillCycleValuesNoBlocks", "T1 M6\nN10 G73 X0 Y0 Z-5. R2. P10 Q1.\nM30\n",
       "N1 T1 M6\nN2 G73 X0 Y0 Z-5. R2. P10 Q1.\nN3 M30\n"},
      {"SubprogramReturnUnchanged", "O1\nN5 M98 P2\nM30\nO2\nN9 M99 P5\n",
       "O1\nN5 M98 P2\nN6 M30\nO2\nN1 M99 P5\n"},
      {"ByteOrderMarkStaysFirst", "\xEF\xBB\xBFG00\nM30", "\xEF\xBB\xBFN1 G00\r\nN2 M30\r\n"},
  };
  for (const auto& c : cases) {
    const ChangeReport report = CompareNumbered(c.original, c.numbered);
    EXPECT_FALSE(report.difference) << c.name << ": " << report.difference->message();
  }
}

TEST(CheckTest, RefusesWhatTheControlWouldReadOtherwise) {
  const struct {
    const char* name;
    std::string original;
    std::string numbered;
    std::string message;
  } cases[] = {
      {"ComputedJumpLosesItsBlock", "N10 GOTO #1\nN20 M30\n", "N1 GOTO #1\nN2 M30\n",
       "N10: was N10, is N1"},
      {"CallerBlockRenumbered", "O1\nM98 P2\nM30\nO2\nM99 P5\n", "O1\nM98 P2\nM30\nO2\nM99 P6\n",
       "M99 P5"},
      {"MillCycleValueRewritten", "G17\nG73 X0 Z-5. R2. P10 Q1.\nM30\n",
       "G17\nG73 X0 Z-5. R2. P3 Q1.\nM30\n", "on a mill"},
      {"BlockNumberGlued", "100 (BOLT CIRCLE)\n", "N00025100 (BOLT CIRCLE)\n", "100"},
  };
  for (const auto& c : cases) {
    const ChangeReport report = CompareNumbered(c.original, c.numbered);
    ASSERT_TRUE(report.difference) << c.name;
    EXPECT_THAT(report.difference->message(), HasSubstr(c.message)) << c.name;
  }
}

TEST(ChangeReportTest, ListsRewrittenJumpsAndKeptNumbers) {
  const ChangeReport report = CompareNumbered(kOriginal, kNumbered);
  ASSERT_FALSE(report.difference) << report.difference->message();
  ASSERT_EQ(report.lines.size(), 4U);
  EXPECT_EQ(report.lines[0].line, 4U);
  ASSERT_EQ(report.lines[0].jumps.size(), 2U);
  const RewrittenJump& p = report.lines[0].jumps[0];
  EXPECT_EQ(p.words, "G71 P");
  EXPECT_EQ(p.oldNumber, "30");
  EXPECT_EQ(p.newNumber, "3");
  EXPECT_EQ(p.targetLine, 5U);
  EXPECT_EQ(std::string_view("N2 G71 P3 Q5 U0.4 W0.1").substr(p.begin, p.end - p.begin), "3");
  EXPECT_EQ(report.lines[3].line, 10U);
  EXPECT_EQ(report.lines[3].jumps[0].targetNew, "10");

  const ChangeReport kept =
      CompareNumbered("N10 G00\nN20 GOTO 10\nN30 M30\n", "N10 G00\nN1 GOTO 10\nN2 M30\n");
  ASSERT_EQ(kept.lines.size(), 1U);
  EXPECT_EQ(kept.lines[0].line, 1U);
  ASSERT_EQ(kept.lines[0].kept.size(), 1U);
  EXPECT_EQ(kept.lines[0].kept[0].namedFrom, 2U);
  EXPECT_EQ(kept.lines[0].kept[0].end, 3U);

  EXPECT_TRUE(CompareNumbered("G00\nM30\n", "N1 G00\nN2 M30\n").onlyBlockNumbers());
}

TEST(ProblemTest, FindsWhatAControlStumblesOver) {
  const std::string text =
      "N0 G00\n"
      "N10 GOTO 30\n"
      "N20 M97 P40\n"
      "N40 X1\n"
      "N40 X2\n"
      "N123456 X3\n"
      "N50 /G01\n"
      "M30\n";
  std::vector<std::string> found;
  for (const ProgramProblem& problem : FindProblems(text)) {
    found.push_back(std::to_string(problem.line) + ":" + std::to_string(problem.begin) + "-" +
                    std::to_string(problem.end) + " " +
                    std::to_string(static_cast<int>(problem.kind)));
  }
  EXPECT_THAT(found,
              ::testing::ElementsAre("1:0-2 2", "2:9-11 0", "3:9-11 1", "6:0-7 3", "7:0-3 4"));
}

}  // namespace
}  // namespace fnu
