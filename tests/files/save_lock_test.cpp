// Two saves of one file at the same time, in two threads of this process or
// in two processes: they run one after the other, or the second fails having
// written nothing; the file is never a mix of both.
#include "files/save_lock.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "editor/editor_text.h"
#include "files/file_error.h"
#include "files/replace.h"
#include "support/run_ncnum.h"
#include "support/temp_dir.h"

namespace fnu {
namespace {

namespace fs = std::filesystem;
using test::Entries;
using test::ReadBytes;
using test::RunTool;
using test::WriteBytes;
using ::testing::AnyOf;
using ::testing::HasSubstr;

constexpr const char* kBeingSavedText = "is being saved by another program";

// Another program's save of `name`: a write lock on all of it, held on an
// open file description of its own until this object goes.
class OtherSave {
 public:
  explicit OtherSave(const char* name) : fd_(::open(name, O_RDWR | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &lock), 0);
  }
  ~OtherSave() { end(); }
  void end() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

FileIdentity IdentityOfFile(const char* name) {
  struct stat status {};
  EXPECT_EQ(::stat(name, &status), 0);
  return IdentityOf(status);
}

// A save's outcome: "" when it succeeded, else what it told.
using Save = std::function<std::string()>;

std::string Catching(const std::function<void()>& save) {
  try {
    save();
    return "";
  } catch (const FileError& failure) {
    return failure.what();
  }
}

std::string Tool(const std::vector<std::string>& args) {
  const test::ToolResult result = RunTool(args);
  return result.exitCode == 0 ? "" : result.err;
}

class SaveLockTest : public test::TempDirTest {};

// Every save of this process gives up at once on a file another save holds,
// for a test that needs the refusal, not the wait.
class ImpatientSaves {
 public:
  ImpatientSaves() : kept_(SaveLockWait()) { SetSaveLockWait(std::chrono::milliseconds(0)); }
  ~ImpatientSaves() { SetSaveLockWait(kept_); }

 private:
  std::chrono::milliseconds kept_;
};

TEST_F(SaveLockTest, WhileAnotherSaveHoldsTheFileNothingIsWritten) {
  const ImpatientSaves impatient;
  const struct {
    const char* name;
    bool hardLink;  // written in place
    Save save;
  } cases[] = {
      {"rename", false, [] { return Catching([] { ReplaceFile("p.nc", {"N1 G0\n"}); }); }},
      {"in place", true, [] { return Catching([] { ReplaceFile("p.nc", {"N1 G0\n"}); }); }},
      {"Save File", false,
       [] {
         return Catching([] { WriteEditorText("N1 G0", "p.nc", IdentityOfFile("p.nc"), "", {}); });
       }},
      {"ncnum -o", false,
       [] {
         return Tool({"-o", "p.nc", "in.nc"});
       }},
      {"ncnum --in-place", true,
       [] {
         return Tool({"--in-place", "p.nc"});
       }},
      {"ncnum --in-place --backup", false,
       [] {
         return Tool({"--in-place", "--backup", "p.nc"});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& entry : Entries()) fs::remove(entry);
    WriteBytes("p.nc", "G0 X1\n");
    WriteBytes("in.nc", "G0 X2\n");
    if (c.hardLink) fs::create_hard_link("p.nc", "link.nc");
    {
      OtherSave other("p.nc");
      EXPECT_THAT(c.save(), HasSubstr(kBeingSavedText));
      EXPECT_EQ(ReadBytes("p.nc"), "G0 X1\n");
      EXPECT_THAT(Entries(), ::testing::UnorderedElementsAreArray(
                                 c.hardLink ? std::vector<std::string>{"p.nc", "in.nc", "link.nc"}
                                            : std::vector<std::string>{"p.nc", "in.nc"}));
    }
    EXPECT_EQ(c.save(), "") << "once the other save ended";
    EXPECT_NE(ReadBytes("p.nc"), "G0 X1\n");
  }
}

// The check that the file is still what was read is made under the lock: a
// save that waited for another sees what that one wrote, and keeps it.
TEST_F(SaveLockTest, ASaveThatWaitedComparesTheFileAsTheOtherLeftIt) {
  for (const bool hardLink : {false, true}) {
    SCOPED_TRACE(hardLink ? "in place" : "rename");
    for (const std::string& entry : Entries()) fs::remove(entry);
    WriteBytes("p.nc", "G0 X1\n");
    if (hardLink) fs::create_hard_link("p.nc", "link.nc");
    const FileIdentity read = IdentityOfFile("p.nc");
    OtherSave other("p.nc");
    std::thread otherProgram([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      WriteBytes("p.nc", "G0 X1\nM30\n");  // in place: the same inode
      other.end();
    });
    const std::string told = Catching([&] { WriteEditorText("N1 G0 X1", "p.nc", read, "", {}); });
    otherProgram.join();
    EXPECT_THAT(told, HasSubstr(kBeingSavedText));
    EXPECT_EQ(ReadBytes("p.nc"), "G0 X1\nM30\n");
    // A save that compares nothing just comes after the other.
    OtherSave again("p.nc");
    std::thread ending([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      again.end();
    });
    EXPECT_EQ(Catching([] { ReplaceFile("p.nc", {"N2\n"}); }), "");
    ending.join();
    EXPECT_EQ(ReadBytes("p.nc"), "N2\n");
  }
}

// Two threads save their own text over the file both read, in place, at the
// same time: one wins whole, the other writes nothing.
TEST_F(SaveLockTest, TwoSavesAtOnceLeaveOneWholeText) {
  const std::string first(4 << 20, 'A');
  const std::string second(3 << 20, 'B');
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    for (const std::string& entry : Entries()) fs::remove(entry);
    WriteBytes("p.nc", std::string(5 << 20, 'O'));
    fs::create_hard_link("p.nc", "link.nc");
    const FileIdentity read = IdentityOfFile("p.nc");
    std::string told[2];
    const auto save = [&](int which, const std::string& text) {
      told[which] = Catching([&] { ReplaceFile("p.nc", {text}, ReplaceRules{.expected = read}); });
    };
    std::thread a(save, 0, std::cref(first));
    std::thread b(save, 1, std::cref(second));
    a.join();
    b.join();
    const std::string now = ReadBytes("p.nc");
    EXPECT_TRUE(now == first || now == second) << "a mix of " << now.size() << " bytes";
    EXPECT_EQ(told[0].empty() + told[1].empty(), 1) << told[0] << told[1];
    EXPECT_EQ(ReadBytes("link.nc"), now);
    for (const std::string& message : told) {
      if (!message.empty()) {
        EXPECT_THAT(message, AnyOf(HasSubstr(kBeingSavedText), HasSubstr("changed on disk")));
      }
    }
  }
}

}  // namespace
}  // namespace fnu
