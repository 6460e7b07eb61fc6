// What a snapshot tells a later save: the same bytes, other bytes, or no file.
#include "files/snapshot.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "files/file_error.h"
#include "support/temp_dir.h"

namespace fnu {
namespace {

using test::WriteBytes;

class SnapshotTest : public test::TempDirTest {};

// The one change the identity cannot see: bytes written through a shared
// mapping leave size, times and inode as they were.
void WriteThroughMapping(const char* name, std::size_t at, char byte) {
  const int fd = ::open(name, O_RDWR);
  ASSERT_GE(fd, 0);
  struct stat before {};
  ASSERT_EQ(::fstat(fd, &before), 0);
  void* map = ::mmap(nullptr, static_cast<std::size_t>(before.st_size), PROT_READ | PROT_WRITE,
                     MAP_SHARED, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  static_cast<char*>(map)[at] = byte;
  ::munmap(map, static_cast<std::size_t>(before.st_size));
  // Put the times back, as a careful program (or a tool) may.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ::futimens(fd, times);
  ::close(fd);
}

TEST_F(SnapshotTest, TellsTheSameBytesFromOtherBytesAndFromNoFile) {
  struct Case {
    const char* what;
    void (*change)();
    DiskState expected;
  };
  const Case cases[] = {
      {"untouched", [] {}, DiskState::kUnchanged},
      {"touched", [] { ::utimensat(AT_FDCWD, "p.nc", nullptr, 0); }, DiskState::kUnchanged},
      {"replaced by a copy",
       [] {
         WriteBytes("q.nc", "G0 X1\r\nM30\r\n");
         std::rename("q.nc", "p.nc");
       },
       DiskState::kUnchanged},
      {"line appended", [] { WriteBytes("p.nc", "G0 X1\r\nM30\r\nM30 (new post)\r\n"); },
       DiskState::kChanged},
      {"same size, other bytes", [] { WriteBytes("p.nc", "G0 X2\r\nM30\r\n"); },
       DiskState::kChanged},
      {"written through a mapping", [] { WriteThroughMapping("p.nc", 4, '9'); },
       DiskState::kChanged},
      {"removed", [] { std::remove("p.nc"); }, DiskState::kGone},
  };
  for (const Case& c : cases) {
    WriteBytes("p.nc", "G0 X1\r\nM30\r\n");
    const FileSnapshot snapshot = TakeSnapshot("p.nc");
    c.change();
    EXPECT_EQ(CompareWithDisk("p.nc", snapshot), c.expected) << c.what;
  }
}

TEST_F(SnapshotTest, WhatAReaderReadWholeIsTheSnapshotOfTheFile) {
  // Larger than a block read, so that the hash is built from several pieces.
  std::string text;
  for (int i = 0; text.size() < 3 * kDefaultBlockSize; ++i)
    text += "G1 X" + std::to_string(i) + "\r\n";
  WriteBytes("big.nc", text);
  InputFile file("big.nc");
  ReadWholeFile(file);
  EXPECT_EQ(SnapshotOfRead(file), TakeSnapshot("big.nc"));
  EXPECT_EQ(ContentHash(text.data(), text.size()), TakeSnapshot("big.nc").contentHash);

  InputFile started("big.nc");
  char some[100];
  started.read(some, sizeof some);
  EXPECT_THROW(SnapshotOfRead(started), FileError);
}

}  // namespace
}  // namespace fnu
