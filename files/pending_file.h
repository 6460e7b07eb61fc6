#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "files/line_file.h"
#include "files/new_file.h"
#include "files/signals.h"

namespace fnu {

// A new file in the current folder that takes its name only when published:
// a run stopped before that (a Cancel, a kill) leaves whatever carried the
// name exactly as it was, and no file behind.
//
// It is made without a name where the file system allows (O_TMPFILE), else
// under a hidden name that the signal handler and the destructor remove.
// Publishing renames it over whatever entry carries the name (a link, a pipe,
// a device is replaced, never written through), in one step, so that the
// name never shows it half-written.
class PendingFile {
 public:
  // `mode` as for any new file (the umask or the folder's default ACL apply);
  // `copyOfGroup`: the file copies one of that group (KeepAsPrivateAs).
  // Throws FileError("Cannot open "<name>" for writing") when no file can be
  // made, or the name is a folder's or a file this user may not write.
  PendingFile(std::string name, mode_t mode, std::optional<gid_t> copyOfGroup);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // Open for reading and writing.
  int fd() const noexcept { return file_.fd.get(); }
  // Gives the file its name; only the first call does anything. Throws
  // FileError when the name cannot be given, leaving the old entry.
  void publish();
  bool published() const noexcept { return published_; }

 private:
  [[noreturn]] void cannotOpen(int error) const;
  void checkEntry() const;

  std::string name_;
  FileDescriptor folder_;
  NewFile file_;
  std::optional<SignalCleanup> removeOnSignal_;
  bool published_ = false;
};

}  // namespace fnu
