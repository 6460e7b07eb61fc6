// Attacks on the safe replace: what a save must keep, other users, full
// disks, links, another program at work in the same folder, and kills.
#include "files/replace.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/editor_text.h"
#include "files/file_error.h"
#include "files/signals.h"
#include "support/temp_dir.h"

namespace fnu {
namespace {

namespace fs = std::filesystem;
using test::Entries;
using test::ReadBytes;
using test::SampleAcl;
using test::WriteBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

const std::string kOld = "old program\r\n";

struct stat StatOf(const char* name) {
  struct stat status {};
  EXPECT_EQ(::lstat(name, &status), 0) << name;
  return status;
}

std::string Attribute(const char* file, const char* name) {
  std::string value(256, '\0');
  const ssize_t size = ::getxattr(file, name, value.data(), value.size());
  return size < 0 ? std::string("<none>") : value.substr(0, static_cast<std::size_t>(size));
}

class ReplaceTest : public test::TempDirTest {};

TEST_F(ReplaceTest, ASaveKeepsOwnerGroupModeAttributesAclAndHardLinks) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  WriteBytes("part.nc", kOld);
  ASSERT_EQ(::chown("part.nc", 65534, 65534), 0);
  ASSERT_EQ(::chmod("part.nc", 02640), 0);
  const bool attributes = ::setxattr("part.nc", "user.origin", "cam", 3, 0) == 0;
  const std::string acl = SampleAcl();
  const bool acls =
      ::setxattr("part.nc", "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  const struct stat before = StatOf("part.nc");
  const std::string aclBefore = Attribute("part.nc", "system.posix_acl_access");

  WriteEditorText("new", "part.nc");

  const struct stat after = StatOf("part.nc");
  EXPECT_EQ(ReadBytes("part.nc"), "new\r\n");
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_gid, 65534u);
  EXPECT_EQ(after.st_mode, before.st_mode);
  if (attributes) {
    EXPECT_EQ(Attribute("part.nc", "user.origin"), "cam");
  }
  if (acls) {
    EXPECT_EQ(Attribute("part.nc", "system.posix_acl_access"), aclBefore);
  }
  EXPECT_THAT(Entries(), ElementsAre("part.nc"));

