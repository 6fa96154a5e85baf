#pragma once
// `quill dev DIR` (and `quill run --content DIR`): the game run from a loose authoring folder for
// development, with live reload (see DevSession). This is the one place where loose files are
// chosen as content: `quill run` on a package never reads them, and refuses a packaged root that
// holds loose files instead of packed ones.
#include <filesystem>
#include <memory>
#include <string>

#include "app/RunCommand.h"
#include "platform/Engine.h"
#include "platform/Paths.h"

namespace quill::cli {
class Tool;
}

namespace quill::app {

// Adds `dev` with its options to the tool.
void AddDevCommand(cli::Tool& tool, const std::string& executable);

// The folders of one dev session: the authoring folder's modules, and the session folder the
// built content goes to (made at Prepare, removed with the object), which the engine reads as its
// packaged root.
class DevFolders {
 public:
  // Checks the authoring folder and the roots, makes the session folder and points `paths` at it
  // (and, unless the options name one, the persistent root at the development one). Null with the
  // reason in `error` when the session cannot run.
  static std::unique_ptr<DevFolders> Prepare(const RunOptions& options, platform::Paths& paths,
                                             std::string& error);
  ~DevFolders();
  DevFolders(const DevFolders&) = delete;
  DevFolders& operator=(const DevFolders&) = delete;

  const std::filesystem::path& Modules() const { return modules_; }
  const std::filesystem::path& Session() const { return session_; }

 private:
  DevFolders(std::filesystem::path modules, std::filesystem::path session)
      : modules_(std::move(modules)), session_(std::move(session)) {}

  std::filesystem::path modules_;
  std::filesystem::path session_;
};

// Runs the dev session until the game quits, a signal ends it or `seconds` pass. Returns the exit
// code: 0, or 1 when the folder never built far enough to start the game.
int RunDev(const RunOptions& options, const DevFolders& folders, platform::Engine& engine,
           double seconds);

// The line every dev session starts with.
std::string DevBanner(const std::filesystem::path& folder);

}  // namespace quill::app
