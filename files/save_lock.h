#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "files/line_file.h"

namespace fnu {

// Held on the file itself for the whole of a save that replaces or rewrites
// it: an open-file-description lock (F_OFD_SETLK) on every byte, which
// excludes another save in this process (another thread), in any other
// process and, where the server takes locks, on another machine of a network
// file system. The system lets go of it when the holder ends, however.
// Empty where the file system takes no locks.
class SaveLock {
 public:
  SaveLock() = default;

  // Locks the file `expected` describes, the entry `base` of the folder
  // `dir`, and makes `expected` what it is now that it is locked: what any
  // check of "unchanged since read" must compare. Waits a little while
  // another save holds it, then throws FileError "Cannot replace "<name>":
  // it is being saved by another program", having written nothing. Throws
  // too when the entry no longer leads to that file.
  static SaveLock Take(int dir, const std::string& base, struct stat& expected,
                       const std::string& name);

  // Whether this lock is on the file `status` describes.
  bool holds(const struct stat& status) const;
  // Whether another save held it first: a file that then no longer is what
  // was read was changed by that save.
  bool waited() const { return waited_; }

 private:
  FileDescriptor fd_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool waited_ = false;
};

// How long a save waits for another save of the same file to end before it
// refuses: 2 s unless set. One setting for the whole process rather than a
// rule of each save, so that a test of the refusal shortens it for every
// path that saves (the window's, ncnum's) alike.
std::chrono::milliseconds SaveLockWait();
void SetSaveLockWait(std::chrono::milliseconds wait);

// The reason a save gives when another save holds the file, or held it while
// this one waited and changed it.
extern const char* const kBeingSaved;

// Whether another save holds its lock on the open file `fd` right now.
bool BeingSaved(int fd);

}  // namespace fnu