  // A second name for the same file sees the new text: the link is kept.
  ASSERT_EQ(::link("part.nc", "other-name.nc"), 0);
  WriteEditorText("newer", "part.nc");
  EXPECT_EQ(ReadBytes("other-name.nc"), "newer\r\n");
  EXPECT_EQ(StatOf("part.nc").st_ino, StatOf("other-name.nc").st_ino);
  EXPECT_EQ(StatOf("part.nc").st_uid, 65534u);
  EXPECT_THAT(Entries(), ElementsAre("other-name.nc", "part.nc"));
}

TEST_F(ReplaceTest, AGroupMemberSavingASharedFileLeavesItTheOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  WriteBytes("shared.nc", kOld);
  ASSERT_EQ(::chown("shared.nc", 0, 65534), 0);
  ASSERT_EQ(::chmod("shared.nc", 0664), 0);
  EXPECT_EXIT(test::ReportFailureAndExit([] {
                test::DropPrivileges();
                WriteEditorText("new", "shared.nc");
              }),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadBytes("shared.nc"), "new\r\n");
  EXPECT_EQ(StatOf("shared.nc").st_uid, 0u);
  EXPECT_EQ(StatOf("shared.nc").st_gid, 65534u);
  EXPECT_EQ(StatOf("shared.nc").st_mode & 07777, 0664u);
  EXPECT_THAT(Entries(), ElementsAre("shared.nc"));  // the backup is gone
}

TEST_F(ReplaceTest, WithNoRoomForABackupAnywhereTheFileIsNotTouched) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user the folder refuses";
  fs::create_directory("locked");
  WriteBytes("locked/part.nc", kOld);
  fs::permissions("locked/part.nc", fs::perms::all);
  fs::permissions("locked", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EXIT(test::ReportFailureAndExit([] {
                test::DropPrivileges();
                ::setenv("TMPDIR", "/nonexistent-fnu", 1);
                WriteEditorText("new", "locked/part.nc");
              }),
              ::testing::ExitedWithCode(test::kFailedExitCode),
              "Cannot replace \"locked/part.nc\": no temporary file can be made beside it "
              "\\(Permission denied\\) nor in /nonexistent-fnu");
  EXPECT_EQ(ReadBytes("locked/part.nc"), kOld);
}

TEST_F(ReplaceTest, AFullDiskLeavesTheOldFileAndNoLeftovers) {
  // The new text fits nowhere (rename path), or fits as a temporary file but
  // not a second time in place (a hard-linked file, written in place).
  const struct {
    const char* name;
    bool hardLink;
    std::size_t oldSize;
    std::size_t newSize;
    const char* reason;
  } cases[] = {
      {"rename", false, 100 << 10, 300 << 10, "No space left on device"},
      {"in place", true, 10 << 10, 150 << 10,
       "No space left on device; the file was restored as it was"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("small");
    fs::create_directory("small");
    const int result = test::RunInChild([&] {
      if (!test::MountSmallTmpfs("small", 256 << 10)) return test::kCannotRunHere;
      const std::string old(c.oldSize, 'o');
      WriteBytes("small/part.nc", old);
      if (c.hardLink && ::link("small/part.nc", "small/link.nc") != 0) return 10;
      try {
        WriteEditorText(std::string(c.newSize, 'n'), "small/part.nc");
        return 11;
      } catch (const FileError& e) {
        if (std::string(e.what()) != std::string("Cannot write \"small/part.nc\": ") + c.reason) {
          std::fprintf(stderr, "message: %s\n", e.what());
          return 12;
        }
      }
      if (ReadBytes("small/part.nc") != old) return 13;
      const std::vector<std::string> expected = c.hardLink
                                                    ? std::vector<std::string>{"link.nc", "part.nc"}
                                                    : std::vector<std::string>{"part.nc"};
      return Entries("small") == expected ? 0 : 14;
    });
    if (result == test::kCannotRunHere) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(result, 0);
  }
}

TEST_F(ReplaceTest, AFileMountedOnItsOwnIsWrittenInPlace) {
  // As a container mounts a single file: it cannot be renamed over.
  WriteBytes("part.nc", kOld);
  WriteBytes("mounted.nc", "mounted\r\n");
  const int result = test::RunInChild([] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("mounted.nc", "part.nc", nullptr, MS_BIND, nullptr) != 0) {
      return test::kCannotRunHere;
    }
    try {
      WriteEditorText("new", "part.nc");
    } catch (const FileError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    return ReadBytes("part.nc") == "new\r\n" ? 0 : 2;
  });
  if (result == test::kCannotRunHere) GTEST_SKIP() << "no bind mount can be made here";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes("mounted.nc"), "new\r\n");  // what was mounted there
  EXPECT_EQ(ReadBytes("part.nc"), kOld);
  EXPECT_THAT(Entries(), ElementsAre("mounted.nc", "part.nc"));
}

