#include "ncnum/check.h"

#include <exception>

#include "numbering/nc_check.h"

namespace fnu {

int CheckPair(const std::string& original, const std::string& numbered, const NumberingRules& rules,
              std::FILE* out, std::FILE* err) {
  CheckOptions options;
  options.machine = rules.machine;
  options.dialect = rules.dialect;
  try {
    const std::optional<CheckDifference> difference =
        CheckNumberedFiles(original, numbered, options);
    if (difference) {
      std::fprintf(err, "ncnum: \"%s\" is not \"%s\" renumbered: %s\n", numbered.c_str(),
                   original.c_str(), difference->message().c_str());
      return 1;
    }
  } catch (const std::exception& failure) {
    std::fprintf(err, "ncnum: %s\n", failure.what());
    return 1;
  }
  std::fprintf(out,
               "\"%s\" is \"%s\" with only block numbers changed; every jump names its block\n",
               numbered.c_str(), original.c_str());
  return 0;
}

}  // namespace fnu
