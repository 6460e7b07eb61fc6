#include "numbering/block_number.h"

#include <charconv>

namespace fnu {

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
