#pragma once

#include <cmath>

namespace fnu {

// Places and sizes are given in twips: 1440 to the logical inch, so 15 to one
// device-independent pixel at 96 dpi.
inline constexpr int kTwipsPerPixel = 15;

inline int TwipsToPixels(int twips) {
  return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel));
}

}  // namespace fnu
