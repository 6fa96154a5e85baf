#pragma once
// A fresh folder per test under QUILL_TEST_TMP, and the messages of the error records logged since
// the fixture started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Logger.h"

namespace quill::testing {

inline std::filesystem::path ScratchFolder() {
  const char* root = std::getenv("QUILL_TEST_TMP");
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path folder = std::filesystem::path(root != nullptr ? root : "/tmp/quill-test") /
                                 test->test_suite_name() / test->name();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// The message part of every error record ("<header> \n <message> ").
inline std::vector<std::string> ErrorMessages() {
  std::vector<std::string> messages;
  for (const std::string& record : LoggerInspection::ErrorList()) {
    const size_t start = record.find("\n ") + 2;
    messages.push_back(record.substr(start, record.size() - start - 1));
  }
  return messages;
}

inline std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string contents(std::filesystem::file_size(file), '\0');
  in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
  return contents;
}

inline void Put(const std::filesystem::path& file, const std::string& contents) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << contents;
}

// Every entry under `folder`, relative and sorted, folders marked with a trailing "/".
inline std::vector<std::string> Tree(const std::filesystem::path& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string name = std::filesystem::relative(entry.path(), folder).generic_string();
    if (entry.is_directory() && !entry.is_symlink()) name += "/";
    entries.push_back(name);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace quill::testing
