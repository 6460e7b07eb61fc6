#pragma once

#include <string>
#include <string_view>

namespace fnu {

// The work file, in the current working directory. Every pass rewrites it and
// nothing deletes it.
inline constexpr const char* kWorkFileName = "Text.txt";

// Reads the number at the start of a field text: after any spaces, tabs and
// line feeds, an optional sign, digits and an optional point with more digits
// (".5" and "5." count). Reading stops at the first character that cannot
// continue the number, so "12abc" gives 12, "1,5" gives 1 and "1e3" gives 1.
// The point is always a full stop, whatever the locale. No number gives 0.
double FieldValue(std::string_view text);

// The value rounded to a whole number, halves away from zero, written out in
// full decimal digits: no plus sign, no leading zeros, no separators, and
// never "-0".
std::string WholeNumberText(double value);

// Writes every line of the source file to the work file, in order: as "N",
// the block number, a space and the line while the block number is above 0,
// and as the line alone otherwise; each followed by CR LF. The block number
// starts at the rounded starting value and after every line becomes the
// rounded sum of itself and the increment.
// A starting value or increment too large to be a number is refused before
// any file is touched. When the pass fails part-way, the work file holds the
// lines processed before the failure.
void NumberFile(const std::string& sourceName, const std::string& startText,
                const std::string& incrementText);

}  // namespace fnu
