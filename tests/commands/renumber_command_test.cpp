#include "commands/renumber_command.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "files/file_error.h"
#include "files/progress.h"
#include "numbering/numbering_pass.h"
#include "support/temp_dir.h"

namespace fnu {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;
using ::testing::ThrowsMessage;

// Answers the question and remembers what was on screen each time it was asked.
struct ScriptedAnswer {
  explicit ScriptedAnswer(Answer given) : answer(given) {}

  Answer answer;
  std::vector<FieldTexts> shown;

  AskQuestion asker() {
    return [this](const Question& question, const FieldTexts& fields) {
      EXPECT_EQ(question.title, "File Numeration");
      EXPECT_EQ(question.prompt, "Save these changes?");
      shown.push_back(fields);
      return answer;
    };
  }
};

class RenumberFileTest : public test::TempDirTest {};

TEST_F(RenumberFileTest, YesReplacesTheFileWithExactlyTheWorkFile) {
  WriteBytes("part.nc", "G0 X1\r\nG1 X2\r\nM30\r\n");
  FieldTexts fields{"instructions", "part.nc", "1", "1"};
  ScriptedAnswer yes{Answer::kYes};
  RenumberFile(fields, yes.asker());

  ASSERT_EQ(yes.shown.size(), 1u);
  const std::string preview = "N1 G0 X1\r\nN2 G1 X2\r\nN3 M30";
  EXPECT_EQ(yes.shown[0].Text1, preview);
  EXPECT_EQ(fields, (FieldTexts{preview, "part.nc", "1", "1"}));
  EXPECT_EQ(ReadBytes("part.nc"), ReadBytes(kWorkFileName));

  // A second run numbers the numbered file again, new numbers in front.
  RenumberFile(fields, yes.asker());
  EXPECT_EQ(ReadBytes("part.nc"), "N1 N1 G0 X1\r\nN2 N2 G1 X2\r\nN3 N3 M30\r\n");
}

// The editor makes room for the preview from this guess before the pass: a
// guess below the preview costs a copy of the whole buffer, one far above
// it memory that is faulted in for nothing.
TEST_F(RenumberFileTest, ThePreviewSizeGuessIsAtOrSlightlyAboveThePreview) {
  const auto Repeat = [](const std::string& line, int times) {
    std::string lines;
    for (int i = 0; i < times; ++i) lines += line;
    return lines;
  };
  struct Case {
    const char* name;
    std::string line;
    int lines;
    const char* start;
    const char* increment;
    std::string head = {};  // lines of another length before them
  };
  const Case cases[] = {{"crlf", "G1 X1.5 Y2.25 Z-0.5\r\n", 40000, "1", "1"},
                        {"lf", "G1 X1.5 Y2.25 Z-0.5\n", 40000, "", ""},
                        {"short lines", "X1\r\n", 200000, "10", "10"},
                        {"one line", "G1 X1", 1, "1", "1"},
                        {"short head, long body", "G1 X12.345 Y-6.789 Z0.125 F1200.\r\n", 60000,
                         "1", "1", Repeat("X1\r\n", 30000)},
                        {"small file, read whole", "G1 X1\n", 999, "990", "5"}};
  for (const Case& c : cases) {
    const std::string program = c.head + Repeat(c.line, c.lines);
    WriteBytes("guess.nc", program);
    FieldTexts fields{"", "guess.nc", c.start, c.increment};
    ScriptedAnswer no{Answer::kNo};
    RenumberFile(fields, no.asker());
    const std::size_t preview = no.shown.at(0).Text1.size();
    const std::uintmax_t guess = GuessPreviewSize("guess.nc", c.start, c.increment);
    EXPECT_GE(guess, preview) << c.name;
    EXPECT_LE(guess, preview + preview / 25 + 64) << c.name;
  }
  EXPECT_EQ(GuessPreviewSize("missing.nc", "1", "1"), 0u);
}

TEST_F(RenumberFileTest, NoShowsTheSourceAgainAndLeavesItAlone) {
  const std::string source = "G0 X1\nM30\n";
  WriteBytes("part.nc", source);
  FieldTexts fields{"instructions", "part.nc", "10", "10"};
  ScriptedAnswer no{Answer::kNo};
  RenumberFile(fields, no.asker());

  EXPECT_EQ(no.shown.at(0).Text1, "N10 G0 X1\r\nN20 M30");
  EXPECT_EQ(fields, (FieldTexts{"G0 X1\r\nM30", "part.nc", "10", "10"}));
  EXPECT_EQ(ReadBytes("part.nc"), source);
  EXPECT_EQ(ReadBytes(kWorkFileName), "N10 G0 X1\r\nN20 M30\r\n");
}

TEST_F(RenumberFileTest, AStopAtAnyReportTouchesNoFileAndNoField) {
  // Enough lines for several reports from the pass, the preview, the save
  // and the source shown again.
  std::string source;
  for (int line = 0; line < 50000; ++line) source += "G1 X" + std::to_string(line) + "\n";
  // The plain numbering reports per line, the NC rules per block read.
  NumberingRules nc;
  nc.skipBlank = true;
  for (const auto& [answer, rules] :
       {std::pair{Answer::kYes, NumberingRules{}}, std::pair{Answer::kNo, NumberingRules{}},
        std::pair{Answer::kYes, nc}, std::pair{Answer::kNo, nc}}) {
    WriteBytes("part.nc", source);
    WriteBytes(kWorkFileName, "previous work\r\n");
    const FieldTexts before{"unsaved", "part.nc", "", "5"};
    bool completed = false;
    for (int stopAt = 0; !completed; ++stopAt) {
      SCOPED_TRACE(::testing::Message() << (answer == Answer::kYes ? "Yes " : "No ")
                                        << (rules.classic() ? "plain " : "NC rules ") << stopAt);
      FieldTexts fields = before;
      int reports = 0;
      // Before the first report of a total that is not the source's, read
      // once or more (the NC rules read it more than once).
      int passReports = 0;
      const Progress progress = [&](std::uintmax_t, std::uintmax_t total) {
        if (passReports == reports && total > 0 && total % source.size() == 0) ++passReports;
        return reports++ < stopAt;
      };
      ScriptedAnswer scripted{answer};
      try {
        RenumberFile(fields, scripted.asker(), rules, progress);
        completed = true;
        // The pass itself can be stopped: before its first read, after it and
        // once done.
        EXPECT_GE(passReports, 3);
      } catch (const Cancelled&) {
        EXPECT_EQ(fields, before);
        EXPECT_EQ(ReadBytes("part.nc"), source);
        EXPECT_EQ(ReadBytes(kWorkFileName), "previous work\r\n");
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
      }
    }
    EXPECT_EQ(ReadBytes(kWorkFileName).substr(0, 9), "N1 G1 X0\r");
    if (answer == Answer::kYes) {
      EXPECT_EQ(ReadBytes("part.nc"), ReadBytes(kWorkFileName));
    }
  }
}

TEST_F(RenumberFileTest, AnEmptyFileStaysEmpty) {
  for (Answer answer : {Answer::kYes, Answer::kNo}) {
    WriteBytes("empty.nc", "");
    FieldTexts fields{"text", "empty.nc", "1", "1"};
    ScriptedAnswer scripted{answer};
    RenumberFile(fields, scripted.asker());
    EXPECT_EQ(scripted.shown.at(0).Text1, "");
    EXPECT_EQ(fields.Text1, "");
    EXPECT_EQ(ReadBytes("empty.nc"), "");
  }
}

TEST_F(RenumberFileTest, OneUnnumberedEmptyLineIsKept) {
  WriteBytes("part.nc", "\r\n");
  FieldTexts fields{"", "part.nc", "0", "1"};
  ScriptedAnswer yes{Answer::kYes};
  RenumberFile(fields, yes.asker());
  EXPECT_EQ(ReadBytes("part.nc"), "\r\n");
}

TEST_F(RenumberFileTest, OnlyEmptyNumberFieldsBecomeOne) {
  WriteBytes("part.nc", "a\nb\n");
  FieldTexts fields{"", "part.nc", "", ""};
  ScriptedAnswer no{Answer::kNo};
  RenumberFile(fields, no.asker());
  EXPECT_EQ(no.shown.at(0).Text1, "N1 a\r\nN2 b");
  EXPECT_EQ(fields.Text3, "1");
  EXPECT_EQ(fields.Text4, "1");

  fields.Text3 = "  ";
  RenumberFile(fields, no.asker());
  EXPECT_EQ(no.shown.at(1).Text1, "a\r\nN1 b");
  EXPECT_EQ(fields.Text3, "  ");
}

TEST_F(RenumberFileTest, AFailureBeforeTheQuestionChangesNoField) {
  WriteBytes("part.nc", "a\n");
  const struct {
    FieldTexts fields;
    std::string message;
  } cases[] = {
      {{"unsaved", "no-such.nc", "", ""},
       "Cannot open \"no-such.nc\" for reading: No such file or directory"},
      {{"unsaved", "part.nc", std::string(400, '9'), ""},
       "Cannot number \"part.nc\": the starting number is too large"},
  };
  for (const auto& c : cases) {
    FieldTexts fields = c.fields;
    ScriptedAnswer yes{Answer::kYes};
    EXPECT_THAT([&] { RenumberFile(fields, yes.asker()); }, ThrowsMessage<FileError>(c.message));
    EXPECT_EQ(fields, c.fields);
    EXPECT_TRUE(yes.shown.empty());
  }
  EXPECT_FALSE(fs::exists(kWorkFileName));
}

// The Rules menu's "Up to N99999, then wrap" with a start of 0: wrapping
// would come back to 0, which no block may take.
TEST_F(RenumberFileTest, WrappingFromZeroIsRefusedBeforeTheQuestion) {
  WriteBytes("part.nc", "a\n");
  const FieldTexts before{"unsaved", "part.nc", "0", "1"};
  FieldTexts fields = before;
  NumberingRules rules;
  rules.max = kFanucLargest;
  rules.wrap = true;
  ScriptedAnswer yes{Answer::kYes};
  EXPECT_THAT([&] { RenumberFile(fields, yes.asker(), rules); },
              ThrowsMessage<FileError>(
                  ::testing::HasSubstr("wrapping needs a starting number of 1 or more")));
  EXPECT_EQ(fields, before);
  EXPECT_TRUE(yes.shown.empty());
  EXPECT_EQ(ReadBytes("part.nc"), "a\n");
}

TEST_F(RenumberFileTest, AFailureAfterTheQuestionRestoresTheFields) {
  const struct {
    Answer answer;
    std::string message;
  } cases[] = {
      {Answer::kYes, "Cannot open \"part.nc\" for writing: Is a directory"},
      {Answer::kNo, "Cannot read \"part.nc\": Is a directory"},
  };
  for (const auto& c : cases) {
    fs::remove_all("part.nc");
    WriteBytes("part.nc", "a\n");
    const FieldTexts before{"unsaved", "part.nc", "", "5"};
    FieldTexts fields = before;
    // The file turns into a folder while the question is open.
    const AskQuestion ask = [&](const Question&, const FieldTexts&) {
      fs::remove("part.nc");
      fs::create_directory("part.nc");
      return c.answer;
    };
    EXPECT_THAT([&] { RenumberFile(fields, ask); }, ThrowsMessage<FileError>(c.message));
    EXPECT_EQ(fields, before);
  }
}

TEST_F(RenumberFileTest, AWriteFailureLeavesTheSourceAndThePreviousWorkFile) {
  std::string source;
  for (int i = 0; i < 100000; ++i) source += "G1 X" + std::to_string(i) + "\r\n";
  WriteBytes("part.nc", source);
  NumberFile("part.nc", "1", "1");
  const std::string numbered = ReadBytes(kWorkFileName);
  fs::remove(kWorkFileName);

  // The disk fills up while the file is replaced...
  EXPECT_EXIT(test::ReportFailureAndExit([] {
                FieldTexts fields{"", "part.nc", "", ""};
                RenumberFile(fields, [](const Question&, const FieldTexts&) {
                  test::LimitFileSize(64 * 1024);
                  return Answer::kYes;
                });
              }),
              ::testing::ExitedWithCode(test::kFailedExitCode),
              "Cannot write \"part.nc\": File too large");
  EXPECT_EQ(ReadBytes("part.nc"), source);
  EXPECT_EQ(ReadBytes(kWorkFileName), numbered);

  // ... or while the work file is written: it is replaced only when whole.
  WriteBytes(kWorkFileName, "previous\r\n");
  EXPECT_EXIT(test::ReportFailureAndExit([] {
                test::LimitFileSize(1536 * 1024);
                NumberFile("part.nc", "1", "1", {}, 4096);
              }),
              ::testing::ExitedWithCode(test::kFailedExitCode),
              "Cannot write \"Text.txt\": File too large");
  EXPECT_EQ(ReadBytes(kWorkFileName), "previous\r\n");
  EXPECT_EQ(ReadBytes("part.nc"), source);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

TEST_F(RenumberFileTest, YesWritesNothingOverAFileChangedSinceItWasNumbered) {
  // What another program does to the source while the question is open.
  const struct {
    const char* name;
    void (*change)();
    std::string after;
  } cases[] = {
      {"appends a line", [] { WriteBytes("part.nc", "G0\r\nM30\r\n"); }, "G0\r\nM30\r\n"},
      {"rewrites it, same size",
       [] {
         WriteBytes("part.nc", "G1\r\n");
         const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
         ::utimensat(AT_FDCWD, "part.nc", later, 0);
       },
       "G1\r\n"},
      {"replaces it with another file",
       [] {
         WriteBytes("new.nc", "G0\r\n");
         fs::rename("new.nc", "part.nc");
       },
       "G0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("part.nc", "G0\r\n");
    FieldTexts fields{"", "part.nc", "1", "1"};
    EXPECT_THAT(
        [&] {
          RenumberFile(fields, [&](const Question&, const FieldTexts&) {
            c.change();
            return Answer::kYes;
          });
        },
        ThrowsMessage<FileError>(
            "Cannot replace \"part.nc\": it changed on disk since it was numbered"));
    EXPECT_EQ(ReadBytes("part.nc"), c.after);
  }
  // Gone altogether: not written anew either.
  WriteBytes("part.nc", "G0\r\n");
  FieldTexts fields{"", "part.nc", "1", "1"};
  EXPECT_THROW(RenumberFile(fields,
                            [](const Question&, const FieldTexts&) {
                              fs::remove("part.nc");
                              return Answer::kYes;
                            }),
               FileError);
  EXPECT_FALSE(fs::exists("part.nc"));
}

TEST_F(RenumberFileTest, TheWorkFileItselfCanBeNumberedAndSaved) {
  WriteBytes(kWorkFileName, "G0\r\n");
  FieldTexts fields{"", kWorkFileName, "1", "1"};
  RenumberFile(fields, [](const Question&, const FieldTexts&) { return Answer::kYes; });
  EXPECT_EQ(ReadBytes(kWorkFileName), "N1 G0\r\n");
}

TEST_F(RenumberFileTest, ASecondWindowsPassesNeverReachThisOnesPreviewOrSave) {
  std::string a, b;
  for (int i = 0; i < 20000; ++i) {
    a += "A" + std::to_string(i) + "\r\n";
    b += "B" + std::to_string(i) + "\r\n";
  }
  WriteBytes("a.nc", a);
  WriteBytes("b.nc", b);
  NumberFile("a.nc", "1", "1");
  const std::string numberedA = ReadBytes(kWorkFileName);
  const std::string previewA = numberedA.substr(0, numberedA.size() - 2);

  // Another window in the same folder numbers b.nc over and over meanwhile.
  std::fflush(nullptr);
  const pid_t other = fork();
  ASSERT_NE(other, -1);
  if (other == 0) {
    try {
      for (;;) NumberFile("b.nc", "1", "1");
    } catch (...) {
      _exit(1);
    }
  }
  for (int run = 0; run < 10; ++run) {
    FieldTexts fields{"", "a.nc", "1", "1"};
    RenumberFile(fields, [&](const Question&, const FieldTexts& shown) {
      EXPECT_EQ(shown.Text1.size(), previewA.size());
      EXPECT_TRUE(shown.Text1 == previewA);
      return Answer::kNo;
    });
  }
  FieldTexts fields{"", "a.nc", "1", "1"};
  RenumberFile(fields, [](const Question&, const FieldTexts&) { return Answer::kYes; });
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  EXPECT_TRUE(ReadBytes("a.nc") == numberedA);
  EXPECT_EQ(ReadBytes("b.nc"), b);
}

TEST_F(RenumberFileTest, TheWorkFileIsReplacedNeverWrittenThrough) {
  // Whatever carries the work file's name is replaced by a file of its own;
  // nothing it pointed to changes, and a pipe does not make the pass wait.
  WriteBytes("victim.txt", "victim\n");
  const struct {
    const char* name;
    void (*make)();
  } cases[] = {
      {"a link to another file", [] { fs::create_symlink("victim.txt", kWorkFileName); }},
      {"a link to the source", [] { fs::create_symlink("p.nc", kWorkFileName); }},
      {"a pipe", [] { ASSERT_EQ(mkfifo(kWorkFileName, 0600), 0); }},
      {"a link to a device", [] { fs::create_symlink("/dev/null", kWorkFileName); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(kWorkFileName);
    WriteBytes("p.nc", "G0\r\n");
    c.make();
    FieldTexts fields{"", "p.nc", "1", "1"};
    RenumberFile(fields, [](const Question&, const FieldTexts&) { return Answer::kNo; });
    EXPECT_EQ(ReadBytes("p.nc"), "G0\r\n");
    EXPECT_EQ(ReadBytes("victim.txt"), "victim\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kWorkFileName)));
    EXPECT_EQ(ReadBytes(kWorkFileName), "N1 G0\r\n");
  }
  // A source that cannot be read leaves the previous work file as it was.
  fs::create_directory("folder.nc");
  FieldTexts fields{"", "folder.nc", "1", "1"};
  EXPECT_THROW(RenumberFile(fields, [](const Question&, const FieldTexts&) { return Answer::kNo; }),
               FileError);
  EXPECT_EQ(ReadBytes(kWorkFileName), "N1 G0\r\n");
  EXPECT_EQ(test::Entries().size(), 4u);  // Text.txt, folder.nc, p.nc, victim.txt
}

}  // namespace
}  // namespace fnu
