// What a pass reading through an InputFile is told, and how it is stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/line_file.h"
#include "support/temp_dir.h"

namespace fnu {
namespace {

using test::WriteBytes;

class InputProgressTest : public test::TempDirTest {};

using Reports = std::vector<std::pair<std::uintmax_t, std::uintmax_t>>;

// Reads `file` to its end in blocks of `block` bytes.
void ReadToEnd(InputFile& file, std::size_t block) {
  std::string data(block, '\0');
  while (file.read(data.data(), data.size()) > 0) {
  }
}

TEST_F(InputProgressTest, EveryBlockIsReportedAndASecondReadCountsAsMuch) {
  WriteBytes("p.nc", std::string(1000, 'x'));
  // A second descriptor of the same open file, to go back as a pass does.
  const int fd = ::open("p.nc", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const FileDescriptor same(fd);
  InputFile file(FileDescriptor(::dup(fd)), "p.nc");
  Reports reports;
  file.reportTo([&](std::uintmax_t done, std::uintmax_t total) {
    reports.emplace_back(done, total);
    return true;
  });
  ReadToEnd(file, 400);
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  ReadToEnd(file, 400);
  const Reports expected = {{0, 1000},    {400, 1000},  {800, 1000},  {1000, 1000},
                            {1000, 2000}, {1400, 2000}, {1800, 2000}, {2000, 2000}};
  EXPECT_EQ(reports, expected);
}

TEST_F(InputProgressTest, AStopThrowsBeforeTheNextBlockIsRead) {
  WriteBytes("p.nc", std::string(1000, 'x'));
  InputFile file("p.nc");
  int reports = 0;
  file.reportTo([&](std::uintmax_t, std::uintmax_t) { return ++reports < 3; });
  std::string data(400, '\0');
  EXPECT_EQ(file.read(data.data(), data.size()), 400u);
  EXPECT_EQ(file.read(data.data(), data.size()), 400u);
  EXPECT_THROW(file.read(data.data(), data.size()), Cancelled);
  EXPECT_EQ(file.bytesRead(), 800u);
}

}  // namespace
}  // namespace fnu
