#include "window/startup.h"

#include <cstdlib>

namespace fnu {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool HasDisplay() {
  // A platform chosen by hand (offscreen, vnc, ...) needs no display.
  return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

}  // namespace fnu
