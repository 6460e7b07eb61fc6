#pragma once

namespace fnu {

inline constexpr const char* kNoDisplayMessage =
    "file-numeration: no display to open the window on. Start it from a desktop "
    "session, or set DISPLAY (X11) or WAYLAND_DISPLAY.\n";

// Whether a window can be shown: Qt gives up with a bare abort when it finds
// no display, so the program checks first.
bool HasDisplay();

}  // namespace fnu
