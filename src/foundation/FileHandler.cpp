#include "foundation/FileHandler.h"

#include <system_error>

#include "foundation/GameUtility.h"
#include "platform/Log.h"

namespace quill {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Creates the folder, leaving a console line when that is impossible (the writes then fail, each
// with its own line).
void EnsureFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) platform::Log("FileHandler cannot create " + folder.string() + ": " + error.message());
}

}  // namespace

void FileHandler::Init() {
  folder_ = GetEngine().GetPaths().temporaryCache / "FileCache" / "";
  EnsureFolder(folder_);
}

std::optional<fs::path> FileHandler::PathOf(std::string_view fileName) const {
  if (!GameUtility::IsSafeRelativePath(fileName)) {
    platform::LogWarning("FileHandler refused the file name \"" + std::string(fileName) +
                         "\": it must stay inside " + folder_.string());
    return std::nullopt;
  }
  std::string name(fileName);
  if (GameUtility::GetFileExtension(name).empty()) name += ".txt";
  return folder_ / name;
}

std::string FileHandler::ReadAllText(std::string_view fileName) {
  const std::optional<fs::path> path = PathOf(fileName);
  if (!path) return {};
  std::error_code error;
  if (!fs::is_regular_file(*path, error)) {
    platform::LogWarning("Cannot find file : " + std::string(fileName));
    return {};
  }
  // The Safe reader drops the byte-order mark and logs its own failures.
  return GameUtility::SafeReadAllText(path->string()).value_or("");
}

void FileHandler::WriteAllText(std::string_view fileName, std::string_view data) {
  const std::optional<fs::path> path = PathOf(fileName);
  if (!path) return;
  try {
    // The folder may have been cleared under us, or the name may hold subfolders.
    EnsureFolder(path->parent_path());
    std::string text(kByteOrderMark);
    text += data;
    const GameUtility::WriteResult result = GameUtility::ReplaceFileContents(path->string(), text);
    if (!result) platform::Log("FileHandler.WriteAllText " + path->string() + ": " + result.error);
  } catch (const std::exception& e) {
    platform::Log(std::string("FileHandler.WriteAllText: ") + e.what());
  }
}

}  // namespace quill
