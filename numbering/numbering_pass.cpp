#include "numbering/numbering_pass.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <optional>

#include "editor/line_file.h"
#include "numbering/block_number.h"
#include "numbering/line_numberer.h"

namespace fnu {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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
  LineNumberer numberer(sourceName, startText, incrementText, NumberingRules{});

  // The source is opened before the work file is emptied, so a source that
  // cannot be read leaves the previous work file alone.
  InputFile source(sourceName, InputFile::Kind::kRegularOnly);
  // Numbering the work file itself: emptying it would destroy the source, so
  // it is read in full first.
  std::optional<LineReader> lines;
  if (IsWorkFile(sourceName)) {
    lines.emplace(ReadWholeFile(source));
  } else {
    lines.emplace(source);
  }

  OutputFile work(kWorkFileName, kWorkFileName);
  numberer.writeAll(*lines, work);
  work.close();
}

}  // namespace fnu
