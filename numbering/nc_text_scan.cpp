#include "numbering/nc_text_scan.h"

namespace fnu::scan {

std::size_t SkipBracket(std::string_view text, std::size_t at) {
  int depth = 0;
  for (; at < text.size(); ++at) {
    if (text[at] == '[') ++depth;
    if (text[at] == ']' && --depth == 0) return at + 1;
  }
  return at;
}

std::size_t SkipFiller(std::string_view text, std::size_t at) {
  for (at = SkipBlanks(text, at); at < text.size() && text[at] == '('; at = SkipBlanks(text, at)) {
    const std::size_t close = text.find(')', at);
    if (close == std::string_view::npos) return text.size();
    at = close + 1;
  }
  return at;
}

bool OnlyCommentsFrom(std::string_view text, std::size_t at) {
  for (at = SkipBlanks(text, at); at < text.size(); at = SkipBlanks(text, at)) {
    if (text[at] == ';' || text[at] == '\r') return true;
    if (text[at] != '(') return false;
    const std::size_t close = text.find(')', at);
    if (close == std::string_view::npos) return true;
    at = close + 1;
  }
  return true;
}

void AssignKeyOf(std::string_view digits, std::string& key) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos || digits[first] == '.') {
    key.assign(1, '0');
    if (first != std::string_view::npos) key.append(digits.substr(first));
    return;
  }
  key.assign(digits.substr(first));
}

std::string KeyOf(std::string_view digits) {
  std::string key;
  AssignKeyOf(digits, key);
  return key;
}

bool StartsWithUpper(std::string_view text, std::size_t at, std::string_view prefix) {
  if (at + prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

}  // namespace fnu::scan
