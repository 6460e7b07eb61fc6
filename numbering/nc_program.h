#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "numbering/numbering_rules.h"

namespace fnu {

// The program of a computed reference that may name a block of any program.
inline constexpr std::size_t kAnyProgram = static_cast<std::size_t>(-1);

// Where a line refers to a block by its number.
struct BlockReference {
  enum class Kind {
    kLocal,     // a block of the program the line is in: GOTO n, M97 Pn, M96 Pn, ...
    kProgram,   // a block of another program of this file: M98 Pp Hn with Op here
    kCaller,    // a block of the calling program: M99 Pn in a subprogram
    kComputed,  // a number known only when the program runs: GOTO #22
    kUnclear,   // a number this reading cannot be sure of: GOTO +3, GOTO (X), P1 (X) 0
  };
  Kind kind = Kind::kLocal;
  std::size_t line = 0;   // index of the line holding the reference
  std::size_t begin = 0;  // the digits within the line, replaced when the block moves
  std::size_t end = 0;
  std::string key;          // the block number, without leading zeros
  std::size_t program = 0;  // the program whose block it names
  std::string words;        // how the line names it, for messages: "GOTO 3", "G71 P100"
};

// One line of the text, cut into the pieces numbering needs.
struct NcLine {
  // Kept small: a program of millions of lines holds one of these per line.
  std::size_t begin = 0;   // in the text
  std::uint32_t size = 0;  // without the line end
  std::uint32_t program = 0;
  // [0, headEnd): byte order mark, leading blanks and, with afterSlash, the
  // block-skip mark and its level; the new number goes there.
  std::uint32_t headEnd = 0;
  // Where the block's own text begins: after the head, and with afterSlash
  // also after blanks that followed the skip mark.
  std::uint32_t bodyBegin = 0;
  // The old N word [numberBegin, numberEnd) and the blanks after it.
  // numberBegin == numberEnd: none.
  std::uint32_t numberBegin = 0;
  std::uint32_t numberEnd = 0;
  std::uint32_t key = kNoKey;  // of the old N word, in NcText::keys
  std::uint8_t endSize = 0;
  bool skipped = false;     // takes no number by the skip rules
  bool toolChange = false;  // a T word
  bool hasM6 = false;
  bool named = false;  // starts with an Okuma sequence name (NLOOP1): no number goes before it

  static constexpr std::uint32_t kNoKey = static_cast<std::uint32_t>(-1);
};

struct NcProgram {
  std::string number;  // of its O line, without leading zeros; empty before the first
  std::size_t firstLine = 0;
  bool ends = false;  // holds M30 or M02: a main program, where M99 Pn jumps within it
  bool hasM6 = false;
};

// A text cut into lines and programs, with every reference found. A program
// begins at an O-number line (O1234 or :1234); lines before the first belong
// to an unnamed one. Local subroutines after M30 belong to their program, as
// M97 and M99 expect.
struct NcText {
  std::string_view text;
  std::vector<NcLine> lines;
  std::vector<NcProgram> programs;
  std::vector<BlockReference> references;
  std::vector<std::string> keys;  // the old block numbers, without leading zeros

  // The old block number of a line; empty when it carries none.
  const std::string& oldKey(const NcLine& line) const {
    static const std::string none;
    return line.key == NcLine::kNoKey ? none : keys[line.key];
  }

  std::string_view line(std::size_t index) const {
    return text.substr(lines[index].begin, lines[index].size);
  }
};

// Reads a text one line at a time, holding no line but the last: the steps
// of ReadNcText for a caller that streams its input.
class NcScanner {
 public:
  // `headOnly`: only where the number goes, the old one and the skip rules;
  // no words, references nor tool changes. Programs are still told apart.
  NcScanner(const std::string& sourceName, const NumberingRules& rules, bool headOnly = false);
  ~NcScanner();
  NcScanner(const NcScanner&) = delete;
  NcScanner& operator=(const NcScanner&) = delete;

  // The pieces of the next line, given without its line end; `begin` is
  // where it starts in the text, for callers that keep the text. The result
  // and key() stay valid until the next call. Its `key` field is not set.
  const NcLine& scan(std::string_view line, std::uint8_t endSize, std::size_t begin = 0);
  // The old block number of the line scan() gave last; empty when none.
  std::string_view key() const;
  // The programs begun so far; complete after the last line.
  const std::vector<NcProgram>& programs() const;
  // After the last line: every reference, resolved against the whole text.
  // Throws FileError when the P and Q of a lathe cycle cannot be told.
  std::vector<BlockReference> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads the text under the rules. Throws FileError naming `sourceName` when
// G70-G73 P/Q make it unclear whether the program is for a lathe or a mill.
NcText ReadNcText(const std::string& sourceName, std::string_view text,
                  const NumberingRules& rules);

}  // namespace fnu
