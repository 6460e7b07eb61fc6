#include "numbering/nc_extensions.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "numbering/nc_dialect.h"

namespace fnu {

namespace {

std::vector<std::string> CollectExtensions() {
  std::vector<std::string> extensions;
  for (const DialectRow& row : Dialects()) {
    std::istringstream words(row.extensions);
    std::string extension;
    while (words >> extension) {
      if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) {
        extensions.push_back(extension);
      }
    }
  }
  return extensions;
}

}  // namespace

std::span<const char* const> NcFileExtensions() {
  // Read once: the table is the program's own and does not change while it
  // runs.
  static const std::vector<std::string> extensions = CollectExtensions();
  static const std::vector<const char*> pointers = [] {
    std::vector<const char*> result;
    for (const std::string& extension : extensions) result.push_back(extension.c_str());
    return result;
  }();
  return pointers;
}

}  // namespace fnu
