#include "files/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "files/file_error.h"
#include "files/signals.h"
#include "files/system_calls.h"

namespace fnu {

namespace {

constexpr int kMostLinksFollowed = 40;

[[noreturn]] void CannotOpen(const std::string& name, int error) {
  throw FileError("Cannot open", name, " for writing", ReasonText(error));
}

[[noreturn]] void CannotReplace(const std::string& name, const std::string& reason) {
  throw FileError("Cannot replace", name, "", reason);
}

bool IsOnlyBlanks(const std::string& name) {
  return !name.empty() && name.find_first_not_of(" \t") == std::string::npos;
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where the name leads: the folder that holds the final entry, open, and that
// entry's name in it. Every later step works relative to this descriptor, so
// a folder renamed or swapped for a link meanwhile cannot send a write
// elsewhere.
struct Located {
  FileDescriptor dir;
  std::string dirPath;  // for messages and the backup's full name
  std::string base;
  bool exists = false;
  struct stat status {};
  int ownDescriptor = -1;  // the name is /proc/<this process>/fd/N: N
};

// Links are followed by hand, so the kernel's fs.protected_symlinks rule is
// applied here, whatever the sysctl says: in a sticky folder anyone may
// write, only a link of this user or of the folder's owner is followed.
bool MayFollow(int dir, const struct stat& link) {
  struct stat folder {};
  if (sys.fstat(dir, &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The descriptor number when `dir` is this process's own /proc/<pid>/fd (also
// reached as /dev/fd or /proc/self/fd): its entries are links the kernel
// resolves to open files and pipes, which must be written through the
// descriptor, not looked up by name.
int OwnDescriptor(int dir, const std::string& base) {
  std::string path(PATH_MAX, '\0');
  const std::string self = "/proc/self/fd/" + std::to_string(dir);
  const ssize_t size = sys.readlinkat(AT_FDCWD, self.c_str(), path.data(), path.size());
  if (size <= 0) return -1;
  path.resize(static_cast<std::size_t>(size));
  const std::string pid = std::to_string(::getpid());
  const std::string tid = std::to_string(::gettid());
  if (path != "/proc/" + pid + "/fd" && path != "/proc/" + tid + "/fd" &&
      path != "/proc/" + pid + "/task/" + tid + "/fd") {
    return -1;
  }
  if (base.empty() || base.size() > 9 || base.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoi(base);
}

Located Locate(const std::string& name, const ReplaceRules& rules) {
  // Besides: a link another user made (root's are trusted) leads only to
  // that user's own existing file, so that she cannot point root's
  // --in-place, say, at a file of root's through a link in her folder. Checked
  // on the entry found at the end, the one that is then replaced, not on a
  // second look-up the link's owner could race.
  std::optional<uid_t> linkOwner;
  const auto checked = [&](Located at) {
    if (linkOwner && (!at.exists || at.status.st_uid != *linkOwner)) {
      throw FileError("Cannot open", name, " for writing",
                      "it leads through another user's symbolic link to a file not theirs");
    }
    return at;
  };
  std::string path = name;
  for (int hop = 0; hop <= kMostLinksFollowed; ++hop) {
    Located at;
    const std::size_t slash = path.find_last_of('/');
    at.dirPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    at.base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (at.base.empty() || at.base == "." || at.base == "..") CannotOpen(name, EISDIR);
    at.dir = FileDescriptor(sys.open(at.dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!at.dir) CannotOpen(name, errno);
    if (!rules.replaceEntry) {
      at.ownDescriptor = OwnDescriptor(at.dir.get(), at.base);
      if (at.ownDescriptor >= 0) return at;
    }
    if (sys.fstatat(at.dir.get(), at.base.c_str(), &at.status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) CannotOpen(name, errno);
      return checked(std::move(at));
    }
    at.exists = true;
    if (!S_ISLNK(at.status.st_mode)) return checked(std::move(at));
    if (rules.refuseLinks) {
      throw FileError("Cannot open", name, " for writing", "it is a symbolic link");
    }
    if (rules.replaceEntry) return at;
    if (!MayFollow(at.dir.get(), at.status)) {
      throw FileError("Cannot open", name, " for writing",
                      "it leads through another user's symbolic link in the shared folder \"" +
                          at.dirPath + "\"");
    }
    if (at.status.st_uid != ::geteuid() && at.status.st_uid != 0) {
      if (linkOwner && *linkOwner != at.status.st_uid) linkOwner = static_cast<uid_t>(-1);
      if (!linkOwner) linkOwner = at.status.st_uid;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t size =
        sys.readlinkat(at.dir.get(), at.base.c_str(), target.data(), target.size());
    if (size < 0) CannotOpen(name, errno);
    target.resize(static_cast<std::size_t>(size));
    path = !target.empty() && target[0] == '/' ? target : at.dirPath + "/" + target;
  }
  CannotOpen(name, ELOOP);
}

std::string RandomSuffix() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(8, 'x');
  for (char& c : suffix) c = kChars[random() % (sizeof kChars - 1)];
  return suffix;
}

// A new file made exclusively, readable and writable by this user only.
struct NewFile {
  FileDescriptor fd;
  int dirFd = -1;
  std::string dirPath;
  std::string name;
  bool unnamed = false;  // no name in the folder yet (O_TMPFILE)
  int error = 0;         // why none could be made
};

// `unnamed`: where the file system allows, the file gets no name until it is
// complete, so that a kill while it is written leaves nothing behind.
NewFile CreateExclusive(int dirFd, const std::string& dirPath, const std::string& base,
                        const char* ending, bool unnamed = false, mode_t mode = 0600) {
  NewFile file;
  file.dirFd = dirFd;
  file.dirPath = dirPath;
  // Short enough for any folder; a very long name gets a short stand-in.
  const std::string stem = base.size() <= 200 ? base : "fnu";
  if (unnamed) {
    file.fd = FileDescriptor(sys.openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (file.fd) {
      file.unnamed = true;
      return file;
    }
    file.error = errno;
    // Not supported here: a named file instead. Any other reason holds for
    // that too.
    if (file.error != EOPNOTSUPP && file.error != EISDIR && file.error != EINVAL) return file;
  }
  for (int attempt = 0; attempt < 32; ++attempt) {
    file.name = "." + stem + "." + RandomSuffix() + ending;
    file.fd = FileDescriptor(sys.openat(dirFd, file.name.c_str(),
                                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.fd) return file;
    file.error = errno;
    if (file.error != EEXIST) break;
  }
  return file;
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && dir[0] == '/' ? dir : "/tmp";
}

// Copies the whole content of `from` over the start of `to` and cuts `to` to
// that length. Returns 0 or the errno of the first failure.
int CopyContent(int from, int to, bool durable) {
  std::vector<char> block(kDefaultBlockSize);
  off_t at = 0;
  for (;;) {
    const ssize_t got = sys.pread(from, block.data(), block.size(), at);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put =
          sys.pwrite(to, block.data() + done, static_cast<std::size_t>(got - done), at + done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
    at += got;
  }
  if (sys.ftruncate(to, at) != 0) return errno;
  if (durable && sys.fsync(to) != 0 && errno != EINVAL) return errno;
  return 0;
}

// Gives `to` what the file `from` had besides its bytes. Returns false when
// some of it could not be given, so that a rename would lose it. `from` may be
// an O_PATH descriptor (a file this process may write but not read): its
// attributes are then read through /proc, where the system allows.
bool CopyMetadata(int from, const struct stat& old, int to) {
  bool all = true;
  if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
      sys.fchown(to, old.st_uid, old.st_gid) != 0) {
    all = false;
    (void)sys.fchown(to, static_cast<uid_t>(-1), old.st_gid);  // at least the group, if allowed
  }
  // After the owner: a change of owner clears set-id bits.
  if (sys.fchmod(to, old.st_mode & 07777) != 0) all = false;
  if (from < 0) return false;
  // An O_PATH descriptor takes no f*xattr calls: EBADF, then by its /proc name.
  const std::string self = "/proc/self/fd/" + std::to_string(from);
  bool byName = false;
  const auto list = [&](char* names, std::size_t size) {
    ssize_t got = byName ? -1 : sys.flistxattr(from, names, size);
    if (got < 0 && (byName || errno == EBADF)) {
      byName = true;
      got = sys.listxattr(self.c_str(), names, size);
    }
    return got;
  };
  const auto get = [&](const char* attr, void* value, std::size_t size) {
    return byName ? sys.getxattr(self.c_str(), attr, value, size)
                  : sys.fgetxattr(from, attr, value, size);
  };
  std::vector<char> names(4096);
  ssize_t size;
  while ((size = list(names.data(), names.size())) < 0 && errno == ERANGE) {
    names.resize(names.size() * 4);
  }
  if (size < 0) return all && (errno == ENOTSUP);
  std::vector<char> value;
  for (const char* attr = names.data(); attr < names.data() + size; attr += strlen(attr) + 1) {
    ssize_t length = get(attr, nullptr, 0);
    if (length < 0) {
      all = false;
      continue;
    }
    value.resize(static_cast<std::size_t>(length) + 1);
    length = get(attr, value.data(), value.size());
    if (length < 0 ||
        sys.fsetxattr(to, attr, value.data(), static_cast<std::size_t>(length), 0) != 0) {
      all = false;
    }
  }
  return all;
}

// `own`: one of this process's descriptors, written at its position (a
// shell's >> file or a terminal), so that what it already holds stays.
void WriteDirectly(const std::string& name, const std::function<void(OutputFile&)>& produce,
                   const ReplaceRules& rules, int own = -1) {
  FileDescriptor fd(own >= 0 ? sys.fcntl(own, F_DUPFD_CLOEXEC, 3)
                             : sys.open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0));
  if (!fd) CannotOpen(name, errno);
  OutputFile out(std::move(fd), name, rules.bufferSize);
  produce(out);
  out.close();
}

FileDescriptor Reopened(int fd) {
  FileDescriptor copy(sys.dup(fd));
  if (copy) sys.lseek(copy.get(), 0, SEEK_SET);
  return copy;
}

// Gives a complete unnamed file a hidden name of its own, for the rename.
// Returns 0 or errno.
int GiveName(NewFile& file, const std::string& base) {
  const std::string stem = base.size() <= 200 ? base : "fnu";
  const std::string self = "/proc/self/fd/" + std::to_string(file.fd.get());
  for (int attempt = 0; attempt < 32; ++attempt) {
    file.name = "." + stem + "." + RandomSuffix() + ".tmp";
    int result =
        sys.linkat(AT_FDCWD, self.c_str(), file.dirFd, file.name.c_str(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT) {  // no /proc: needs privileges
      result = sys.linkat(file.fd.get(), "", file.dirFd, file.name.c_str(), AT_EMPTY_PATH);
    }
    if (result == 0) {
      file.unnamed = false;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Removes a temporary file unless it was renamed into place.
struct TempGuard {
  NewFile& file;
  bool keep = false;
  ~TempGuard() {
    if (!keep && file.fd && !file.unnamed) sys.unlinkat(file.dirFd, file.name.c_str(), 0);
  }
};

}  // namespace

FileDescriptor ReplaceFileWith(const std::string& name,
                               const std::function<void(OutputFile&)>& produce,
                               const ReplaceRules& rules) {
  if (name.empty()) CannotOpen(name, ENOENT);
  if (rules.regularFilesOnly && IsOnlyBlanks(name)) {
    throw FileError("Cannot open", name, " for writing", "the name is only blanks");
  }
  Located target = Locate(name, rules);
  if (target.ownDescriptor >= 0) {
    if (rules.regularFilesOnly) {
      throw FileError("Cannot open", name, " for writing", "it is not a regular file");
    }
    WriteDirectly(name, produce, rules, target.ownDescriptor);
    return {};
  }
  // A name that leads to a device or pipe (a pipe of another process's
  // /proc/<pid>/fd, which cannot be followed by hand) is written directly, or
  // refused.
  if (!rules.replaceEntry && !target.exists) {
    struct stat followed {};
    if (sys.fstatat(AT_FDCWD, name.c_str(), &followed, 0) == 0 && !S_ISREG(followed.st_mode) &&
        !S_ISDIR(followed.st_mode)) {
      if (rules.regularFilesOnly) {
        throw FileError("Cannot open", name, " for writing", "it is not a regular file");
      }
      WriteDirectly(name, produce, rules);
      return {};
    }
  }
  const int dir = target.dir.get();
  const char* base = target.base.c_str();
  bool exists = target.exists;
  if (exists && S_ISDIR(target.status.st_mode)) CannotOpen(name, EISDIR);
  if (exists && !S_ISREG(target.status.st_mode)) {
    if (rules.replaceEntry) {
      exists = false;  // replaced like a missing file; nothing of it is kept
    } else if (rules.regularFilesOnly) {
      throw FileError("Cannot open", name, " for writing", "it is not a regular file");
    } else {
      WriteDirectly(name, produce, rules);
      return {};
    }
  }
  if (exists) {
    // A file without any write permission was made read-only on purpose:
    // refused for root too, who would pass the system's check.
    if ((target.status.st_mode & 0222) == 0 || sys.faccessat(dir, base, W_OK, AT_EACCESS) != 0) {
      CannotOpen(name, errno != 0 && (target.status.st_mode & 0222) != 0 ? errno : EACCES);
    }
  }
  if (rules.expected && (!exists || IdentityOf(target.status) != *rules.expected)) {
    CannotReplace(name, rules.changedReason);
  }

  // The old file, to copy what it has and, in place, to back it up.
  FileDescriptor old;
  bool oldReadable = false;
  if (exists && !rules.replaceEntry) {
    old = FileDescriptor(sys.openat(dir, base, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    oldReadable = static_cast<bool>(old);
    // Writable but not readable (0220): its attributes are still to be kept.
    if (!old) old = FileDescriptor(sys.openat(dir, base, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
    struct stat opened {};
    if (old && (sys.fstat(old.get(), &opened) != 0 || !SameInode(opened, target.status))) {
      CannotReplace(name, "it was replaced by another program meanwhile");
    }
  }

  // A new file is made the way any program makes one, so that the umask or
  // the folder's default ACL decides its permissions; an existing one gets
  // its own back on the descriptor below.
  const bool fresh = !exists || rules.replaceEntry;
  NewFile temp = CreateExclusive(dir, target.dirPath, target.base, ".tmp", true,
                                 fresh && !rules.mode ? rules.createMode : 0600);
  const bool beside = static_cast<bool>(temp.fd);
  if (!beside) {
    // A new file cannot be made where its temporary file could not be, and
    // the work file is only ever replaced whole.
    if (!exists || rules.replaceEntry) CannotOpen(name, temp.error);
    const int besideError = temp.error;
    const std::string tempPath = TempFolder();
    FileDescriptor tempDir(sys.open(tempPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (tempDir) {
      temp = CreateExclusive(tempDir.get(), tempPath, "fnu-" + target.base, ".tmp", true);
    }
    if (!temp.fd) {
      CannotReplace(name, "no temporary file can be made beside it (" + ReasonText(besideError) +
                              ") nor in " + tempPath);
    }
    temp.dirFd = tempDir.release();  // closed below, after the temporary file is gone
  }
  const FileDescriptor tempDirOwner(beside ? -1 : temp.dirFd);
  TempGuard removeTemp{temp};
  std::optional<SignalCleanup> removeOnSignal;
  if (!temp.unnamed)
    removeOnSignal.emplace(SignalCleanup::Action::kRemove, temp.dirFd, temp.name.c_str());

  bool renameKeepsAll = beside;
  if (rules.owner || rules.group) {
    (void)sys.fchown(temp.fd.get(), rules.owner.value_or(static_cast<uid_t>(-1)),
                     rules.group.value_or(static_cast<gid_t>(-1)));
  }
  if (rules.mode) {
    if (sys.fchmod(temp.fd.get(), *rules.mode) != 0) CannotReplace(name, ReasonText(errno));
  } else if (!fresh) {
    renameKeepsAll = CopyMetadata(old.get(), target.status, temp.fd.get()) && beside;
  }
  if (exists && !rules.replaceEntry && target.status.st_nlink > 1) renameKeepsAll = false;

  {
    OutputFile out(FileDescriptor(sys.dup(temp.fd.get())), name, rules.bufferSize);
    produce(out);
    sys.step("new file written");
    if (rules.durable && renameKeepsAll) out.sync();
    out.close();
  }

  // Just before the target changes: is it still the file it was? (The work
  // file is replaced whatever another window did to it meanwhile.)
  if (exists && !rules.replaceEntry) {
    struct stat now {};
    if (sys.fstatat(dir, base, &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(now, target.status)) {
      CannotReplace(name, rules.expected ? rules.changedReason
                                         : "it was replaced by another program meanwhile");
    }
    if (rules.expected && IdentityOf(now) != *rules.expected) {
      CannotReplace(name, rules.changedReason);
    }
  }

  if (renameKeepsAll && temp.unnamed) {
    if (const int error = GiveName(temp, target.base); error != 0) {
      CannotReplace(name, "its temporary file cannot be given a name: " + ReasonText(error));
    }
    removeOnSignal.emplace(SignalCleanup::Action::kRemove, temp.dirFd, temp.name.c_str());
  }
  if (renameKeepsAll) {
    // Renamed by name, but only once that name is seen to be still ours: in
    // a folder others may write, the temporary file could have been swapped.
    struct stat mine {};
    struct stat named {};
    if (sys.fstat(temp.fd.get(), &mine) != 0 ||
        sys.fstatat(dir, temp.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameInode(mine, named)) {
      CannotReplace(name, "its temporary file was changed by another program");
    }
    if (sys.renameat(dir, temp.name.c_str(), dir, base) == 0) {
      removeTemp.keep = true;
      sys.step("renamed");
      if (rules.durable) (void)sys.fsync(dir);
      return Reopened(temp.fd.get());
    }
    // A file mounted on its own (a container's bind mount) cannot be renamed
    // over; it can still be written in place.
    if ((errno != EBUSY && errno != EXDEV) || !exists || rules.replaceEntry) {
      CannotReplace(name, ReasonText(errno));
    }
  }

  // In place: back up the old content, then write into the file itself.
  if (!oldReadable) {
    CannotReplace(name,
                  "it must be written in place to keep what it has, and its old content cannot "
                  "be read for a backup");
  }
  FileDescriptor into(sys.openat(dir, base, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!into) CannotOpen(name, errno);
  {
    struct stat opened {};
    if (sys.fstat(into.get(), &opened) != 0 || !SameInode(opened, target.status) ||
        (rules.expected && IdentityOf(opened) != *rules.expected)) {
      CannotReplace(name, rules.expected ? rules.changedReason
                                         : "it was replaced by another program meanwhile");
    }
  }
  NewFile backup = CreateExclusive(dir, target.dirPath, target.base, ".bak");
  if (!backup.fd) {
    const std::string tempPath = TempFolder();
    FileDescriptor tempDir(sys.open(tempPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (tempDir) {
      backup = CreateExclusive(tempDir.get(), tempPath, "fnu-" + target.base, ".bak");
      backup.dirFd = tempDir.release();
    }
  }
  const FileDescriptor backupDirOwner(backup.dirFd != dir ? backup.dirFd : -1);
  if (!backup.fd) {
    CannotReplace(name,
                  "it must be written in place, and no backup of its old content can be made "
                  "beside it or in " +
                      TempFolder());
  }
  const std::string backupPath = backup.dirPath + "/" + backup.name;
  if (const int error = CopyContent(old.get(), backup.fd.get(), true); error != 0) {
    sys.unlinkat(backup.dirFd, backup.name.c_str(), 0);
    CannotReplace(name, "no backup of its old content can be made: " + ReasonText(error));
  }
  const SignalCleanup tellOnSignal(SignalCleanup::Action::kTellKept, -1, backupPath.c_str());
  sys.step("backup synced");
  if (const int error = CopyContent(temp.fd.get(), into.get(), rules.durable); error != 0) {
    if (CopyContent(backup.fd.get(), into.get(), true) == 0) {
      sys.unlinkat(backup.dirFd, backup.name.c_str(), 0);
      throw FileError("Cannot write", name, "",
                      ReasonText(error) + "; the file was restored as it was");
    }
    throw FileError("Cannot write", name, "",
                    ReasonText(error) + "; its old content is kept in \"" + backupPath + "\"");
  }
  sys.step("written in place");
  sys.unlinkat(backup.dirFd, backup.name.c_str(), 0);
  return Reopened(into.get());
}

void CheckReplaceable(const std::string& name, const ReplaceRules& rules) {
  if (name.empty()) CannotOpen(name, ENOENT);
  const Located target = Locate(name, rules);
  if (rules.expected && (!target.exists || IdentityOf(target.status) != *rules.expected)) {
    CannotReplace(name, rules.changedReason);
  }
}

void ReplaceFile(const std::string& name, std::initializer_list<std::string_view> pieces,
                 const ReplaceRules& rules) {
  ReplaceFileWith(
      name,
      [pieces](OutputFile& file) {
        for (std::string_view piece : pieces) file.write(piece);
      },
      rules);
}

}  // namespace fnu
