#pragma once

// Small readers of NC text shared by the line scanner and the reading of a
// whole text. Not part of the numbering interface.

#include <string>
#include <string_view>

#include "numbering/block_number.h"

namespace fnu::scan {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

inline std::size_t SkipDigits(std::string_view text, std::size_t at) {
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at;
}

inline bool AllDigits(std::string_view text) {
  return !text.empty() && SkipDigits(text, 0) == text.size();
}

// Past a bracketed expression starting at `at`, nested brackets included; an
// unclosed one runs to the end of the line.
std::size_t SkipBracket(std::string_view text, std::size_t at);

// Past blanks and "(...)" comments from `at` on; an unclosed comment runs to
// the end of the line. The control reads neither, so a word's letter and its
// value may stand on either side of them: "GOTO (END) 3", "P(START)10".
std::size_t SkipFiller(std::string_view text, std::size_t at);

// Nothing but blanks and comments from `at` on: "(...)" groups, an unclosed
// "(" that runs to the end of the line, or ";" and the rest of the line.
bool OnlyCommentsFrom(std::string_view text, std::size_t at);

// A block number as a key: its digits without leading zeros ("0" for none
// but zeros); a decimal block number keeps its fraction.
std::string KeyOf(std::string_view digits);
// The same into `key`, keeping its room: for a key read on every line.
void AssignKeyOf(std::string_view digits, std::string& key);

// Whether the text at `at` starts with `prefix`, letters in either case.
bool StartsWithUpper(std::string_view text, std::size_t at, std::string_view prefix);

}  // namespace fnu::scan
