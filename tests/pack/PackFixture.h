#pragma once
// An authoring folder with two modules, built by quill-pack in the tests:
//   Hall: Lua scripts, a PNG, a prefab naming the PNG and a WAV, a WAV, a JPEG in a variant
//         folder, an ignored folder, a hidden file, and pack.rules
//   Poker: one Lua script
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quill::testing {

struct ContentTree {
  std::filesystem::path assets;  // the folder holding AssetsPackage/
  std::filesystem::path module(const std::string& name) const { return assets / "AssetsPackage" / name; }
};

ContentTree MakeContent(const std::filesystem::path& root);

// Every regular file below `root`, relative path -> bytes.
std::map<std::string, std::vector<uint8_t>> FilesBelow(const std::filesystem::path& root);

// A fresh scratch folder named after the running test.
std::filesystem::path TestDir();

}  // namespace quill::testing
