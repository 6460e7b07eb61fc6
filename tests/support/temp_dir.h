#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fnu::test {

// Each test runs in a fresh folder of its own, which is also the current
// working directory, since the work file lives there.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// An access ACL in the kernel's xattr form (system.posix_acl_access): owner
// rw, user 1000 rw, group r, mask rw, others nothing.
std::string SampleAcl();

// For a child process that must meet permission checks: root passes them all,
// so a child running as root becomes the unprivileged user "nobody".
void DropPrivileges();

// From here on the process may write no file larger than `bytes`; a write past
// that fails with "File too large" instead of killing the process.
void LimitFileSize(std::size_t bytes);

// The names in a folder, sorted, "." and ".." left out: shows a leftover
// temporary file or backup at a glance.
std::vector<std::string> Entries(const std::filesystem::path& folder = ".");

// Runs `body` in a forked child and returns its exit code, or 128 + the
// signal that ended it.
int RunInChild(const std::function<int()>& body);

// For a child only: gives it a mount namespace of its own and mounts a tmpfs
// of `bytes` on `folder`, so that a full disk can be had without root's disk.
// False where the machine does not allow it.
bool MountSmallTmpfs(const std::filesystem::path& folder, std::size_t bytes);

// The exit code a child uses to say that the machine cannot run the test.
inline constexpr int kCannotRunHere = 77;

// For the body of a death test: runs `body` and ends the process, with
// kFailedExitCode and the error's message on standard error if it threw one.
inline constexpr int kFailedExitCode = 3;
template <typename Body>
[[noreturn]] void ReportFailureAndExit(Body body) {
  try {
    body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::exit(kFailedExitCode);
  }
  std::exit(0);
}

}  // namespace fnu::test
