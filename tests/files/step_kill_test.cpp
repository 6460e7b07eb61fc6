// Saves ended by SIGKILL or SIGTERM at each of their system calls and at
// their named steps, instead of after a guessed delay: each kill lands at a
// known point, so a failure here is real and repeats.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "files/signals.h"
#include "support/run_ncnum.h"
#include "support/save_paths.h"
#include "support/system_call_faults.h"
#include "support/temp_dir.h"

namespace fnu {
namespace {

using test::CallRecord;
using test::Ending;
using test::Outcome;
using test::ReadBytes;
using test::SavePath;
using test::SystemCallFaults;
using ::testing::HasSubstr;

// Where the child ends itself: at call number `call`, or at the step `step`.
struct EndAt {
  int signal;
  int call = 0;
  const char* step = nullptr;
};

// Runs the path in a child process that raises the signal where `end` says.
// The outcome's message is what the child wrote on standard error (the
// signal handler's word on a backup); `ending` how it ended.
Outcome RunInChild(const SavePath& path, bool unnamed, const EndAt& end, Ending& ending) {
  std::FILE* err = std::tmpfile();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::fileno(err), STDERR_FILENO);
    InstallSignalHandlers();
    SystemCallFaults table;
    if (!unnamed) table.withoutUnnamedFiles();
    table.beforeEachCall([&](int n, const CallRecord&) {
      if (n == end.call) ::raise(end.signal);
    });
    if (end.step != nullptr) table.atStep(end.step, [&] { ::raise(end.signal); });
    ::_exit(path.run().succeeded ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  Outcome outcome{WIFEXITED(status) && WEXITSTATUS(status) == 0, test::StreamContents(err)};
  std::fclose(err);
  ending = !WIFSIGNALED(status)          ? Ending::kReturned
           : WTERMSIG(status) == SIGKILL ? Ending::kKilled
                                         : Ending::kTerminated;
  EXPECT_TRUE(WIFSIGNALED(status) || WIFEXITED(status));
  return outcome;
}

class StepKillTest : public test::SaveTest, public ::testing::WithParamInterface<std::size_t> {
 protected:
  const SavePath& path() const { return test::SavePaths()[GetParam()]; }
};

TEST_P(StepKillTest, AKillAtAnyCallLeavesTheOldFileOrTheNewOneOrANamedBackup) {
  const SavePath& path = this->path();
  for (const bool unnamed : {true, false}) {
    const test::CleanRun clean = test::RunClean(path, unnamed);
    for (const int signal : {SIGKILL, SIGTERM}) {
      for (const int n : clean.changingCalls) {
        SCOPED_TRACE(std::string(path.name) + (unnamed ? "" : ", without unnamed files") + ": " +
                     sigabbrev_np(signal) + " at call " + std::to_string(n));
        const test::Scene scene = test::SetUpScene(path);
        Ending ending = Ending::kReturned;
        const Outcome outcome = RunInChild(path, unnamed, {signal, n}, ending);
        EXPECT_NE(ending, Ending::kReturned) << "the call was never reached";
        test::ExpectOldOrNew(path, scene, outcome, clean.written, ending);
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EverySavePath, StepKillTest,
                         ::testing::Range<std::size_t>(0, test::SavePaths().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return test::TestName(test::SavePaths()[info.param]);
                         });

class NamedStepKillTest : public test::SaveTest {};

// What each named step promises when the program ends right there.
TEST_F(NamedStepKillTest, AKillAtANamedStepLeavesWhatThatStepPromises) {
  const struct {
    std::size_t path;  // in test::SavePaths()
    const char* step;
    int signal;
    bool newText;          // the file holds the new text, else the old
    bool backupAnnounced;  // the handler names the backup it leaves
  } cases[] = {
      {0, "new file written", SIGTERM, false, false},
      {0, "new file written", SIGKILL, false, false},
      {0, "renamed", SIGKILL, true, false},
      {1, "backup synced", SIGTERM, false, true},
      {1, "backup synced", SIGKILL, false, false},
      {1, "written in place", SIGTERM, true, true},
  };
  for (const auto& c : cases) {
    const SavePath& path = test::SavePaths()[c.path];
    for (const bool unnamed : {true, false}) {
      SCOPED_TRACE(std::string(path.name) + ": " + sigabbrev_np(c.signal) + " at \"" + c.step +
                   "\"" + (unnamed ? "" : ", without unnamed files"));
      const test::CleanRun clean = test::RunClean(path, unnamed);
      const test::Scene scene = test::SetUpScene(path);
      Ending ending = Ending::kReturned;
      const Outcome outcome = RunInChild(path, unnamed, {c.signal, 0, c.step}, ending);
      ASSERT_NE(ending, Ending::kReturned) << "the step was never reached";
      EXPECT_EQ(ReadBytes(path.target), c.newText ? clean.written : test::kOld);
      test::ExpectOldOrNew(path, scene, outcome, clean.written, ending);
      if (c.backupAnnounced) {
        EXPECT_THAT(outcome.message, HasSubstr(".bak"));
      }
    }
  }
}

}  // namespace
}  // namespace fnu
