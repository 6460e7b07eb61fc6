#include "files/save_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "files/file_error.h"
#include "files/system_calls.h"

namespace fnu {

const char* const kBeingSaved = "it is being saved by another program";

namespace {

// Long enough for a quick second click of Save to wait for the first, short
// enough that a program that holds the file for good is reported at once.
std::atomic<std::chrono::milliseconds::rep> longestWait{2000};
constexpr auto kPause = std::chrono::milliseconds(20);
constexpr int kMostInterruptions = 8;

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;  // l_start 0, l_len 0: every byte, also those added later
}

// The entry opened for writing, since only a write lock excludes another;
// a file this user may write but whose entry cannot be opened so (a program
// being run: ETXTBSY) is locked for reading, which still excludes every
// save that holds a write lock.
FileDescriptor OpenToLock(int dir, const std::string& base, short& type) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  type = F_WRLCK;
  FileDescriptor fd(sys.openat(dir, base.c_str(), O_WRONLY | flags, 0));
  if (fd || errno != ETXTBSY) return fd;
  type = F_RDLCK;
  return FileDescriptor(sys.openat(dir, base.c_str(), O_RDONLY | flags, 0));
}

// 0, or the errno that keeps the lock from being taken; EAGAIN when another
// save still held it at the end of the wait.
int LockWithin(int fd, short type, bool& waited) {
  const auto end = std::chrono::steady_clock::now() + SaveLockWait();
  for (int interrupted = 0;;) {
    struct flock lock = WholeFile(type);
    if (sys.fcntl_lock(fd, F_OFD_SETLK, &lock) == 0) return 0;
    const int error = errno == EACCES ? EAGAIN : errno;
    if (error == EINTR && ++interrupted < kMostInterruptions) continue;
    if (error != EAGAIN) return error;
    waited = true;
    if (std::chrono::steady_clock::now() >= end) return error;
    std::this_thread::sleep_for(kPause);
  }
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the lock on `fd` is taken: false where the file system takes no
// locks (some network ones), which saves as before locks, one at a time only
// by chance. Throws when another save still held it at the end of the wait.
bool LockOrRefuse(int fd, short type, bool& waited, const std::string& name) {
  switch (const int error = LockWithin(fd, type, waited)) {
    case 0:
      return true;
    case EAGAIN:
      throw FileError("Cannot replace", name, "", kBeingSaved);
    case ENOLCK:
    case EINVAL:
    case EOPNOTSUPP:
      return false;
    default:
      throw FileError("Cannot replace", name, "", ReasonText(error) + " while it was locked");
  }
}

// What the locked file `fd` is now, which the name must still lead to:
// another save may have finished while this one waited.
struct stat StatusUnderLock(int dir, const std::string& base, int fd, const std::string& name) {
  struct stat now {};
  if (sys.fstatat(dir, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT) {
    throw FileError("Cannot open", name, "", errno);
  }
  struct stat locked {};
  if (sys.fstat(fd, &locked) != 0) throw FileError("Cannot open", name, "", errno);
  if (!SameInode(now, locked)) {
    throw FileError("Cannot replace", name, "", "it was replaced by another program meanwhile");
  }
  return locked;
}

}  // namespace

std::chrono::milliseconds SaveLockWait() {
  return std::chrono::milliseconds(longestWait.load(std::memory_order_relaxed));
}

void SetSaveLockWait(std::chrono::milliseconds wait) {
  longestWait.store(wait.count(), std::memory_order_relaxed);
}

SaveLock SaveLock::Take(int dir, const std::string& base, struct stat& expected,
                        const std::string& name) {
  short type = F_WRLCK;
  FileDescriptor fd = OpenToLock(dir, base, type);
  if (!fd) throw FileError("Cannot open", name, " for writing", errno);
  struct stat opened {};
  if (sys.fstat(fd.get(), &opened) != 0) throw FileError("Cannot open", name, "", errno);
  if (!SameInode(opened, expected)) {
    throw FileError("Cannot replace", name, "", "it was replaced by another program meanwhile");
  }
  SaveLock lock;
  if (!LockOrRefuse(fd.get(), type, lock.waited_, name)) return lock;
  lock.fd_ = std::move(fd);
  const struct stat locked = StatusUnderLock(dir, base, lock.fd_.get(), name);
  lock.device_ = locked.st_dev;
  lock.inode_ = locked.st_ino;
  expected = locked;
  return lock;
}

bool SaveLock::holds(const struct stat& status) const {
  return fd_ && status.st_dev == device_ && status.st_ino == inode_;
}

bool BeingSaved(int fd) {
  struct flock lock = WholeFile(F_RDLCK);
  return sys.fcntl_lock(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace fnu
