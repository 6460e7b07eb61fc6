// The NC rules read a program twice: once to plan, once to write.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <string_view>

#include "files/line_file.h"
#include "numbering/cnc_numbering.h"
#include "numbering/nc_dialect.h"
#include "numbering/nc_line.h"
#include "support/temp_dir.h"

namespace fnu {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// A code of the table ("G2", "M98") that a motion-only block may hold.
bool MotionCode(std::string_view text) {
  if (text.size() < 2 || text[0] != 'G') return false;
  for (const char c : text.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return std::stoi(std::string(text.substr(1))) <= 3;
}

bool MotionLetter(char c) { return kMotionLetters.find(c) != std::string_view::npos; }

// The scan passes motion-only blocks by, which is right only while no row
// of the table looks at their words.
TEST(TwoReadsTest, NoDialectReadsMotionWords) {
  for (const DialectRow& row : Dialects()) {
    SCOPED_TRACE(row.name);
    for (const JumpForm& jump : row.jumps) {
      EXPECT_FALSE(MotionCode(jump.trigger)) << jump.trigger;
      const std::string_view trigger = jump.trigger, address = jump.address;
      if (trigger.empty() && !address.empty()) {
        EXPECT_FALSE(MotionLetter(address[0])) << address;
      }
    }
    for (const DialectEvidence& evidence : row.evidence) {
      EXPECT_FALSE(MotionCode(evidence.text)) << evidence.text;
      if (evidence.atLineStart) {
        EXPECT_FALSE(MotionLetter(evidence.text[0])) << evidence.text;
      }
    }
  }
  for (const MachineEvidence& evidence : MachineEvidenceTable()) {
    EXPECT_FALSE(evidence.letter == 'G' && evidence.first <= 3) << evidence.first;
  }
}

class TwoReadsFileTest : public test::TempDirTest {};

// A pipe cannot be read twice: it is spooled first and numbered as its file
// would be, on the path that follows jumps and on the one that has none.
TEST_F(TwoReadsFileTest, APipeIsNumberedAsItsFile) {
  const std::string programs[] = {
      "O1\r\nN10 G0 X1\r\nGOTO 30\r\nN20 G1 X2\r\nN30 M30\r\n",
      "%\nO2 (SUB)\nG1 X1 Y2\nG2 X3 Y4 I1 J0\nM30\n%\n",
  };
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    WriteBytes("part.nc", program);
    const auto number = [&](InputFile& input, const char* name) {
      OutputFile out(FileDescriptor(::creat(name, 0644)), name);
      NumberProgram(input, "part.nc", "100", "10", NumberingRules::Fanuc(), out);
      out.close();
      return ReadBytes(name);
    };
    InputFile file("part.nc");
    const std::string fromFile = number(file, "from-file.nc");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], program.data(), program.size()),
              static_cast<ssize_t>(program.size()));
    ::close(ends[1]);
    InputFile pipe(FileDescriptor{ends[0]}, "standard input");
    EXPECT_EQ(number(pipe, "from-pipe.nc"), fromFile);
    EXPECT_THAT(fromFile, ::testing::HasSubstr("N100 "));
  }
}

}  // namespace
}  // namespace fnu
