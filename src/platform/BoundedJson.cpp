#include "platform/BoundedJson.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace quill::platform {

namespace {

std::nullopt_t Refuse(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::optional<nlohmann::json> ParseBoundedJson(std::string_view text, size_t maxBytes, std::string* why,
                                               int maxDepth) {
  // 1. The size, before any work.
  if (text.size() > maxBytes) {
    return Refuse(why, "JSON larger than its limit of " + std::to_string(maxBytes) + " bytes");
  }
  // 2. The parse, refusing a container below the last allowed level. The parser itself keeps its
  //    levels on the heap; the callback sees each container's level (0 for the outermost) before
  //    its contents, and a refused one is skipped rather than built, so nothing deeper is kept.
  bool tooDeep = false;
  const auto limitDepth = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                       event == nlohmann::json::parse_event_t::array_start;
    if (opens && depth >= maxDepth) tooDeep = true;
    return !tooDeep;
  };
  nlohmann::json value = nlohmann::json::parse(text, limitDepth, /*allow_exceptions=*/false);
  // 3. Refused as a whole, whatever part of it was kept.
  if (tooDeep) return Refuse(why, "JSON nested deeper than " + std::to_string(maxDepth) + " levels");
  if (value.is_discarded()) return Refuse(why, "not valid JSON");
  return value;
}

std::optional<nlohmann::json> ReadBoundedJsonFile(const std::filesystem::path& file, size_t maxBytes,
                                                  std::string* why, int maxDepth) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(file, error);
  if (!error && size > maxBytes) {
    return Refuse(why, "JSON larger than its limit of " + std::to_string(maxBytes) + " bytes");
  }
  std::ifstream in(file, std::ios::binary);
  if (error || !in) return Refuse(why, "cannot read " + file.string());
  // One byte past its size: a file that grew since then reads as cut short, never as whole.
  std::string text;
  text.resize(static_cast<size_t>(size) + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) return Refuse(why, "cannot read " + file.string());
  return ParseBoundedJson(text, maxBytes, why, maxDepth);
}

}  // namespace quill::platform
