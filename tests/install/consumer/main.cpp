// A game of its own that embeds the shell under its own main. Without arguments it checks a library
// from the top of the shell (the launch's version check) and one from the content pipeline, so that
// linking pulls in every library below them; with arguments it is the shell's `run` command.
#include <iostream>
#include <string>
#include <vector>

#include "app/RunCommand.h"
#include "cli/Tool.h"
#include "pack/Publishing.h"
#include "startup/BuildUtils.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    quill::cli::Tool tool("consumer", "A game that embeds the shell");
    quill::app::AddRunCommand(tool, argv[0]);
    return tool.Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  }
  std::cout << quill::cli::VersionText("consumer") << "\n";
  const bool newer = quill::BuildUtils::CheckIsNewVersion("1.9.9", "1.10.0");
  const auto fields = quill::pack::ParseVersion("1.10.0");
  std::cout << "1.10.0 is newer than 1.9.9: " << (newer ? "yes" : "no") << "\n";
  return newer && fields && (*fields)[1] == 10 ? 0 : 1;
}
