#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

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

// For a child process that must meet permission checks: root passes them all,
// so a child running as root becomes the unprivileged user "nobody".
void DropPrivileges();

// From here on the process may write no file larger than `bytes`; a write past
// that fails with "File too large" instead of killing the process.
void LimitFileSize(std::size_t bytes);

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
