#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "window/engine.h"

namespace fnu {

// Every match of a Replace All, found once in the text as it was, so that
// the replacement can be made, taken back and made again piece by piece:
// match i stands at `at[i]` in the text before the replacement.
struct MatchList {
  std::string what;
  std::string with;
  bool matchCase = true;
  std::vector<std::uint64_t> at;
  // The bytes each match had, what.size() apiece, where case was ignored:
  // taking the replacement back must give "g1" back as "g1", not as "G1".
  std::string matched;

  std::size_t size() const { return at.size(); }
  // The bytes match i had before the replacement.
  std::string_view original(std::size_t i) const;
  // How much longer the text grows by each replacement (may be negative).
  std::int64_t growth() const {
    return static_cast<std::int64_t>(with.size()) - static_cast<std::int64_t>(what.size());
  }
};

// Finds every match of `what` in `text`, left to right and never
// overlapping, as the editor's own search goes through a text. Without
// `matchCase`, ASCII letters match either case; `what` must not be empty.
// Reports the bytes looked at to `progress`, of `text.size()`.
MatchList FindMatches(std::string_view text, std::string_view what, std::string_view with,
                      bool matchCase, const Progress& progress = {});

// One step of a replacement or of taking it back: the matches [first, last)
// in `range`, a piece of the text that starts at their first one and ends
// with their last. `forward` replaces what was found; otherwise the
// replacements go back to the bytes found. Gives the new piece, or nothing
// when a match's place does not hold what it should.
bool RewritePiece(const MatchList& matches, std::size_t first, std::size_t last, bool forward,
                  std::string_view range, std::string& into);

// Where the piece of matches [first, last) stands in the text, with the
// matches before `first` replaced when `forward` (and all of them taken back
// otherwise): its first byte and its length.
struct PieceRange {
  std::uint64_t begin;
  std::uint64_t length;
};
PieceRange RangeOfPiece(const MatchList& matches, std::size_t first, std::size_t last,
                        bool forward);

}  // namespace fnu
