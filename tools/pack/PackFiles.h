#pragma once
// File helpers of the content pipeline. Every file is written to a temporary name beside its place
// and renamed into it, so an interrupted build never leaves a half-written file.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/BundleResult.h"

namespace quill::pack {

using platform::BundleResult;
using platform::BundleStatus;

BundleResult<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path);

// Creates the parent folders as needed.
BundleStatus WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes);
BundleStatus WriteTextAtomic(const std::filesystem::path& path, std::string_view text);

// Puts the finished folder `staged` in the place of `target` (removing what was there), so the
// target never mixes files of two builds.
BundleStatus ReplaceDirectory(const std::filesystem::path& staged, const std::filesystem::path& target);

std::span<const uint8_t> AsBytes(std::string_view text);
std::string_view AsText(std::span<const uint8_t> bytes);

BundleStatus PackFailure(std::string message);

}  // namespace quill::pack
