#pragma once

#include <sys/stat.h>

#include <string>

#include "files/line_file.h"

namespace fnu {

// Where a name leads for writing: the folder that holds the final entry,
// open, and that entry's name in it. Every later step works relative to this
// descriptor, so a folder renamed or swapped for a link meanwhile cannot send
// a write elsewhere.
struct Located {
  FileDescriptor dir;
  std::string dirPath;  // for messages and the backup's full name
  std::string base;
  bool exists = false;
  struct stat status {};
  int ownDescriptor = -1;  // the name is /proc/<this process>/fd/N: N
  // A descriptor of another process (/proc/<pid>/fd/N) whose file has no
  // name to replace (a pipe, a device, a deleted file): only the kernel can
  // follow it. `status` is then that of the file it leads to.
  bool throughKernel = false;
};

// How links met on the way are treated.
struct LinkRules {
  // The final entry is replaced whatever it is: a link there is not followed.
  bool replaceEntry = false;
  // A link as the final entry is refused.
  bool refuseLinks = false;
};

// Walks `name` one component at a time through folder descriptors, following
// links by hand the way the kernel does (`..` after a link goes up from where
// the link led), so that any name the system accepts is found, however long.
// On the way, another user's link is followed only where that user could have
// sent the write anyway: never in a sticky folder anyone may write (unless it
// is the folder owner's), and then only to folders of that user or root's and
// to that user's own file. Throws FileError naming `name`.
Located Locate(const std::string& name, const LinkRules& rules);

}  // namespace fnu
