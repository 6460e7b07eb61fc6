#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace fnu {

// An ASCII digit; unlike std::isdigit, free of the locale and of the sign of char.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value a number field stands for: the longest decimal number at its
// start, after blanks and line feeds, with an optional sign and point (".5"
// and "5." count). Whatever follows is ignored ("12abc" is 12, "1,5" is 1,
// "1e3" is 1); the point is a full stop in every locale; no number is 0.
double FieldValue(std::string_view text);

// The value rounded to a whole number, halves away from zero, written out in
// full decimal digits: no plus sign, no leading zeros, no separators, and
// never "-0".
std::string WholeNumberText(double value);

// From 2^53 on not every whole number is a double, so adding 1 can change
// nothing and one number would repeat on every line: block numbers stop
// below it.
inline constexpr double kLargestExactWhole = 0x1p53 - 1;

// Room for the digits of the largest double, 309, and a sign.
inline constexpr std::size_t kWholeNumberRoom = 320;

// Writes an already whole value into `room`. Block numbers are rounded
// doubles, and reading the text back gives the same double, so the running
// number can stay a double without drifting from its text.
std::string_view FormatWhole(double whole, char* room);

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
  // The text points into this object's own room.
  BlockNumber(const BlockNumber&) = delete;
  BlockNumber& operator=(const BlockNumber&) = delete;

  double value() const { return value_; }

  // Starts again from a whole value, as when numbers wrap around.
  void reset(double value) {
    value_ = value;
    textValid_ = false;
  }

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
  double increment_;
  bool wholeStep_;
  std::uint64_t step_;
  char room_[kWholeNumberRoom];
  char* begin_ = room_;
  char* end_ = room_;
  bool textValid_ = false;
};

}  // namespace fnu
