// quill-pack: builds, signs and inspects the shell's asset bundles (see pack/PackCli.h).
#include <iostream>
#include <string>
#include <vector>

#include "pack/PackCli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return quill::pack::RunPackCommand(args, std::cout, std::cerr);
}
