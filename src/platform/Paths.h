#pragma once
// The three content roots of the application.
//   packagedRoot    content shipped read-only with the application
//   persistentRoot  the writable data folder; downloaded updates and the settings store live here
//   temporaryCache  a folder the system may clear at any time
//   dataFolder      the application's data folder: the "Assets" folder of the authoring tree when
//                   the shell runs from one (tools and tests), otherwise empty
// The executable sets them from its flags; Defaults gives the per-user locations otherwise.
#include <filesystem>
#include <string>

namespace quill::platform {

struct Paths {
  std::filesystem::path packagedRoot;
  std::filesystem::path persistentRoot;
  std::filesystem::path temporaryCache;
  std::filesystem::path dataFolder;

  // packagedRoot: "package" beside the executable; persistentRoot: $XDG_DATA_HOME/quill or
  // ~/.local/share/quill; temporaryCache: $XDG_CACHE_HOME/quill or ~/.cache/quill. Without a home
  // folder, both fall back to the system's temporary folder.
  static Paths Defaults(const std::filesystem::path& executablePath);
};

}  // namespace quill::platform
