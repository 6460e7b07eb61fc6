// ncnum's option parsing: any arguments end in an exit code of 0, 1 or 2 and
// never in a crash. Arguments are the input cut at NUL bytes; those holding a
// "/" are dropped, so that every file named stays in the scratch folder.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ncnum/ncnum.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fnu::fuzz::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string arg;
  for (std::size_t i = 0; i <= size && args.size() < 16; ++i) {
    if (i == size || data[i] == '\0') {
      if (arg.find('/') == std::string::npos) args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  fnu::fuzz::WriteFile("a.nc", "%\nO1 (A)\nN10 G0 X1\n/N20 GOTO 10\nG71 P10 Q20\nM30\n");
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fputs("N5 G1\nM99 P5\n", in);
  std::rewind(in);
  const int exitCode = fnu::RunNcnum(args, in, out, err);
  for (std::FILE* file : {in, out, err}) std::fclose(file);
  fnu::fuzz::Check(exitCode == 0 || exitCode == 1 || exitCode == 2, "exit code 0, 1 or 2");
  return 0;
}
