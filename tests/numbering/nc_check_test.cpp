#include "numbering/nc_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/file_error.h"
#include "files/line_file.h"
#include "files/new_file.h"
#include "numbering/nc_check_reader.h"

namespace fnu {
namespace {

using ::testing::AllOf;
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

// Blocks found ahead to tell the check nothing are passed over: what it
// finds stays the same, whatever it was told in time.
TEST_P(DifferTest, FindsTheSameWithTheQuietLinesKnown) {
  const DifferCase& c = GetParam();
  const ByteSource original{[&](char* data, std::size_t size, std::uintmax_t at) {
                              const std::size_t from = std::min<std::size_t>(
                                  static_cast<std::size_t>(at), kOriginal.size());
                              return kOriginal.copy(data, size, from);
                            },
                            "part.nc"};
  const check::QuietLines quiet(original, Dialect::kAuto);
  for (int wait = 0; !quiet.finished() && wait < 5000; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(quiet.finished());
  ASSERT_TRUE(quiet.quiet(4));  // N30 G00 X10.
  check::TextLines a(kOriginal);
  const std::string numbered = Replaced(kNumbered, c.from, c.to);
  check::TextLines b(numbered);
  const std::optional<CheckDifference> found = check::CompareLines(a, b, {}, &quiet);
  ASSERT_TRUE(found) << c.name;
  EXPECT_EQ(found->line, c.line);
  EXPECT_THAT(found->message(), HasSubstr(c.message));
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
      // A target no block carries is left for the control's alarm; changed,
      // it is another program. A lathe's G74 Q is a peck depth in system A.
      {"MissingTargetChanged", "G0 X1\nGOTO 77\nM30\n", "N1 G0 X1\nN2 GOTO 78\nN3 M30\n",
       "GOTO 77: was block N77 on no line, is block N78 on no line"},
      {"PeckDepthChanged", "T0101\nG74 R1.\nG74 Z-20. Q3000 F0.1\nM30\n",
       "N1 T0101\nN2 G74 R1.\nN3 G74 Z-20. Q3001 F0.1\nN4 M30\n", "Q3000"},
  };
  for (const auto& c : cases) {
    const ChangeReport report = CompareNumbered(c.original, c.numbered);
    ASSERT_TRUE(report.difference) << c.name;
    EXPECT_THAT(report.difference->message(), HasSubstr(c.message)) << c.name;
  }
}

// One pair per dialect: the renumbering its control accepts, and a change
// that would move a jump or a word that names no block.
TEST(CheckTest, FollowsEachDialectsJumps) {
  const struct {
    const char* name;
    std::string original;
    std::string numbered;
    std::string difference;  // empty: accepted
    Dialect dialect = Dialect::kAuto;
  } cases[] = {
      {"SiemensGotofToABlockAndALabel", "N10 GOTOF N30\nN20 GOTOF END\nN30 X1\nEND:\nM30\n",
       "N1 GOTOF N3\nN2 GOTOF END\nN3 X1\nEND:\nM30\n", ""},
      {"SiemensGotobMovedElsewhere", "N10 X1\nN20 GOTOB N10\n", "N1 X1\nN2 GOTOB N2\n", "GOTOB 10"},
      {"OkumaIfAndContourByNumber", "N10 G85 N30 D1\nN20 IF [V1 EQ 1] N30\nN30 X1\nNLAP1 X2\n",
       "N1 G85 N3 D1\nN2 IF [V1 EQ 1] N3\nN3 X1\nNLAP1 X2\n", ""},
      {"IsgGotoWithDollar", "N10 $GOTO N30\nN20 X1\nN30 M30\n", "N5 $GOTO N7\nN6 X1\nN7 M30\n", ""},
      {"MitsubishiCallsABlockByH", "O1\nN10 M98 H30\nN30 M30\n", "O1\nN1 M98 H2\nN2 M30\n", "",
       Dialect::kMitsubishi},
      {"M98HUnderFanucNamesNoBlock", "O1\nN10 M98 H30\nN30 M30\n", "O1\nN1 M98 H2\nN2 M30\n",
       "(under Fanuc this names no block)", Dialect::kFanuc},
      {"HeidenhainLeadingNumbers", "0 BEGIN PGM P MM\n5 LBL 1\n9 CALL LBL 1\n10 END PGM P MM\n",
       "0 BEGIN PGM P MM\n1 LBL 1\n2 CALL LBL 1\n3 END PGM P MM\n", ""},
      {"HeidenhainLabelIsNoNumber", "0 BEGIN PGM P MM\n1 LBL 1\n2 CALL LBL 1\n",
       "0 BEGIN PGM P MM\n1 LBL 1\n2 CALL LBL 2\n", "line 3, 1: was \"1\", is \"2\""},
      {"LinuxCncDecimalNumberRemovedWhole", "N10 G0 X1\nN4567.789 S1200\nM2\n",
       "G0 X1\nS1200\nM2\n", ""},
      {"LinuxCncCycleQIsASubroutine", "o100 sub\nN10 G71 Q100 P1\nN100 X1\n",
       "o100 sub\nN1 G71 Q1 P1\nN2 X1\n", "names no block", Dialect::kLinuxCnc},
      {"G10DataKeepsItsNumbers", "N1 G10 L52\nN00100 P31515\nG11\nN5 M30\n",
       "N1 G10 L52\nN1 P31515\nG11\nN2 M30\n", "a parameter number"},
      {"ParameterEntryKeepsItsNumber", "N10 G0\nN00100P31515\n", "N1 G0\nN2P31515\n",
       "a parameter number"},
  };
  for (const auto& c : cases) {
    CheckOptions options;
    options.dialect = c.dialect;
    const ChangeReport report = CompareNumbered(c.original, c.numbered, options);
    if (c.difference.empty()) {
      EXPECT_FALSE(report.difference) << c.name << ": " << report.difference->message();
    } else {
      ASSERT_TRUE(report.difference) << c.name;
      EXPECT_THAT(report.difference->message(), HasSubstr(c.difference)) << c.name;
    }
  }
}

// A pipe cannot be read twice: it is copied aside first, and a file that
// cannot be opened is named with the system's reason.
TEST(CheckFilesTest, ReadsPipesAndNamesWhatCannotBeRead) {
  char folder[] = "/tmp/nc-check-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/original.nc";
  const std::string numbered = std::string(folder) + "/numbered.nc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::FILE* file = std::fopen(numbered.c_str(), "w");
  std::fputs(kNumbered.c_str(), file);
  std::fclose(file);
  std::thread writer([&] {
    std::FILE* pipe = std::fopen(fifo.c_str(), "w");
    std::fputs(kOriginal.c_str(), pipe);
    std::fclose(pipe);
  });
  const std::optional<CheckDifference> difference = CheckNumberedFiles(fifo, numbered);
  writer.join();
  EXPECT_FALSE(difference) << difference->message();
  EXPECT_THAT([&] { CheckNumberedFiles(numbered, std::string(folder) + "/missing.nc"); },
              ::testing::ThrowsMessage<FileError>(HasSubstr("missing.nc\" for reading: No such")));
  std::filesystem::remove_all(folder);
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

  // M99 P5 in a subprogram names block 5 of whichever program called it.
  const ChangeReport caller = CompareNumbered("O1\nN5 M98 P2\nN6 M30\nO2\nN9 M99 P5\n",
                                              "O1\nN5 M98 P2\nN1 M30\nO2\nN2 M99 P5\n");
  ASSERT_EQ(caller.lines.size(), 1U);
  EXPECT_EQ(caller.lines[0].line, 2U);
  EXPECT_EQ(caller.lines[0].kept[0].namedFrom, 5U);

  EXPECT_TRUE(CompareNumbered("G00\nM30\n", "N1 G00\nN2 M30\n").onlyBlockNumbers());
}

// The window compares its preview (CR LF between lines, none after the last)
// with the file on disk, read line by line; only a regular file is read, and
// a FIFO is refused at once instead of waited on.
TEST(ChangeReportTest, ComparesAPreviewInMemoryWithTheFileOnDisk) {
  char folder[] = "/tmp/nc-check-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string original = std::string(folder) + "/original.nc";
  std::FILE* file = std::fopen(original.c_str(), "w");
  std::fputs("N10 G00\r\nN20 GOTO 10\nN30 M30\r\n", file);
  std::fclose(file);
  const ChangeReport kept = CompareNumberedWithFile(original, "N10 G00\r\nN1 GOTO 10\r\nN2 M30");
  ASSERT_FALSE(kept.difference) << kept.difference->message();
  ASSERT_EQ(kept.lines.size(), 1U);
  EXPECT_EQ(kept.lines[0].line, 1U);
  ASSERT_EQ(kept.lines[0].kept.size(), 1U);
  EXPECT_EQ(kept.lines[0].kept[0].namedFrom, 2U);
  EXPECT_EQ(kept.lines[0].kept[0].end, 3U);
  EXPECT_TRUE(CompareNumberedWithFile(original, "N10 G00\r\nN20 GOTO 10\r\nN30 M30X").difference);

  const std::string fifo = std::string(folder) + "/pipe.nc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THAT([&] { CompareNumberedWithFile(fifo, "N1 G00"); },
              ::testing::ThrowsMessage<FileError>(HasSubstr("not a regular file")));
  EXPECT_THAT([&] { CompareNumberedWithFile(std::string(folder) + "/missing.nc", "N1 G00"); },
              ::testing::ThrowsMessage<FileError>(HasSubstr("missing.nc\" for reading: No such")));
  std::filesystem::remove_all(folder);
}

// A planner that puts a jump on the wrong block, by hand: the self-check
// refuses, names the line and says it is a bug, and nothing reaches the
// target.
TEST(SelfCheckTest, CatchesAWrongOutputBeforeAByteIsWritten) {
  const std::string original = "N10 G00\nN20 GOTO 10\nN30 M30\n";
  const FileDescriptor target = UnnamedTemporaryFile();
  {
    OutputFile out(FileDescriptor(::dup(target.get())), "target.nc");
    const auto wrong = [](OutputFile& numbered) {
      numbered.write("N1 G00\r\nN2 GOTO 2\r\nN3 M30\r\n");
    };
    EXPECT_THAT([&] { WriteChecked(original, "part.nc", NumberingRules::Fanuc(), out, wrong); },
                ::testing::ThrowsMessage<FileError>(AllOf(
                    HasSubstr("\"part.nc\""), HasSubstr("line 2, GOTO 10"), HasSubstr("bug"))));
    out.close();
  }
  EXPECT_EQ(::lseek(target.get(), 0, SEEK_END), 0);

  // Read by place, a streamed input's original is read in blocks, never
  // whole: twice by the comparison, once more by the head start that begins
  // before the run plans.
  std::atomic<int> reads = 0;
  const ByteSource source{[&](char* data, std::size_t size, std::uintmax_t at) -> std::size_t {
                            if (at >= original.size()) return 0;
                            if (at == 0) ++reads;
                            const std::size_t got = std::min<std::size_t>(
                                {size, 5, original.size() - static_cast<std::size_t>(at)});
                            original.copy(data, got, static_cast<std::size_t>(at));
                            return got;
                          },
                          "part.nc"};
  OutputFile out(FileDescriptor(::dup(target.get())), "target.nc");
  {
    const CheckHeadStart headStart(source, Dialect::kAuto);
    WriteChecked(
        source, "part.nc", NumberingRules::Fanuc(), out,
        [](OutputFile& numbered) { numbered.write("N1 G00\nN2 GOTO 1\nN3 M30\n"); }, &headStart);
  }
  out.close();
  EXPECT_EQ(::lseek(target.get(), 0, SEEK_END), 24);
  EXPECT_EQ(reads, 3);
}

// Lines split the same whatever falls on a block's edge: a line end split in
// two, lines longer than a block, a last line without an end; and again
// after going back to the start.
TEST(CheckFilesTest, LinesSplitTheSameAcrossBlocks) {
  std::string text;
  std::vector<std::string> expected;
  for (std::size_t i = 0; text.size() < (std::size_t{7} << 20); ++i) {
    const std::size_t length = i % 997 == 0 ? (i * 7919) % (std::size_t{3} << 20) : i % 61;
    expected.push_back(std::string(length, static_cast<char>('A' + i % 26)));
    text += expected.back() + (i % 3 == 0 ? "\r\n" : "\n");
  }
  expected.push_back("last");
  text += "last";
  const FileDescriptor file = UnnamedTemporaryFile();
  ASSERT_EQ(::pwrite(file.get(), text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  check::TextLines lines(file.get(), "part.nc");
  for (int round = 0; round < 2; ++round) {
    std::size_t count = 0;
    std::string_view line;
    while (lines.next(line)) {
      ASSERT_LT(count, expected.size());
      ASSERT_EQ(line, expected[count]) << "line " << count;
      ++count;
    }
    EXPECT_EQ(count, expected.size());
    lines.rewind();
  }
}

// The comparison reads the numbered text while it is written: a text that
// comes in pieces, with pauses, is read whole; a writing that fails midway
// reports its own failure, not the comparison's, and the target gets nothing.
TEST(SelfCheckTest, ComparesTheTextAsItIsWritten) {
  std::string original, numbered;
  for (int i = 1; i <= 20000; ++i) {
    original += "N" + std::to_string(i * 10) + " G1 X" + std::to_string(i) + "\n";
    numbered += "N" + std::to_string(i) + " G1 X" + std::to_string(i) + "\n";
  }
  const FileDescriptor target = UnnamedTemporaryFile();
  OutputFile out(FileDescriptor(::dup(target.get())), "target.nc");
  WriteChecked(original, "part.nc", NumberingRules::Fanuc(), out, [&](OutputFile& text) {
    for (std::size_t at = 0; at < numbered.size(); at += 100000) {
      text.write(std::string_view(numbered).substr(at, 100000));
      text.flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  out.flush();
  EXPECT_EQ(::lseek(target.get(), 0, SEEK_END), static_cast<off_t>(numbered.size()));

  const auto failing = [&](OutputFile& text) {
    text.write(std::string_view(numbered).substr(0, 150000));
    text.flush();
    throw FileError("Cannot read", "part.nc", "", "Input/output error");
  };
  EXPECT_THAT([&] { WriteChecked(original, "part.nc", NumberingRules::Fanuc(), out, failing); },
              ::testing::ThrowsMessage<FileError>(HasSubstr("Input/output error")));
  out.close();
  EXPECT_EQ(::lseek(target.get(), 0, SEEK_END), static_cast<off_t>(numbered.size()));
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

// What is no block number is no problem: a conversational program's block 0,
// G10 parameter numbers, a parameter entry.
TEST(ProblemTest, LeavesWhatIsNoBlockNumberAlone) {
  EXPECT_THAT(FindProblems("0 BEGIN PGM P MM\n1 L X+1\n2 END PGM P MM\n"), ::testing::IsEmpty());
  EXPECT_THAT(FindProblems("N1 G10 L52\nN0 P1\nN123456 P2\nG11\nN00000P0\nM30\n"),
              ::testing::IsEmpty());
  CheckOptions okuma;
  okuma.dialect = Dialect::kOkuma;
  EXPECT_EQ(FindProblems("N12345 G0\n", okuma).size(), 1U);
  EXPECT_THAT(FindProblems("N12345 G0\n"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace fnu
