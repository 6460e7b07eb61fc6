#include "window/line_widths.h"

#include <QFontMetricsF>
#include <QString>
#include <algorithm>
#include <climits>
#include <cmath>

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

int LineWidths::widest(std::string_view text) const {
  std::int64_t widest = 0;
  std::int64_t line = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n' || byte == '\r') {
      widest = std::max(widest, line);
      line = 0;
    } else {
      line += byteWidths_[byte];
    }
  }
  widest = std::max(widest, line);
  // Room for kerning and for rounding in the layout of a whole line.
  const std::int64_t pixels = widest / 64 + widest / 64 / 32 + 4;
  return static_cast<int>(std::min<std::int64_t>(pixels, INT_MAX));
}

}  // namespace fnu
