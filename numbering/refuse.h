#pragma once

#include <string>

#include "files/file_error.h"

namespace fnu {

// Stops a run that cannot keep a program's meaning: nothing is written, and
// the message names the file and why.
[[noreturn]] inline void Refuse(const std::string& sourceName, const std::string& reason) {
  throw FileError("Cannot number", sourceName, "", reason);
}

}  // namespace fnu
