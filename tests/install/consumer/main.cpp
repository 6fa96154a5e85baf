// Uses a library from the top of the shell (the launch's version check) and one from the content
// pipeline, so that linking pulls in every library below them.
#include <iostream>

#include "cli/Tool.h"
#include "pack/Publishing.h"
#include "startup/BuildUtils.h"

int main() {
  std::cout << quill::cli::VersionText("consumer") << "\n";
  const bool newer = quill::BuildUtils::CheckIsNewVersion("1.9.9", "1.10.0");
  const auto fields = quill::pack::ParseVersion("1.10.0");
  std::cout << "1.10.0 is newer than 1.9.9: " << (newer ? "yes" : "no") << "\n";
  return newer && fields && (*fields)[1] == 10 ? 0 : 1;
}
