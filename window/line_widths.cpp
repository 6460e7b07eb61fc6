#include "window/line_widths.h"

#include <QFontMetricsF>
#include <QString>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace fnu {

LineWidths::LineWidths(const QFont& font, int tabWidth) {
  // A printable ASCII byte takes its own glyph's advance, a byte above 0x7F
  // the widest Latin-1 glyph (a character of several UTF-8 bytes gets the
  // room of several), a tab a full tab stop, a control byte the box with its
  // mnemonic in which Scintilla shows it.
  const QFontMetricsF metrics(font);
  const auto units = [](qreal pixels) { return static_cast<std::int32_t>(std::ceil(pixels * 64)); };
  std::int32_t widestAscii = 0;
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    byteWidths_[byte] = units(metrics.horizontalAdvance(QChar(byte)));
    widestAscii = std::max(widestAscii, byteWidths_[byte]);
  }
  std::int32_t widestHigh = widestAscii;
  for (int code = 0xA0; code <= 0xFF; ++code) {
    widestHigh = std::max(widestHigh, units(metrics.horizontalAdvance(QChar(code))));
  }
  for (int byte = 0x80; byte <= 0xFF; ++byte) byteWidths_[byte] = widestHigh;
  const std::int32_t control = units(metrics.horizontalAdvance(QStringLiteral("WWW")) + 8);
  for (int byte = 0; byte < 0x20; ++byte) byteWidths_[byte] = control;
  byteWidths_[0x7F] = control;
  byteWidths_['\t'] = units(metrics.horizontalAdvance(QLatin1Char(' ')) * tabWidth) + widestAscii;
  byteWidths_['\n'] = 0;
  byteWidths_['\r'] = 0;
}

std::int64_t LineWidths::lineWidth(const unsigned char* begin, const unsigned char* end) const {
  // Four sums at once: a huge program has hundreds of millions of bytes.
  std::int64_t sums[4] = {0, 0, 0, 0};
  bool carriageReturn = false;
  const unsigned char* at = begin;
  for (; end - at >= 4; at += 4) {
    for (int i = 0; i < 4; ++i) {
      sums[i] += byteWidths_[at[i]];
      carriageReturn |= at[i] == '\r';
    }
  }
  for (; at < end; ++at) {
    sums[0] += byteWidths_[*at];
    carriageReturn |= *at == '\r';
  }
  // A CR ends a line too; the one of a CR LF line end adds nothing.
  if (carriageReturn && std::find(begin, end, '\r') + 1 < end) {
    std::int64_t widest = 0;
    std::int64_t line = 0;
    for (at = begin; at < end; ++at) {
      line = *at == '\r' ? 0 : line + byteWidths_[*at];
      widest = std::max(widest, line);
    }
    return widest;
  }
  return sums[0] + sums[1] + sums[2] + sums[3];
}

int LineWidths::widest(std::string_view text) const {
  std::int64_t widest = 0;
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = at + text.size();
  while (at < end) {
    const auto* lineEnd = static_cast<const unsigned char*>(
        std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    if (lineEnd == nullptr) lineEnd = end;
    widest = std::max(widest, lineWidth(at, lineEnd));
    at = lineEnd + 1;
  }
  // Room for kerning and for rounding in the layout of a whole line.
  const std::int64_t pixels = widest / 64 + widest / 64 / 32 + 4;
  return static_cast<int>(std::min<std::int64_t>(pixels, INT_MAX));
}

}  // namespace fnu
