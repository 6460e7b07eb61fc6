// FieldValue against strtod on the prefix that the rules call a number, and
// WholeNumberText read back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "numbering/numbering_pass.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The rules, written out again: blanks, sign, digits, point, digits.
double ReferenceValue(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t\n");
  if (i == std::string::npos) return 0;
  const std::size_t begin = i;
  if (text[i] == '+' || text[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    std::size_t after = i + 1;
    while (after < text.size() && IsDigit(text[after])) ++after;
    if (after > i + 1 || digits > 0) i = after, digits += 1;
  }
  if (digits == 0) return 0;
  return std::strtod(text.substr(begin, i - begin).c_str(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const double value = fnu::FieldValue(text);
  const double reference = ReferenceValue(text);
  fnu::fuzz::Check(value == reference || (std::isnan(value) && std::isnan(reference)),
                   "FieldValue reads the leading number as strtod does");
  if (std::isfinite(value)) {
    const std::string whole = fnu::WholeNumberText(value);
    fnu::fuzz::Check(whole != "-0", "no negative zero");
    fnu::fuzz::Check(whole.find_first_not_of("-0123456789") == std::string::npos,
                     "only digits and a sign");
    fnu::fuzz::Check(std::strtod(whole.c_str(), nullptr) == std::round(value) + 0.0,
                     "WholeNumberText reads back as the rounded value");
  }
  return 0;
}
