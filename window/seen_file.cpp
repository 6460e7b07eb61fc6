#include "window/seen_file.h"

#include <sys/stat.h>

#include <exception>

namespace fnu {

void SeenFile::remember(const std::string& name, const FileSnapshot& snapshot) {
  seen_ = Seen{name, snapshot};
}

void SeenFile::rememberOnDisk(const std::string& name) {
  try {
    remember(name, TakeSnapshot(name));
  } catch (const std::exception&) {
    // A file this window may write but not read (write-only) cannot be
    // compared later; it is saved as any file never loaded.
    forget();
  }
}

bool SeenFile::changedOnDisk(const std::string& name) const {
  if (!seen_) return false;
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return false;
  const bool sameFile = name == seen_->name || (status.st_dev == seen_->snapshot.identity.device &&
                                                status.st_ino == seen_->snapshot.identity.inode);
  return sameFile && CompareWithDisk(name, seen_->snapshot) == DiskState::kChanged;
}

}  // namespace fnu
