#pragma once

#include <cstdint>
#include <functional>

namespace fnu {

// Told now and then how far a long run has come (bytes done of `total`, 0
// when unknown); answers false to ask the run to stop. A run asked to stop
// throws Cancelled before it replaces any file, so that stopping leaves every
// file as it was. An empty Progress is never asked.
using Progress = std::function<bool(std::uintmax_t done, std::uintmax_t total)>;

// Not a failure, so not a std::exception: handlers that report failures let
// it pass.
class Cancelled {};

// Asks `progress`, when there is one, and throws Cancelled when it says stop.
inline void ReportProgress(const Progress& progress, std::uintmax_t done, std::uintmax_t total) {
  if (progress && !progress(done, total)) throw Cancelled();
}

}  // namespace fnu
