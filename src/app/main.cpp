// The `quill` executable: one subcommand per job (see `quill --help`).
#include <iostream>
#include <string>
#include <vector>

#include "app/DevCommand.h"
#include "app/NotificationsCommand.h"
#include "app/RunCommand.h"
#include "app/Serve.h"
#include "cli/Tool.h"
#include "platform/Timeline.h"

// Registers the subcommands and runs the one named by the arguments, passing them on without the
// program name. The status is kept in a variable so that the "exit" mark is set after the command
// has finished.
int main(int argc, char** argv) {
  quill::cli::Tool tool("quill", "The game shell on a desktop, and the update service it reads");
  quill::app::AddRunCommand(tool, argv[0]);
  quill::app::AddDevCommand(tool, argv[0]);
  quill::app::AddServeCommand(tool);
  quill::app::AddNotificationsCommand(tool, argv[0]);
  const int status = tool.Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  quill::platform::MarkTimeline("exit");
  return status;
}
