// Runs the numbering pass alone, as the window would, for timing.
#include <cstdio>
#include <exception>

#include "numbering/numbering_pass.h"

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fputs("usage: bench-number-file SOURCE START INCREMENT (writes Text.txt here)\n", stderr);
    return 2;
  }
  try {
    fnu::NumberFile(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
