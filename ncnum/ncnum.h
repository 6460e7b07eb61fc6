#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace fnu {

inline constexpr const char* kNcnumVersion = "ncnum 0.1.0";

// The ncnum command: numbers NC programs from the command line. `args` are
// the arguments after the program's name. Returns the exit code: 0 when all
// went well, 1 when a file failed, 2 for a usage error.
int RunNcnum(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace fnu
