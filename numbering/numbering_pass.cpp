#include "numbering/numbering_pass.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "editor/editor_text.h"
#include "editor/file_error.h"
#include "editor/line_file.h"

namespace fnu {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Room for the digits of the largest double, 309, and a sign.
constexpr std::size_t kWholeNumberRoom = 320;

// Writes an already whole value into `room`. Block numbers are rounded
// doubles, and reading the text back gives the same double, so the running
// number can stay a double without drifting from its text.
std::string_view FormatWhole(double whole, char* room) {
  if (whole == 0) whole = 0;  // drops the sign of -0
  std::to_chars_result result;
  if (std::fabs(whole) < 0x1p63) {
    result = std::to_chars(room, room + kWholeNumberRoom, static_cast<std::int64_t>(whole));
  } else {
    result = std::to_chars(room, room + kWholeNumberRoom, whole, std::chars_format::fixed, 0);
  }
  return std::string_view(room, static_cast<std::size_t>(result.ptr - room));
}

[[noreturn]] void RefuseNumber(const std::string& sourceName, const std::string& reason) {
  throw FileError("Cannot number", sourceName, "", reason);
}

bool IsWorkFile(const std::string& sourceName) {
  std::error_code error;
  return std::filesystem::equivalent(sourceName, kWorkFileName, error);
}

}  // namespace

double FieldValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t numberBegin = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  const std::size_t integerEnd = i;
  if (i < text.size() && text[i] == '.') {
    std::size_t j = i + 1;
    while (j < text.size() && IsDigit(text[j])) ++j;
    if (j > i + 1 || integerEnd > numberBegin) i = j;
  }
  if (i == numberBegin) return 0;

  double value = 0;
  const auto result =
      std::from_chars(text.data() + numberBegin, text.data() + i, value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    // Too many digits before the point overflow; only digits after it can
    // underflow.
    bool huge = false;
    for (std::size_t k = numberBegin; k < integerEnd; ++k) huge = huge || text[k] != '0';
    value = huge ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

std::string WholeNumberText(double value) {
  char room[kWholeNumberRoom];
  return std::string(FormatWhole(std::round(value), room));
}

void NumberFile(const std::string& sourceName, const std::string& startText,
                const std::string& incrementText) {
  // std::round rounds halves away from zero, as WholeNumberText does.
  double blockNumber = std::round(FieldValue(startText));
  const double increment = FieldValue(incrementText);
  if (!std::isfinite(blockNumber)) RefuseNumber(sourceName, "the starting number is too large");
  if (!std::isfinite(increment)) RefuseNumber(sourceName, "the increment is too large");

  // The source is opened before the work file is emptied, so a source that
  // cannot be read leaves the previous work file alone.
  InputFile source(sourceName);
  // Numbering the work file itself: emptying it would destroy the source, so
  // it is read in full first.
  std::optional<LineReader> inMemory;
  if (IsWorkFile(sourceName)) inMemory.emplace(ReadWholeFile(source));
  LineReader streaming(source);
  LineReader& lines = inMemory ? *inMemory : streaming;

  OutputFile work(kWorkFileName, kWorkFileName);
  char room[kWholeNumberRoom];
  std::string_view line;
  std::uintmax_t lineNumber = 0;
  while (lines.next(line)) {
    ++lineNumber;
    if (blockNumber > 0) {
      if (!std::isfinite(blockNumber)) {
        RefuseNumber(sourceName,
                     "the block number of line " + std::to_string(lineNumber) + " is too large");
      }
      work.write("N");
      work.write(FormatWhole(blockNumber, room));
      work.write(" ");
    }
    work.write(line);
    work.write(kCrLf);
    blockNumber = std::round(blockNumber + increment);
  }
  work.close();
}

}  // namespace fnu
