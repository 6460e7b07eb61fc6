#pragma once

#include <string>

namespace fnu::test {

// Every byte value, LF only as part of CR LF: lone CR, NUL and bytes
// 0x80-0xFF stand in the middle of lines, and an empty line comes last.
inline std::string AllByteValuesFile() {
  std::string file;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == '\n') {
      file += "\r\n";
    } else {
      file += static_cast<char>(byte);
    }
    if (byte % 64 == 63) file += "\r\n";
  }
  return file + "\r\n";
}

}  // namespace fnu::test
