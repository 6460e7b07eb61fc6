#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "commands/file_commands.h"
#include "commands/renumber_command.h"
#include "editor/editor_text.h"
#include "files/file_error.h"
#include "files/line_file.h"
#include "files/replace.h"
#include "numbering/numbering_pass.h"
#include "support/temp_dir.h"

namespace fnu {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

class RobustnessTest : public test::TempDirTest {};

const AskQuestion kYes = [](const Question&, const FieldTexts&) { return Answer::kYes; };

TEST_F(RobustnessTest, NamesThatAreNotRegularFilesAreRefusedAtOnce) {
  ASSERT_EQ(mkfifo("pipe.nc", 0600), 0);
  for (const std::string name : {"pipe.nc", "/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(name);
    const FieldTexts before{"unsaved", name, "1", "1"};
    FieldTexts fields = before;
    const std::string refused =
        "Cannot open \"" + name + "\" for reading: it is not a regular file";
    EXPECT_THAT([&] { LoadFile(fields); }, ThrowsMessage<FileError>(refused));
    EXPECT_THAT([&] { RenumberFile(fields, kYes); }, ThrowsMessage<FileError>(refused));
    EXPECT_THAT([&] { SaveFile(fields); },
                ThrowsMessage<FileError>(HasSubstr("for writing: it is not a regular file")));
    EXPECT_EQ(fields, before);
  }
}

TEST_F(RobustnessTest, OddNamesGetTheSystemsReason) {
  fs::create_directory("folder.nc");
  WriteBytes("-part.nc", "G0\r\n");
  const struct {
    std::string name;
    std::string loadMessage;
  } cases[] = {
      {"folder.nc", "Cannot read \"folder.nc\": Is a directory"},
      {"   ", "Cannot open \"   \" for reading: No such file or directory"},
      {std::string(300, 'x'), "File name too long"},
      {"missing/" + std::string(5000, 'y'), "File name too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    FieldTexts fields{"unsaved", c.name, "1", "1"};
    EXPECT_THAT([&] { LoadFile(fields); }, ThrowsMessage<FileError>(HasSubstr(c.loadMessage)));
    EXPECT_THROW(SaveFile(fields), FileError);
    EXPECT_EQ(fields.Text1, "unsaved");
  }
  // A name that starts with "-" is a name like any other.
  FieldTexts dash{"", "-part.nc", "1", "1"};
  LoadFile(dash);
  EXPECT_EQ(dash.Text1, "G0");
}

TEST_F(RobustnessTest, AFolderNamedLikeTheWorkFileStopsThePass) {
  fs::create_directory(kWorkFileName);
  WriteBytes("part.nc", "G0\r\n");
  FieldTexts fields{"unsaved", "part.nc", "1", "1"};
  EXPECT_THAT([&] { RenumberFile(fields, kYes); },
              ThrowsMessage<FileError>("Cannot open \"Text.txt\" for writing: Is a directory"));
  EXPECT_EQ(fields.Text1, "unsaved");
  EXPECT_EQ(ReadBytes("part.nc"), "G0\r\n");
}

TEST_F(RobustnessTest, AFileTheUserMayNotWriteIsNotReplaced) {
  WriteBytes("locked.nc", "G0\r\n");
  fs::permissions("locked.nc",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EXIT(test::ReportFailureAndExit([] {
                test::DropPrivileges();
                SaveFile(FieldTexts{"changed", "locked.nc", "", ""});
              }),
              ::testing::ExitedWithCode(test::kFailedExitCode),
              "Cannot open \"locked.nc\" for writing: Permission denied");
  // Nor by root, whom the system would let write it: read-only is on purpose.
  EXPECT_THAT(
      [] {
        SaveFile(FieldTexts{"changed", "locked.nc", "", ""});
      },
      ThrowsMessage<FileError>("Cannot open \"locked.nc\" for writing: Permission denied"));
  EXPECT_EQ(ReadBytes("locked.nc"), "G0\r\n");
}

TEST_F(RobustnessTest, ALineLongerThanEveryBufferIsNumberedWhole) {
  // 16-byte blocks: the line is 6000 blocks long, as a 100 MB line is to the
  // default block.
  const std::string line(96000, 'X');
  WriteBytes("long.nc", "G0\r\n" + line + "\r\nM30");
  NumberFile("long.nc", "10", "10", {}, 16);
  EXPECT_EQ(ReadBytes(kWorkFileName), "N10 G0\r\nN20 " + line + "\r\nN30 M30\r\n");
}

TEST_F(RobustnessTest, LinesSplitTheSameAtEveryBlockSize) {
  // Line ends split across two reads, a CR alone at a block's end, empty
  // lines, a last line without an end.
  const std::string file = "a\r\nbc\r\n\r\n\rd\r\r\n\nlonger line\re\r\nlast\r";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", "\r\n"},     {"bc", "\r\n"}, {"", "\r\n"},
      {"\rd\r", "\r\n"}, {"", "\n"},     {"longer line\re", "\r\n"},
      {"last\r", ""}};
  WriteBytes("part.nc", file);
  for (const auto ahead : {LineReader::ReadAhead::kNo, LineReader::ReadAhead::kYes}) {
    for (std::size_t block = 1; block <= file.size() + 1; ++block) {
      SCOPED_TRACE(block);
      InputFile input("part.nc");
      LineReader lines(input, block, ahead);
      std::vector<std::pair<std::string, std::string>> got;
      std::string_view line;
      while (lines.next(line)) got.emplace_back(line, lines.lineEnd());
      EXPECT_EQ(got, expected);
    }
  }
  // The same bytes through output buffers of every size give back the file.
  for (std::size_t buffer = 1; buffer <= 9; ++buffer) {
    SCOPED_TRACE(buffer);
    ReplaceFileWith(
        "copy.nc",
        [&](OutputFile& out) {
          for (const auto& [text, end] : expected) {
            out.write(text);
            if (char* room = out.room(end.size())) {
              end.copy(room, end.size());
              out.commit(end.size());
            } else {
              out.write(end);
            }
          }
        },
        ReplaceRules{.bufferSize = buffer});
    EXPECT_EQ(ReadBytes("copy.nc"), file);
  }
}

TEST_F(RobustnessTest, AFileThatChangesSizeIsReadAsItIsWhenEachBlockIsRead) {
  const std::string program(3 << 20, '\n');
  WriteBytes("part.nc", program);
  InputFile grows("part.nc");
  LineReader growing(grows);
  std::string_view line;
  ASSERT_TRUE(growing.next(line));
  { std::ofstream(std::string("part.nc"), std::ios::app) << "M30"; }
  std::size_t lines = 1;
  std::string_view last;
  while (growing.next(line)) ++lines, last = line;
  EXPECT_EQ(lines, program.size() + 1);
  EXPECT_EQ(last, "M30");

  InputFile shrinks("part.nc");
  LineReader shrinking(shrinks);
  ASSERT_TRUE(shrinking.next(line));
  fs::resize_file("part.nc", 10);
  lines = 1;
  while (shrinking.next(line)) ++lines;
  EXPECT_LE(lines, program.size());  // whatever the first block held, then the end
}

// A second read of a changed file would not fit the first: refused. A pipe
// is spooled to a file that can be read twice and leaves no name behind.
TEST_F(RobustnessTest, ASecondReadGetsTheSameTextOrRefuses) {
  WriteBytes("part.nc", "N1 G0\nN2 G1\n");
  InputFile same("part.nc");
  const std::string first = ReadWholeFile(same);
  same.rewind();
  EXPECT_EQ(ReadWholeFile(same), first);
  std::ofstream(std::string("part.nc"), std::ios::app) << "M30";
  EXPECT_THAT([&] { same.rewind(); },
              ThrowsMessage<FileError>(HasSubstr("changed while it was being read")));

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "G0\nG1\n", 6), 6);
  ::close(ends[1]);
  InputFile pipe(FileDescriptor{ends[0]}, "standard input");
  EXPECT_FALSE(pipe.seekable());
  ::setenv("TMPDIR", dir().c_str(), 1);
  InputFile spooled(SpoolToUnnamedFile(pipe), "standard input");
  ::unsetenv("TMPDIR");
  ASSERT_TRUE(spooled.seekable());
  EXPECT_EQ(ReadWholeFile(spooled), "G0\nG1\n");
  spooled.rewind();
  EXPECT_EQ(ReadWholeFile(spooled), "G0\nG1\n");
  EXPECT_EQ(test::Entries(), std::vector<std::string>{"part.nc"});
}

// A reader on another thread reads by place, from where the file's reading
// began, and moves neither the reading nor its hash; a pipe cannot be read so.
TEST_F(RobustnessTest, AReadByPlaceLeavesTheReadingAlone) {
  WriteBytes("part.nc", "%\nN1 G0\nN2 G1\n");
  FileDescriptor fd(::open("part.nc", O_RDONLY));
  ASSERT_EQ(::lseek(fd.get(), 2, SEEK_SET), 2);
  InputFile input(std::move(fd), "part.nc");
  char first[3];
  ASSERT_EQ(input.read(first, 3), 3U);
  const std::uint64_t hash = input.contentHash();
  char data[16];
  ASSERT_EQ(input.readAt(data, sizeof data, 3), 9U);
  EXPECT_EQ(std::string_view(data, 9), "G0\nN2 G1\n");
  EXPECT_EQ(input.contentHash(), hash);
  EXPECT_EQ(ReadWholeFile(input), "G0\nN2 G1\n");

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  InputFile pipe(FileDescriptor{ends[0]}, "standard input");
  EXPECT_THAT([&] { pipe.readAt(data, 1, 0); },
              ThrowsMessage<FileError>(HasSubstr("not a regular file")));
}

}  // namespace
}  // namespace fnu
