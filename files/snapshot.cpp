#include "files/snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "files/file_error.h"
#include "files/system_calls.h"

namespace fnu {

std::uint64_t ContentHash(const char* data, std::size_t size) { return XXH3_64bits(data, size); }

FileSnapshot SnapshotOf(int fd, const std::string& shownName) {
  struct stat status {};
  if (sys.fstat(fd, &status) != 0) throw FileError("Cannot read", shownName, "", ReasonText(errno));
  if (!S_ISREG(status.st_mode)) {
    throw FileError("Cannot read", shownName, "", "it is not a regular file");
  }
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  ForEachBlock(fd, "Cannot read", shownName, [&](std::string_view block) {
    XXH3_64bits_update(&state, block.data(), block.size());
  });
  return FileSnapshot{IdentityOf(status), XXH3_64bits_digest(&state)};
}

FileSnapshot TakeSnapshot(const std::string& name) {
  // Without waiting: a pipe put under the name is refused, not waited on.
  FileDescriptor fd(sys.open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
  if (!fd) throw FileError("Cannot open", name, " for reading", ReasonText(errno));
  return SnapshotOf(fd.get(), name);
}

FileSnapshot SnapshotOfRead(const InputFile& file) {
  if (!file.identity() || !file.readWhole()) {
    throw FileError("Cannot read", file.shownName(), "", "it was not read whole");
  }
  return FileSnapshot{*file.identity(), file.contentHash()};
}

DiskState CompareWithDisk(const std::string& name, const FileSnapshot& snapshot) {
  FileDescriptor fd(sys.open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
  if (!fd && errno == ENOENT) return DiskState::kGone;
  if (!fd) throw FileError("Cannot open", name, " for reading", ReasonText(errno));
  struct stat status {};
  if (sys.fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_size != snapshot.identity.size) {
    return DiskState::kChanged;
  }
  return SnapshotOf(fd.get(), name).contentHash == snapshot.contentHash ? DiskState::kUnchanged
                                                                        : DiskState::kChanged;
}

}  // namespace fnu
