#include "window/match_list.h"

#include <algorithm>
#include <cstring>

namespace fnu {

namespace {

// Looked at between two reports of progress.
constexpr std::size_t kReportEvery = std::size_t{1} << 22;

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

// The next place at or after `from` where `what` starts in `text`, or npos.
std::size_t NextMatch(std::string_view text, std::string_view what, bool matchCase,
                      std::size_t from) {
  if (matchCase) return text.find(what, from);
  const char first = FoldAscii(what.front());
  const char other = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
  for (std::size_t at = from; at + what.size() <= text.size(); ++at) {
    const char c = text[at];
    if ((c == first || c == other) && SameIgnoringCase(text.substr(at, what.size()), what)) {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view MatchList::original(std::size_t i) const {
  if (matched.empty()) return what;
  return std::string_view(matched).substr(i * what.size(), what.size());
}

MatchList FindMatches(std::string_view text, std::string_view what, std::string_view with,
                      bool matchCase, const Progress& progress) {
  MatchList matches;
  matches.what = what;
  matches.with = with;
  matches.matchCase = matchCase;
  std::size_t nextReport = kReportEvery;
  for (std::size_t at = NextMatch(text, what, matchCase, 0); at != std::string_view::npos;
       at = NextMatch(text, what, matchCase, at + what.size())) {
    matches.at.push_back(at);
    if (!matchCase) matches.matched.append(text.substr(at, what.size()));
    if (at >= nextReport) {
      ReportProgress(progress, at, text.size());
      nextReport = at + kReportEvery;
    }
  }
  ReportProgress(progress, text.size(), text.size());
  return matches;
}

PieceRange RangeOfPiece(const MatchList& matches, std::size_t first, std::size_t last,
                        bool forward) {
  const std::int64_t growth = matches.growth();
  // Forward, the matches before the piece are replaced already and those in
  // it not yet; back, those before it are taken back and those in it not yet.
  const std::int64_t shift = forward ? static_cast<std::int64_t>(first) * growth : 0;
  const std::uint64_t begin = matches.at[first] + shift;
  const std::uint64_t lastEnd =
      matches.at[last - 1] + shift +
      (forward ? matches.what.size()
               : static_cast<std::int64_t>(last - 1 - first) * growth + matches.with.size());
  return {begin, lastEnd - begin};
}

bool RewritePiece(const MatchList& matches, std::size_t first, std::size_t last, bool forward,
                  std::string_view range, std::string& into) {
  into.clear();
  into.reserve(static_cast<std::size_t>(static_cast<std::int64_t>(range.size()) +
                                        static_cast<std::int64_t>(last - first) *
                                            (forward ? matches.growth() : -matches.growth())));
  const std::uint64_t start = matches.at[first];
  std::size_t read = 0;
  for (std::size_t i = first; i < last; ++i) {
    // Between matches the text is as it was found, so gaps keep their size.
    const std::size_t gapEnd =
        read + static_cast<std::size_t>(
                   matches.at[i] - (i == first ? start : matches.at[i - 1] + matches.what.size()));
    const std::string_view now = forward ? matches.original(i) : std::string_view(matches.with);
    const std::string_view then = forward ? std::string_view(matches.with) : matches.original(i);
    if (gapEnd + now.size() > range.size() || range.substr(gapEnd, now.size()) != now) return false;
    into.append(range.substr(read, gapEnd - read));
    into.append(then);
    read = gapEnd + now.size();
  }
  if (read != range.size()) return false;
  return true;
}

}  // namespace fnu
