#include <cstdio>
#include <string>
#include <vector>

#include "ncnum/ncnum.h"

int main(int argc, char* argv[]) {
  return fnu::RunNcnum(std::vector<std::string>(argv + 1, argv + argc), stdin, stdout, stderr);
}
