#include "ncnum/ncnum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "numbering/numbering_pass.h"
#include "numbering/numbering_rules.h"
#include "support/run_ncnum.h"
#include "support/temp_dir.h"

namespace fnu {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using test::RunTool;
using test::ToolResult;

struct RuleCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string expected;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class NcnumRulesTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(NcnumRulesTest, NumbersStandardInput) {
  const ToolResult result = RunTool(GetParam().args, GetParam().input);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, GetParam().expected);
}

const std::string kProgram = "%\nO1234 (PART)\n(ROUGH)\n\nN10 G0 X1\n/N20 G1 X2\n  ; note\nM30\n";

INSTANTIATE_TEST_SUITE_P(
    Table, NcnumRulesTest,
    ::testing::Values(
        RuleCase{"Classic",
                 {},
                 kProgram,
                 "N1 %\r\nN2 O1234 (PART)\r\nN3 (ROUGH)\r\nN4 \r\nN5 N10 G0 X1\r\nN6 /N20 G1 X2\r\n"
                 "N7   ; note\r\nN8 M30\r\n"},
        RuleCase{"Skips",
                 {"--skip-blank", "--skip-comments", "--skip-program-lines", "--line-ends", "lf"},
                 kProgram,
                 "%\nO1234 (PART)\n(ROUGH)\n\nN1 N10 G0 X1\n/N2 N20 G1 X2\n  ; note\nN3 M30\n"},
        RuleCase{"ReplaceKeepsTheSlashInFront",
                 {"--replace", "--start", "10", "--increment", "10", "--line-ends", "lf"},
                 "N10 G0\n/N20 G1\nn5G1\nG2\n",
                 "N10 G0\n/N20 G1\nN30 G1\nN40 G2\n"},
        RuleCase{"AfterSlash",
                 {"--after-slash", "--replace", "--line-ends", "lf"},
                 "/N20 G1\n/ G2\n  /G3\n",
                 "/N1 G1\n/N2 G2\n  /N3 G3\n"},
        RuleCase{"WidthAndNoSpace",
                 {"--width", "4", "--no-space", "--start", "10", "--increment", "990",
                  "--line-ends", "lf"},
                 "G0\nG1\nG2\n",
                 "N0010G0\nN1000G1\nN1990G2\n"},
        RuleCase{
            "MaxWraps",
            {"--max", "30", "--wrap", "--start", "10", "--increment", "10", "--line-ends", "lf"},
            "a\nb\nc\nd\ne\n",
            "N10 a\nN20 b\nN30 c\nN10 d\nN20 e\n"},
        RuleCase{"KeepLineEnds", {"--line-ends", "keep"}, "a\r\nb\nc", "N1 a\r\nN2 b\nN3 c"},
        RuleCase{"StartBelowZeroStillDelays",
                 {"--start", "-1", "--replace", "--line-ends", "lf"},
                 "N5 a\nN6 b\nN7 c\n",
                 "N5 a\nN6 b\nN1 c\n"},
        // Counting down, no line takes N0 or below, also where stepping
        // past a kept number reaches it; the jump still lands on its block.
        RuleCase{"CountingDownStopsAboveZero",
                 {"--replace", "--start", "10", "--increment", "-5", "--line-ends", "lf"},
                 "G0\nG1\nN5 X1\nGOTO 5\n",
                 "N10 G0\nG1\nN5 X1\nGOTO 5\n"},
        RuleCase{"RemoveTakesNumbersWrittenWithBlanks",
                 {"--remove", "--line-ends", "lf"},
                 "N 10 G0\nN\t20 G1\n/ N 30 G2\n",
                 "G0\nG1\n/ G2\n"},
        RuleCase{"EmptyNumberTextsCountAsOne",
                 {"--start", "", "--increment", ""},
                 "a\nb\n",
                 "N1 a\r\nN2 b\r\n"},
        RuleCase{
            "ReferencesFollowTheirBlocks",
            {"--replace", "--lathe", "--start", "10", "--increment", "10", "--line-ends", "lf"},
            "N1 G0\nGOTO1 (GOTO 1)\nM99 P01\nM97 P1\nG73 P1 Q1 R2.\nG74 X1 Z-1 P1 Q1\nM98 P1\n"
            "G1 X1 P1\nM30\n",
            "N10 G0\nN20 GOTO10 (GOTO 1)\nN30 M99 P10\nN40 M97 P10\nN50 G73 P10 Q10 R2.\n"
            "N60 G74 X1 Z-1 P1 Q1\nN70 M98 P1\nN80 G1 X1 P1\nN90 M30\n"},
        // Old numbers stay behind the new: a new number passes over every
        // number a jump names, which would give the jump a second block.
        RuleCase{"KeptBehindNewNumbersPassNamedOnes",
                 {"--skip-blank", "--max", "4", "--wrap", "--line-ends", "lf"},
                 "N1 G0\nN2 GOTO 1\nM99 P3\nG1\nG1\nM30\n",
                 "N2 N1 G0\nN4 N2 GOTO 1\nN2 M99 P3\nN4 G1\nN2 G1\nN4 M30\n"},
        RuleCase{"FanucMarksOnlyBlocks",
                 {"--fanuc"},
                 "%\r\nO0001\r\n(T1)\r\nN50 G0 X0\r\n\r\n/N60 X1\r\nM30\r\n%\r\n",
                 "%\r\nO0001\r\n(T1)\r\nN1 G0 X0\r\n\r\n/N2 X1\r\nN3 M30\r\n%\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class NcnumFilesTest : public test::TempDirTest {};

TEST_F(NcnumFilesTest, ClassicModeWritesWhatThePassWrites) {
  const std::string program = "G0 X1\r\n\r\nN5 G1\nM30";
  WriteBytes("part.nc", program);
  const std::vector<std::pair<std::string, std::string>> numbers = {
      {"1", "1"},  {"100", "10"},  {"0", "1"},  {"-2", "1"},
      {"3", "-1"}, {"9.7", "0.5"}, {" 5", "2 "}};
  for (const auto& [start, increment] : numbers) {
    SCOPED_TRACE(start + " by " + increment);
    NumberFile("part.nc", start, increment);
    const ToolResult result = RunTool({"--start", start, "--increment", increment, "part.nc"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, ReadBytes(kWorkFileName));
  }
}

// Each folder of tests/data/ncnum is a case: input.nc, args (one per line),
// and either expected.nc or error.txt, a part of the message of a refusal,
// which must write nothing at all.
TEST_F(NcnumFilesTest, NumbersFixturePrograms) {
  int cases = 0;
  for (const fs::directory_entry& folder :
       fs::directory_iterator(fs::path(FNU_TEST_DATA) / "ncnum")) {
    const fs::path data = folder.path();
    SCOPED_TRACE(data.filename().string());
    std::vector<std::string> args;
    std::ifstream argsFile(data / "args");
    for (std::string arg; std::getline(argsFile, arg);) args.push_back(arg);
    args.push_back((data / "input.nc").string());
    const ToolResult result = RunTool(args);
    if (fs::exists(data / "error.txt")) {
      std::string message = ReadBytes(data / "error.txt");
      message.erase(message.find_last_not_of('\n') + 1);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_THAT(result.err, HasSubstr(message));
      EXPECT_EQ(result.out, "");
    } else {
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.out, ReadBytes(data / "expected.nc"));
    }
    ++cases;
  }
  EXPECT_GE(cases, 20);
}

// Every fixture's expected output is its input renumbered, whichever rules
// wrote it; and one changed word is found and named.
TEST_F(NcnumFilesTest, CheckAcceptsEveryFixtureAndNamesTheFirstDifference) {
  for (const fs::directory_entry& folder :
       fs::directory_iterator(fs::path(FNU_TEST_DATA) / "ncnum")) {
    const fs::path data = folder.path();
    if (!fs::exists(data / "expected.nc")) continue;
    std::vector<std::string> args = {"--check", (data / "input.nc").string(),
                                     (data / "expected.nc").string()};
    std::ifstream argsFile(data / "args");
    for (std::string arg; std::getline(argsFile, arg);) {
      if (arg == "--lathe" || arg == "--mill") args.push_back(arg);
    }
    const ToolResult result = RunTool(args);
    EXPECT_EQ(result.exitCode, 0) << data.filename() << ": " << result.err;
  }

  WriteBytes("part.nc", "N10 G0 X1\nN20 GOTO 10\nM30\n");
  WriteBytes("good.nc", "N1 G0 X1\r\nN2 GOTO 1\r\nN3 M30\r\n");
  WriteBytes("bad.nc", "N1 G0 X1\r\nN2 GOTO 1\r\nN3 M3\r\n");
  EXPECT_EQ(RunTool({"--check", "part.nc", "good.nc"}).exitCode, 0);
  const ToolResult bad = RunTool({"--check", "part.nc", "bad.nc"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err,
            "ncnum: \"bad.nc\" is not \"part.nc\" renumbered: line 3, M30: was \"M30\", is "
            "\"M3\"\n");
  EXPECT_THAT(RunTool({"--check", "part.nc", "missing.nc"}).err,
              HasSubstr("Cannot open \"missing.nc\" for reading"));
  EXPECT_EQ(RunTool({"--check", "part.nc", "good.nc", "other.nc"}).exitCode, 2);
  // A numbering piped straight in.
  EXPECT_EQ(RunTool({"--check", "part.nc", "-"}, ReadBytes("good.nc")).exitCode, 0);
  EXPECT_THAT(RunTool({"--check", "part.nc", "-"}, ReadBytes("bad.nc")).err,
              HasSubstr("\"standard input\" is not \"part.nc\" renumbered: line 3"));
}

TEST_F(NcnumFilesTest, ReportsUsageErrors) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--width", "0"}, "--width"},
      {{"--max", "-5"}, "--max"},
      {{"--wrap"}, "--wrap needs --max"},
      {{"--update-references"}, "--update-references needs --replace"},
      // Values that are not numbers, and starts the largest number rules out.
      {{"--start", "abc"}, "--start: \"abc\" is not a number"},
      {{"--start", "l0"}, "--start: \"l0\" is not a number"},
      {{"--increment", "x"}, "--increment: \"x\" is not a number"},
      {{"--start", "1e3"}, "--start: \"1e3\" is not a number"},
      {{"--fanuc", "--start", "100000"}, "--start 100000 is past the largest block number, 99999"},
      {{"--max", "99999", "--wrap", "--start", "100000"}, "past the largest block number, 99999"},
      {{"--max", "10", "--wrap", "--start", "20"},
       "--start 20 is past the largest block number, 10"},
      {{"--max", "10", "--wrap", "--start", "0"}, "--wrap needs a --start of 1 or more"},
      {{"--lines", "9-2"}, "--lines: the range 9-2 holds no line"},
      {{"--lines", "x"}, "--lines"},
      {{"--lathe", "--mill"}, "--lathe and --mill exclude each other"},
      {{"--remove", "--only-numbered"}, "exclude each other"},
      {{"--line-ends", "cr"}, "--line-ends"},
      {{"--in-place"}, "--in-place needs files, not standard input"},
      {{"--backup", "a.nc"}, "--backup requires --in-place"},
      {{"--in-place", "-o", "out.nc", "a.nc"}, "excludes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ToolResult result = RunTool(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_THAT(result.out, IsEmpty());
  }
  EXPECT_EQ(RunTool({"--version"}).out, "ncnum 0.1.0\n");
  const std::string help = RunTool({"--help"}).out;
  // Every rule of the table is an option, and --fanuc's help names its set.
  for (const RuleSwitch& rule : RuleSwitches()) {
    EXPECT_THAT(help, HasSubstr(std::string("--") + rule.name + " "));
  }
  EXPECT_THAT(help, HasSubstr("--skip-blank --skip-comments --skip-program-lines --replace "
                              "--after-slash --wrap --max 99999"));
  EXPECT_THAT(help, HasSubstr("Exit codes: 0"));
  // Values are named as the user types them, never in the parser's words.
  for (const char* leftover : {"TEXT", "INT", "Excludes:", "Needs:", "{"}) {
    EXPECT_THAT(help, Not(HasSubstr(leftover))) << leftover;
  }
  EXPECT_THAT(help, HasSubstr("--dialect auto|fanuc|"));
}

TEST_F(NcnumFilesTest, AFileThatFailsIsReportedAndTheOthersAreNumbered) {
  WriteBytes("a.nc", "A\n");
  WriteBytes("b.nc", "B\n");
  const ToolResult result = RunTool({"a.nc", "missing.nc", "b.nc"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "N1 A\r\nN1 B\r\n");
  EXPECT_EQ(result.err,
            "ncnum: Cannot open \"missing.nc\" for reading: No such file or directory\n");
}

TEST_F(NcnumFilesTest, ABrokenReferenceWritesNothing) {
  WriteBytes("part.nc", "N10 G0\nGOTO 20\n");
  const ToolResult result = RunTool({"--replace", "--update-references", "part.nc"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(
      result.err,
      "ncnum: Cannot number \"part.nc\": line 2 refers to block N20, which no line carries\n");

  WriteBytes("twice.nc", "N10 G0\nN10 G1\nGOTO 10\n");
  EXPECT_THAT(RunTool({"--replace", "--update-references", "twice.nc"}).err,
              HasSubstr("line 3 refers to block N10, which lines 1 and 2 both carry"));
}

TEST_F(NcnumFilesTest, MaxWithoutWrapNamesTheLine) {
  const ToolResult result = RunTool({"--max", "2", "--line-ends", "lf"}, "a\nb\nc\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("Cannot number \"standard input\": line 3 would take block "
                                    "number 3, past the largest, 2"));
  // Kept behind, the number a jump names is passed over, which here runs
  // past the largest.
  EXPECT_THAT(RunTool({"--max", "3"}, "N2 G0\nGOTO 2\nG1\n").err,
              HasSubstr("line 3 would take block number 4, past the largest, 3"));
}

TEST_F(NcnumFilesTest, InPlaceReplacesEachFileAndKeepsABackup) {
  WriteBytes("a.nc", "G0\n");
  WriteBytes("b.nc", "G1\n");
  fs::permissions("b.nc", fs::perms::owner_read | fs::perms::owner_write);
  const ToolResult result = RunTool({"--in-place", "--backup=.orig", "a.nc", "b.nc"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes("a.nc"), "N1 G0\r\n");
  EXPECT_EQ(ReadBytes("b.nc"), "N1 G1\r\n");
  EXPECT_EQ(ReadBytes("b.nc.orig"), "G1\n");
  EXPECT_EQ(fs::status("b.nc").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(NcnumFilesTest, OutputFileIsWrittenWholeOrNotAtAll) {
  WriteBytes("a.nc", "G0\n");
  WriteBytes("out.nc", "old\n");
  EXPECT_EQ(RunTool({"-o", "out.nc", "a.nc", "missing.nc"}).exitCode, 1);
  EXPECT_EQ(ReadBytes("out.nc"), "old\n");
  EXPECT_EQ(RunTool({"-o", "out.nc", "a.nc", "a.nc"}).exitCode, 0);
  EXPECT_EQ(ReadBytes("out.nc"), "N1 G0\r\nN1 G0\r\n");
  // Devices are written in place, with the system's reason when that fails.
  EXPECT_EQ(RunTool({"-o", "/dev/full", "a.nc"}).err,
            "ncnum: Cannot write \"/dev/full\": No space left on device\n");
}

TEST_F(NcnumFilesTest, InPlaceWriteFailureLeavesTheFileAsItWas) {
  const std::string program(3 << 20, 'X');
  WriteBytes("big.nc", program);
  EXPECT_EXIT(
      {
        test::LimitFileSize(1 << 20);
        std::exit(RunTool({"--in-place", "big.nc"}).exitCode);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadBytes("big.nc"), program);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace fnu
