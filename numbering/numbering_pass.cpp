#include "numbering/numbering_pass.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The running block number and its text. Formatting a number for every line
// costs more than copying the line, so while the number and the increment are
// small whole numbers, as nearly always, the text is advanced by decimal
// addition instead; otherwise it is formatted afresh when needed.
class BlockNumber {
 public:
  BlockNumber(double start, double increment)
      : value_(start),
        increment_(increment),
        wholeStep_(increment >= 0 && increment < 0x1p32 && increment == std::floor(increment)),
        step_(wholeStep_ ? static_cast<std::uint64_t>(increment) : 0) {}

  double value() const { return value_; }

  std::string_view text() {
    if (!textValid_) {
      const std::string_view formatted = FormatWhole(value_, room_);
      // Kept at the end of the room, so that a carry can put a digit in front.
      end_ = room_ + kWholeNumberRoom;
      begin_ = end_ - formatted.size();
      std::memmove(begin_, formatted.data(), formatted.size());
      textValid_ = true;
    }
    return std::string_view(begin_, static_cast<std::size_t>(end_ - begin_));
  }

  void advance() {
    // Below 2^52 the sum of two whole numbers is exact and needs no rounding.
    if (wholeStep_ && value_ >= 0 && value_ < 0x1p52) {
      value_ += increment_;
      if (textValid_) addToText(step_);
    } else {
      value_ = std::round(value_ + increment_);
      textValid_ = false;
    }
  }

 private:
  void addToText(std::uint64_t carry) {
    char* digit = end_;
    while (carry != 0) {
      --digit;
      if (digit < begin_) {
        begin_ = digit;
        *digit = '0';
      }
      unsigned sum = static_cast<unsigned>(*digit - '0') + static_cast<unsigned>(carry % 10);
      carry /= 10;
      if (sum >= 10) {
        sum -= 10;
        ++carry;
      }
      *digit = static_cast<char>('0' + sum);
    }
  }

  double value_;
  const double increment_;
  const bool wholeStep_;
  const std::uint64_t step_;
  char room_[kWholeNumberRoom];
  char* begin_ = room_;
  char* end_ = room_;
  bool textValid_ = false;
};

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
  const double start = std::round(FieldValue(startText));
  const double increment = FieldValue(incrementText);
  if (!std::isfinite(start)) RefuseNumber(sourceName, "the starting number is too large");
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
  BlockNumber blockNumber(start, increment);
  std::string_view line;
  std::uintmax_t lineNumber = 0;
  while (lines.next(line)) {
    ++lineNumber;
    if (blockNumber.value() > 0) {
      if (!std::isfinite(blockNumber.value())) {
        RefuseNumber(sourceName,
                     "the block number of line " + std::to_string(lineNumber) + " is too large");
      }
      work.write("N");
      work.write(blockNumber.text());
      work.write(" ");
    }
    work.write(line);
    work.write(kCrLf);
    blockNumber.advance();
  }
  work.close();
}

}  // namespace fnu
