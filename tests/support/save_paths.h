#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace fnu::test {

// The text every scene starts with in the file to be replaced, and in the
// source numbered by the paths that number one.
extern const std::string kOld;
extern const std::string kSource;

// How one run of a path ended: what the user was told.
struct Outcome {
  bool succeeded = false;
  std::string message;
};

// One way the program replaces a user's file.
struct SavePath {
  const char* name;
  const char* target;  // the file replaced, in the current folder
  // Synced before it is renamed, its folder after (all but the work file).
  bool durable = true;
  // Keeps the old file's mode, owner, ACL and hard links (all but the work
  // file, which is the program's own).
  bool keepsMetadata = true;
  // A second name for the target, which forces the in-place path.
  bool hardLink = false;
  // The backup the path is asked to keep (ncnum --backup), or nullptr.
  const char* keptBackup = nullptr;
  std::function<Outcome()> run;
};

// Rename, in place with a backup, the work file, ncnum -o, ncnum --in-place
// --backup.
const std::vector<SavePath>& SavePaths();

// The path's name as a test name: letters and digits only.
std::string TestName(const SavePath& path);

// What the target was before the run.
struct Scene {
  ino_t inode = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  nlink_t links = 0;
  std::string acl;
};

// Empties the current folder and lays out a path's files: the target holding
// kOld with mode 0640, an ACL where the file system has them, another owner
// where this process is root, and a hard link where the path wants one; the
// source holding kSource; empty folders for $TMPDIR ("spare") and
// $XDG_STATE_HOME ("state"), so that nothing a save leaves there is missed.
Scene SetUpScene(const SavePath& path);

// The invariants of every save, checked after a run that may have failed or
// been killed: the target is the old file or `written`, whole, with all it
// had; the source is untouched; anything else left is a whole backup of the
// old text that `outcome.message` names (unless `leftoversExcused`: the call
// that removes them was made to fail).
void ExpectOldOrNew(const SavePath& path, const Scene& scene, const Outcome& outcome,
                    const std::string& written, bool leftoversExcused = false);

// A folder of its own for each test, with $TMPDIR and $XDG_STATE_HOME put
// back afterwards.
class SaveTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::optional<std::string> tmpdir_;
  std::optional<std::string> state_;
};

}  // namespace fnu::test
