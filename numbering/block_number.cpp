#include "numbering/block_number.h"

#include <charconv>
#include <cmath>

namespace fnu {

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

}  // namespace fnu
