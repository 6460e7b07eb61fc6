#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fnu {

// What a piece of an NC line is, for colouring and for following jumps.
enum class NcWordKind : std::uint8_t {
  kPlain,        // blanks and anything unread
  kBlockNumber,  // N10 at the start of a block
  kProgram,      // O1234, :1234, %
  kGCode,
  kMCode,
  kAxis,   // X Y Z A B C U V W I J K R
  kFeed,   // F S E
  kTool,   // T D H
  kOther,  // any other address word: P Q L ...
  kComment,
  kMacro,       // #1, [#1+2], IF, WHILE, EQ ...
  kJump,        // the word that jumps: GOTO, M97, G71 and the P of M97 P10
  kJumpTarget,  // the digits a jump names
  kSkip,        // the block-skip mark and its level
};

struct NcWord {
  NcWordKind kind = NcWordKind::kPlain;
  std::uint32_t begin = 0;  // within the line
  std::uint32_t end = 0;
};

// One way a line names a block, as the window reads it: the trigger word
// ("GOTO", or a letter and a code such as M97) and the address whose number
// is the block; no address: the number right after the trigger, with or
// without the block address. Made from the rows of the dialect table.
struct WordJump {
  std::string keyword;  // "GOTO"; empty when letter and code say it
  char letter = 0;
  int code = 0;
  char address = 0;

  friend bool operator==(const WordJump&, const WordJump&) = default;
};

// What the window needs to know of a control's NC text to read its words.
struct NcWordRules {
  char blockAddress = 'N';  // 0: the block number is a leading integer
  double largest = 99999;   // the largest block number the control takes
  bool parentheses = true;  // (comments)
  bool semicolon = true;    // ; comments to the end of the line
  std::vector<WordJump> jumps;
};

// Cuts one line (without its line end) into words; `words` is cleared first.
void ReadWords(std::string_view line, const NcWordRules& rules, std::vector<NcWord>& words);

// The digits of a number without leading zeros ("0" stays "0").
std::string BlockKey(std::string_view digits);

// The line's block number word, if it has one: its digits' span.
struct BlockNumberSpan {
  bool found = false;
  std::uint32_t wordBegin = 0;  // the address letter
  std::uint32_t begin = 0;      // the digits
  std::uint32_t end = 0;
};
BlockNumberSpan FindBlockNumber(std::string_view line, const std::vector<NcWord>& words);

}  // namespace fnu
