// The line reader with blocks of 1 to 64 bytes, reading ahead or not, against
// a plain model of its rules, so that every line end split across two reads
// and every line longer than the block is reached. Input: one byte for the
// block size (its top bit: read ahead), then the file.
#include <cstdint>
#include <string>
#include <vector>

#include "files/line_file.h"
#include "fuzz_support.h"

namespace {

struct Line {
  std::string text;
  std::string end;
  bool operator==(const Line&) const = default;
};

std::vector<Line> ModelLines(std::string_view file) {
  std::vector<Line> lines;
  while (!file.empty()) {
    const std::size_t lf = file.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back({std::string(file), ""});
      break;
    }
    const bool crLf = lf > 0 && file[lf - 1] == '\r';
    lines.push_back({std::string(file.substr(0, crLf ? lf - 1 : lf)), crLf ? "\r\n" : "\n"});
    file.remove_prefix(lf + 1);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fnu::fuzz::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block = 1 + data[0] % 64;
  const auto ahead =
      (data[0] & 0x80) != 0 ? fnu::LineReader::ReadAhead::kYes : fnu::LineReader::ReadAhead::kNo;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  fnu::fuzz::WriteFile("in.nc", file);

  fnu::InputFile input("in.nc");
  fnu::LineReader reader(input, block, ahead);
  std::vector<Line> lines;
  std::string_view line;
  while (reader.next(line)) lines.push_back({std::string(line), std::string(reader.lineEnd())});
  fnu::fuzz::Check(lines == ModelLines(file), "lines as the model splits them");
  return 0;
}
