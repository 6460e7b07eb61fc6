#pragma once

#include <QFont>
#include <array>
#include <cstdint>
#include <string_view>

namespace fnu {

// A quick upper bound of how wide lines of bytes are drawn in a font, so that
// the editor wraps only when some line may not fit: wrapping costs a lot on
// a huge program, and laying out every line to measure it would too.
class LineWidths {
 public:
  LineWidths(const QFont& font, int tabWidth);

  // The widest line of `text` in pixels, lines ending at CR or LF.
  int widest(std::string_view text) const;

 private:
  // The widest part of one line between CRs, in 1/64 pixel.
  std::int64_t lineWidth(const unsigned char* begin, const unsigned char* end) const;

  // What each byte can take at most on screen, in 1/64 pixel.
  std::array<std::int32_t, 256> byteWidths_{};
};

}  // namespace fnu
