#pragma once

#include <optional>
#include <string>

#include "files/snapshot.h"

namespace fnu {

// The file this window last loaded, renumbered or saved, as it was then, so
// that a save can ask before it replaces changes another program made.
class SeenFile {
 public:
  void remember(const std::string& name, const FileSnapshot& snapshot);
  // Takes the file's snapshot from disk, as it is right after this window
  // wrote or read it; forgets the file when it cannot be read.
  void rememberOnDisk(const std::string& name);
  void forget() { seen_.reset(); }

  // Whether `name` leads to the remembered file (by its name, or by its
  // device and inode under another name) and that file now holds other
  // bytes. A file never seen, or gone since, is not "changed". Reads the
  // whole file.
  bool changedOnDisk(const std::string& name) const;

 private:
  struct Seen {
    std::string name;
    FileSnapshot snapshot;
  };
  std::optional<Seen> seen_;
};

}  // namespace fnu
