#pragma once
// The loose authoring folder of `quill dev`. Every module folder in it (Hall/, Game1/, ...) is
// built the way quill-pack builds it (unsigned, uncompressed, and scripts packed even when they do
// not compile, so that their errors come up as the shell's script errors) into a session folder
// that the shell then reads as its packaged content. So the loose files run through the shell's
// own loader, bindings and Lua environment. Each build rewrites only the bundles that changed and
// tells which assets changed since the last good build of their module.
//
// Threads: Build may run on any thread, one build at a time; nothing else touches the object while
// it runs.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/bundle/BundleFormat.h"
#include "platform/bundle/Digest.h"

namespace quill::app {

enum class ChangeKind { Added, Changed, Removed };

struct AssetChange {
  std::string packagePath;  // "Hall/Texts/welcome.txt"
  ChangeKind kind = ChangeKind::Changed;
  platform::AssetType type = platform::AssetType::Bytes;
};

// One module's part of a build: an error (its previous content stays in place) or its changes.
struct ModuleBuildOutcome {
  std::string module;
  std::string error;
  std::vector<std::string> warnings;
  std::vector<AssetChange> changes;
};

class DevContent {
 public:
  // The folder holding the modules: DIR/AssetsPackage when there is one (the folder quill-pack's
  // --assets names), else DIR itself (a copy of content/demo/v1, say).
  static std::filesystem::path ModulesFolder(const std::filesystem::path& dir);
  // True when `dir` holds loose content rather than packed one: a module folder "Hall" with its
  // files, and no "Hall_AB".
  static bool IsAuthoringFolder(const std::filesystem::path& dir);

  DevContent(std::filesystem::path modulesFolder, std::filesystem::path sessionRoot);

  // Builds every module folder into the session folder. Modules whose content did not change and
  // that built without a problem are left out of the result.
  std::vector<ModuleBuildOutcome> Build();

  const std::filesystem::path& ModulesFolderPath() const { return modulesFolder_; }
  std::vector<std::string> ModuleNames() const;

 private:
  struct Snapshot {
    std::map<std::string, platform::Sha256Digest> sources;  // package path -> digest of the file
    std::map<std::string, platform::AssetType> types;
    std::map<std::string, platform::Sha256Digest> bundles;  // bundle file -> digest of its bytes
  };

  ModuleBuildOutcome BuildOne(const std::string& module);

  std::filesystem::path modulesFolder_;
  std::filesystem::path sessionRoot_;
  std::map<std::string, Snapshot> built_;  // by module, as of its last good build
};

}  // namespace quill::app
