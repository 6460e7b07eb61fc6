#include "files/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "files/file_error.h"
#include "files/locate.h"
#include "files/new_file.h"
#include "files/replace.h"
#include "files/system_calls.h"

namespace fnu {

namespace {

constexpr std::size_t kRandomAndEnding = sizeof(".12345678.bak") - 1;

// Whether `entry` is named as a backup of the file `stem` describes.
bool NamedAsBackup(const std::string& entry, const std::string& stem) {
  if (!entry.ends_with(".bak") || entry.size() < 1 + kRandomAndEnding) return false;
  const std::string named = entry.substr(1, entry.size() - 1 - kRandomAndEnding);
  return named == stem || named == "fnu-" + stem;
}

// The entries of a folder named as backups of `stem` that this user or the
// file's owner made: another user cannot plant one.
std::optional<std::string> BackupIn(int dirFd, const std::string& stem, uid_t fileOwner) {
  FileDescriptor listed(sys.openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  DIR* folder = listed ? ::fdopendir(listed.get()) : nullptr;
  if (folder == nullptr) return std::nullopt;
  listed.release();
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    struct stat status {};
    if (!NamedAsBackup(name, stem) ||
        sys.fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
        (status.st_uid != ::geteuid() && status.st_uid != fileOwner)) {
      continue;
    }
    found = name;
    break;
  }
  ::closedir(folder);
  return found;
}

std::string Joined(const std::string& folder, const std::string& entry) {
  if (folder == ".") return entry;
  return folder.ends_with('/') ? folder + entry : folder + "/" + entry;
}

}  // namespace

std::optional<InterruptedSave> FindInterruptedSave(const std::string& name) {
  std::optional<Located> at;
  try {
    at = Locate(name, LinkRules{});
  } catch (const FileError&) {
    return std::nullopt;  // reading or writing it reports why
  }
  if (!at->exists || !S_ISREG(at->status.st_mode)) return std::nullopt;
  const std::string stem = BackupStem(at->base, at->status);
  if (auto found = BackupIn(at->dir.get(), stem, at->status.st_uid)) {
    return InterruptedSave{name, Joined(at->dirPath, *found)};
  }
  for (const std::string& folder : {TempFolder(), StateFolder()}) {
    if (folder.empty()) continue;
    FileDescriptor fd(sys.open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    if (!fd) continue;
    if (auto found = BackupIn(fd.get(), stem, at->status.st_uid)) {
      return InterruptedSave{name, Joined(folder, *found)};
    }
  }
  return std::nullopt;
}

namespace {

// The backup, open, once it is seen to be still the one found for the file.
FileDescriptor OpenBackupOf(const InterruptedSave& save) {
  const std::optional<InterruptedSave> now = FindInterruptedSave(save.file);
  if (!now || now->backup != save.backup) {
    throw FileError("Cannot restore", save.file, "",
                    "\"" + save.backup + "\" is no longer a backup of it");
  }
  FileDescriptor fd(sys.open(save.backup.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!fd) throw FileError("Cannot open", save.backup, " for reading", ReasonText(errno));
  return fd;
}

void CopyInto(int from, const std::string& shownName, OutputFile& to) {
  std::vector<char> block(kDefaultBlockSize);
  for (off_t at = 0;;) {
    const ssize_t got = sys.pread(from, block.data(), block.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileError("Cannot read", shownName, "", ReasonText(errno));
    if (got == 0) return;
    to.write(std::string_view(block.data(), static_cast<std::size_t>(got)));
    at += got;
  }
}

}  // namespace

void RestoreInterruptedSave(const InterruptedSave& save) {
  const FileDescriptor backup = OpenBackupOf(save);
  struct stat now {};
  if (::stat(save.file.c_str(), &now) != 0) {
    throw FileError("Cannot restore", save.file, "", ReasonText(errno));
  }
  // The file as it is now, mixed: it must not change while it is restored.
  ReplaceFileWith(
      save.file, [&](OutputFile& out) { CopyInto(backup.get(), save.backup, out); },
      ReplaceRules{.regularFilesOnly = true,
                   .expected = IdentityOf(now),
                   .changedReason = "it changed on disk while it was being restored"});
  DiscardInterruptedSave(save);
}

void DiscardInterruptedSave(const InterruptedSave& save) {
  if (sys.unlinkat(AT_FDCWD, save.backup.c_str(), 0) != 0 && errno != ENOENT) {
    throw FileError("Cannot remove", save.backup, "", ReasonText(errno));
  }
}

}  // namespace fnu