TEST_F(ReplaceTest, LinksAreFollowedToTheFileAndLoopsRefused) {
  fs::create_directory("programs");
  WriteBytes("programs/part.nc", kOld);
  fs::create_symlink("part.nc", "programs/inner.nc");
  fs::create_symlink("programs/inner.nc", "outer.nc");
  fs::create_symlink("programs/new.nc", "dangling.nc");
  fs::create_symlink("loop-b.nc", "loop-a.nc");
  fs::create_symlink("loop-a.nc", "loop-b.nc");

  WriteEditorText("new", "outer.nc");
  WriteEditorText("created", "dangling.nc");
  EXPECT_THAT([] { WriteEditorText("x", "loop-a.nc"); },
              ThrowsMessage<FileError>(
                  "Cannot open \"loop-a.nc\" for writing: Too many levels of symbolic links"));

  EXPECT_EQ(ReadBytes("programs/part.nc"), "new\r\n");
  EXPECT_EQ(ReadBytes("programs/new.nc"), "created\r\n");
  for (const char* link : {"outer.nc", "programs/inner.nc", "dangling.nc", "loop-a.nc"}) {
    EXPECT_TRUE(fs::is_symlink(link)) << link;
  }
  EXPECT_THAT(Entries("programs"), ElementsAre("inner.nc", "new.nc", "part.nc"));
}

TEST_F(ReplaceTest, AnotherProgramAtWorkDuringTheSaveNeverRedirectsIt) {
  // What a hostile or busy program does in the folder while the new text is
  // being written. Where the file system has O_TMPFILE, the temporary file
  // has no name to swap until it is complete, and the save goes through.
  const struct {
    const char* name;
    void (*act)();
    std::string reason;
    bool mayGoThrough;
  } cases[] = {
      {"swaps the temporary file for a link to a private file",
       [] {
         for (const std::string& name : Entries()) {
           if (name.starts_with(".part.nc.")) {
             fs::remove(name);
             fs::create_symlink("secret.txt", name);
           }
         }
       },
       "its temporary file was changed by another program", true},
      {"puts a file of its own under the name",
       [] {
         WriteBytes("theirs.nc", "their program\r\n");
         fs::rename("theirs.nc", "part.nc");
       },
       "it was replaced by another program meanwhile", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("part.nc", kOld);
    WriteBytes("secret.txt", "secret\n");
    fs::permissions("secret.txt", fs::perms::owner_read | fs::perms::owner_write);
    std::string failure;
    try {
      ReplaceFileWith("part.nc", [&](OutputFile& out) {
        out.write("new text");
        c.act();
      });
    } catch (const FileError& e) {
      failure = e.what();
    }
    if (!failure.empty() || !c.mayGoThrough) {
      EXPECT_EQ(failure, "Cannot replace \"part.nc\": " + c.reason);
      EXPECT_NE(ReadBytes("part.nc"), "new text");
    } else {
      EXPECT_EQ(ReadBytes("part.nc"), "new text");
    }
    EXPECT_FALSE(fs::is_symlink("part.nc"));
    EXPECT_EQ(ReadBytes("secret.txt"), "secret\n");
    EXPECT_EQ(fs::status("secret.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    for (const std::string& name : Entries()) {
      if (name.starts_with(".part.nc.")) fs::remove(name);
    }
  }
}

TEST_F(ReplaceTest, PastTheFileSizeLimitASaveFailsInsteadOfKillingTheProgram) {
  WriteBytes("part.nc", kOld);
  const auto overTheLimit = [] {
    test::ReportFailureAndExit([] {
      InstallSignalHandlers();  // what both programs' main does
      const rlimit limit{64 << 10, 64 << 10};
      setrlimit(RLIMIT_FSIZE, &limit);
      WriteEditorText(std::string(1 << 20, 'x'), "part.nc");
    });
  };
  EXPECT_EXIT(overTheLimit(), ::testing::ExitedWithCode(test::kFailedExitCode),
              "Cannot write \"part.nc\": File too large");
  EXPECT_EQ(ReadBytes("part.nc"), kOld);
  EXPECT_THAT(Entries(), ElementsAre("part.nc"));
}

TEST_F(ReplaceTest, AFileChangedAfterItWasReadIsNotReplaced) {
  // `expected` is the file as it was read; each change below happens while
  // the new text is written, the last moment before the rename or the
  // in-place write. A same-size rewrite that puts the old modification time
  // back (cp -p, touch -r) shows only in the status change time.
  const struct {
    const char* name;
    void (*change)();
  } cases[] = {
      {"appended to", [] { std::ofstream("part.nc", std::ios::app) << "G1\r\n"; }},
      {"rewritten at the same size with the old modification time",
       [] {
         const struct stat before = StatOf("part.nc");
         WriteBytes("part.nc", "OLD PROGRAM\r\n");
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, "part.nc", times, 0), 0);
       }},
      {"swapped for a link to another file",
       [] {
         fs::remove("part.nc");
         fs::create_symlink("other.nc", "part.nc");
       }},
  };
  for (const bool hardLink : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (hardLink ? ", in place" : ", by rename"));
      for (const std::string& name : Entries()) fs::remove(name);
      WriteBytes("part.nc", kOld);
      WriteBytes("other.nc", "other\n");
      if (hardLink) fs::create_hard_link("part.nc", "part-link.nc");
      const FileIdentity read = IdentityOf(StatOf("part.nc"));
      EXPECT_THAT(
          [&] {
            ReplaceFileWith(
                "part.nc",
                [&](OutputFile& out) {
                  out.write("new text");
                  c.change();
                },
                ReplaceRules{.expected = read, .changedReason = "it changed on disk"});
          },
          ThrowsMessage<FileError>("Cannot replace \"part.nc\": it changed on disk"));
      EXPECT_NE(ReadBytes("part.nc"), "new text");
      EXPECT_EQ(ReadBytes("other.nc"), "other\n");
      EXPECT_THAT(Entries(), ::testing::Each(::testing::Not(::testing::StartsWith(".part"))));
    }
  }
}

