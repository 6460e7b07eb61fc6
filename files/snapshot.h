#pragma once

#include <cstdint>
#include <string>

#include "files/line_file.h"

namespace fnu {

// A file as a program last saw it: which file it was and what it held. Taken
// when the window loads, renumbers or saves a file, so that a later save can
// tell whether someone else changed the file on disk meanwhile.
struct FileSnapshot {
  FileIdentity identity;
  // XXH3 (64 bits) of every byte. The identity alone misses a program that
  // writes through a shared memory mapping: neither size nor times change.
  std::uint64_t contentHash = 0;

  friend bool operator==(const FileSnapshot&, const FileSnapshot&) = default;
};

// What a file on disk is now, compared with a snapshot of it.
enum class DiskState {
  kUnchanged,  // the same bytes (it may have been touched or replaced by a copy)
  kChanged,    // other bytes
  kGone,       // no file under the name any more
};

// The hash of `size` bytes, the same one FileSnapshot and InputFile keep.
std::uint64_t ContentHash(const char* data, std::size_t size);

// Reads the whole file behind an open descriptor from its start, without
// moving its position. Throws FileError naming `shownName`.
FileSnapshot SnapshotOf(int fd, const std::string& shownName);

// Opens the named regular file (following links) and snapshots it.
FileSnapshot TakeSnapshot(const std::string& name);

// A snapshot of the file `file` read from its start to its end: its identity
// when opened and the hash of what was read, without reading it again.
// Throws FileError when `file` is not a regular file or was not read whole.
FileSnapshot SnapshotOfRead(const InputFile& file);

// Whether the named file still holds what `snapshot` saw. Reads the file
// whole; an unreadable file is reported by a FileError.
DiskState CompareWithDisk(const std::string& name, const FileSnapshot& snapshot);

}  // namespace fnu
