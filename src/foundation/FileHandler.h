#pragma once
// Named text files of the scripts, kept in the folder "FileCache" of the temporary cache (which the
// system may clear between runs).
//
// A name without an extension gets ".txt"; "save" is the file "<cache>/FileCache/save.txt". A name
// comes from a script, so it must stay inside the folder: an empty name, an absolute one, one with
// a
// ".." part, a backslash or a NUL is refused with a warning on the engine console and the neutral
// result. Text is written as UTF-8 with a byte-order mark and replaces the file in one step
// (GameUtility::ReplaceFileContents); reading drops the mark when there is one.
//
// Errors never escape. Main thread only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/MonoSingleton.h"

namespace quill {

class FileHandler : public MonoSingleton<FileHandler> {
 public:
  // The file's whole text. "" after the warning "Cannot find file : <fileName>" when it does not
  // exist, after a warning when the name is refused, and after the SafeReadAllText error record
  // when it cannot be read.
  std::string ReadAllText(std::string_view fileName);
  // Replaces the file's text with `data`; a failure is written to the console as an info line.
  void WriteAllText(std::string_view fileName, std::string_view data);

  // The cache folder, ending in "/FileCache/".
  const std::filesystem::path& Folder() const { return folder_; }

 protected:
  // Creates the folder when it is missing.
  void Init() override;

 private:
  std::optional<std::filesystem::path> PathOf(std::string_view fileName) const;

  std::filesystem::path folder_;
};

}  // namespace quill
