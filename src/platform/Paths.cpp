/*
 * Works out the default content folders from the executable's location and the environment;
 * dataFolder stays empty.
 */
#include "platform/Paths.h"

#include <cstdlib>
#include <system_error>

namespace quill::platform {

// With the variable set to /data the result is /data/quill. An unset, empty or relative value
// falls through to HOME, then to the temporary folder, where the last part of homeRelative
// ("share" or ".cache") keeps the two roots apart.
static std::filesystem::path UserFolder(const char* xdgVariable, const char* homeRelative) {
  if (const char* xdg = std::getenv(xdgVariable); xdg != nullptr && *xdg == '/') {
    return std::filesystem::path(xdg) / "quill";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    return std::filesystem::path(home) / homeRelative / "quill";
  }
  std::error_code error;
  auto temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  return temp / "quill" / std::filesystem::path(homeRelative).filename();
}

Paths Paths::Defaults(const std::filesystem::path& executablePath) {
  Paths paths;
  std::error_code error;
  // Resolves symlinks, so the package folder is sought beside the real executable.
  auto exe = std::filesystem::weakly_canonical(executablePath, error);
  if (error) exe = executablePath;
  paths.packagedRoot = exe.parent_path() / "package";
  paths.persistentRoot = UserFolder("XDG_DATA_HOME", ".local/share");
  paths.temporaryCache = UserFolder("XDG_CACHE_HOME", ".cache");
  return paths;
}

}  // namespace quill::platform
