// Writes a realistic 3D surface program: a header with "%", an O-number line,
// comments and a tool change, then millions of short motion lines, always the
// same for the same seed.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// Thousandths of a millimetre as the usual fixed-point text: -1500 is -1.500.
std::string Millimetres(long thousandths) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%ld.%03ld", thousandths < 0 ? "-" : "",
                std::labs(thousandths) / 1000, std::labs(thousandths) % 1000);
  return text;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4 || argc > 5) {
    std::fputs("usage: generate-nc-program LINES crlf|lf OUTPUT [SEED]\n", stderr);
    return 2;
  }
  const long lines = std::strtol(argv[1], nullptr, 10);
  const std::string lineEnd = std::string(argv[2]) == "lf" ? "\n" : "\r\n";
  const unsigned seed = argc == 5 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 1;
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }

  const char* header[] = {"%",
                          "O1001 (SURFACE FINISH)",
                          "(GENERATED FOR BENCHMARKING)",
                          "(T2 D6 BALL END MILL)",
                          "G21 G17 G40 G49 G80 G90",
                          "T2 M6",
                          "S12000 M3",
                          "G0 G54 X0.000 Y0.000",
                          "G43 H2 Z25.000 M8",
                          "G1 Z1.000 F800."};
  long written = 0;
  for (const char* line : header) {
    if (written++ < lines) std::fprintf(out, "%s%s", line, lineEnd.c_str());
  }
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> step(-250, 250);
  long x = 0;
  long y = 0;
  long z = 1000;
  while (written < lines - 3) {
    x += step(random);
    y += step(random);
    z += step(random) / 10;
    std::fprintf(out, "G1 X%s Y%s Z%s%s", Millimetres(x).c_str(), Millimetres(y).c_str(),
                 Millimetres(z).c_str(), lineEnd.c_str());
    ++written;
  }
  for (const char* line : {"G0 Z25.000 M9", "M30", "%"}) {
    if (written++ < lines) std::fprintf(out, "%s%s", line, lineEnd.c_str());
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