TEST_F(ReplaceTest, AnotherUsersLinkIsFollowedOnlyToTheirOwnFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own a link as another user";
  // In a sticky folder anyone may write, as the kernel's fs.protected_symlinks
  // rule, whatever the sysctl says; anywhere, to a file that is not theirs.
  fs::create_directory("shared");
  fs::permissions("shared", fs::perms::all | fs::perms::sticky_bit);
  fs::create_directory("theirs");
  ASSERT_EQ(::chown("theirs", 65534, 65534), 0);
  WriteBytes("secret.txt", "secret\n");
  WriteBytes("theirs/own.nc", "own\n");
  ASSERT_EQ(::chown("theirs/own.nc", 65534, 65534), 0);
  const struct {
    const char* link;
    const char* to;
    uid_t owner;
    std::string refusal;  // empty: followed
  } cases[] = {
      {"shared/a.nc", "../secret.txt", 65534, "another user's symbolic link in the shared folder"},
      {"shared/b.nc", "../theirs/own.nc", 65534,
       "another user's symbolic link in the shared folder"},
      {"shared/c.nc", "../mine.nc", 0, ""},
      {"theirs/d.nc", "../secret.txt", 65534, "another user's symbolic link to a file not theirs"},
      {"theirs/e.nc", "/nonexistent-fnu-file", 65534,
       "another user's symbolic link to a file not theirs"},
      {"theirs/f.nc", "own.nc", 65534, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_symlink(c.to, c.link);
    ASSERT_EQ(::lchown(c.link, c.owner, c.owner), 0);
    if (c.refusal.empty()) {
      ReplaceFile(c.link, {"new\n"});
      EXPECT_EQ(ReadBytes(c.link), "new\n");
      EXPECT_TRUE(fs::is_symlink(c.link));
    } else {
      EXPECT_THAT([&] { ReplaceFile(c.link, {"new\n"}); },
                  ThrowsMessage<FileError>(HasSubstr(c.refusal)));
    }
  }
  EXPECT_EQ(ReadBytes("secret.txt"), "secret\n");
  EXPECT_EQ(ReadBytes("theirs/own.nc"), "new\n");
  EXPECT_FALSE(fs::exists("/nonexistent-fnu-file"));
}

TEST_F(ReplaceTest, ANameForAnOpenDescriptorIsWrittenThroughItNeverReplaced) {
  // ncnum -o /dev/stdout >> log: the log keeps what it had.
  WriteBytes("log.txt", "earlier\n");
  const int fd = ::open("log.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string number = std::to_string(fd);
  fs::create_symlink("/proc/self/fd/" + number, "to-fd");
  const ino_t inode = StatOf("log.txt").st_ino;
  std::string expected = "earlier\n";
  for (const std::string& name :
       {"/dev/fd/" + number, "/proc/self/fd/" + number,
        "/proc/" + std::to_string(::getpid()) + "/fd/" + number, std::string("to-fd")}) {
    SCOPED_TRACE(name);
    ReplaceFile(name, {"via ", name, "\n"});
    expected += "via " + name + "\n";
    EXPECT_EQ(ReadBytes("log.txt"), expected);
    EXPECT_EQ(StatOf("log.txt").st_ino, inode);
  }
  EXPECT_THAT([&] { ReplaceFile("/dev/fd/" + number, {"x"}, {.regularFilesOnly = true}); },
              ThrowsMessage<FileError>(HasSubstr("it is not a regular file")));
  ::close(fd);
  EXPECT_THAT([&] { ReplaceFile("/dev/fd/" + number, {"x"}); },
              ThrowsMessage<FileError>(HasSubstr("Bad file descriptor")));
  EXPECT_THAT(Entries(), ElementsAre("log.txt", "to-fd"));
}

TEST_F(ReplaceTest, ANewFileGetsItsModeFromTheUmaskAndTheFoldersDefaultAcl) {
  const mode_t mask = ::umask(027);
  ReplaceFile("new.nc", {"G0\r\n"});
  ::umask(mask);
  EXPECT_EQ(StatOf("new.nc").st_mode & 07777, 0640u);
  // A default ACL of rw for the group: the mask stays rw, as for any new file.
  fs::create_directory("acl");
  if (std::system("setfacl -d -m u::rw,g::rw,o::r,m::rw acl 2>/dev/null") != 0) {
    GTEST_SKIP() << "no default ACL can be set here";
  }
  ReplaceFile("acl/new.nc", {"G0\r\n"});
  EXPECT_EQ(StatOf("acl/new.nc").st_mode & 0777, 0664u);
}

TEST_F(ReplaceTest, AWriteOnlyFileKeepsItsAttributesOrIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a user who may write but not read";
  // Its attributes cannot be read by that user: a rename would drop them.
  fs::create_directory("w");
  ASSERT_EQ(::chown("w", 65534, 65534), 0);
  for (const bool withAttribute : {false, true}) {
    SCOPED_TRACE(withAttribute ? "with a user attribute" : "without attributes");
    WriteBytes("w/part.nc", kOld);
    ASSERT_EQ(::chown("w/part.nc", 65534, 65534), 0);
    fs::permissions("w/part.nc", fs::perms::owner_write | fs::perms::group_write);
    if (withAttribute && ::setxattr("w/part.nc", "user.origin", "cam", 3, 0) != 0) {
      GTEST_SKIP() << "no user attributes on this file system";
    }
    const int result = test::RunInChild([] {
      test::DropPrivileges();
      try {
        ReplaceFile("w/part.nc", {"new\r\n"});
        return 0;
      } catch (const FileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return std::string(e.what()).find("cannot be read for a backup") != std::string::npos ? 3
                                                                                              : 4;
      }
    });
    EXPECT_EQ(result, withAttribute ? 3 : 0);
    EXPECT_EQ(ReadBytes("w/part.nc"), withAttribute ? kOld : "new\r\n");
    EXPECT_EQ(StatOf("w/part.nc").st_mode & 07777, 0220u);
    if (withAttribute) {
      EXPECT_EQ(Attribute("w/part.nc", "user.origin"), "cam");
    }
    fs::remove("w/part.nc");
  }
}

}  // namespace
}  // namespace fnu
