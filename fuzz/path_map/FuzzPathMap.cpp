// Fuzz target: arbitrary bytes as a module's asset path map ("AssetsMap.bytes"), added under one
// module and then looked up the way the bundle manager looks up what it loads. Every path the map
// took must be found again in the bundle that holds it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assetbundles/AssetsPathMapping.h"
#include "foundation/Logger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quill::AssetsPathMapping map;
  (void)map.AddContent(std::string_view(reinterpret_cast<const char*>(data), size), "Hall");
  std::optional<std::string> bundle, asset, module;
  for (std::string_view line : {"", "a", "hall/a.prefab"}) {
    (void)map.MapAssetPath(std::string(line), bundle, asset, module);
  }
  // The first line's asset path ("<bundle>,<asset path>"): once mapped, its bundle lists it and
  // belongs to a module.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  const size_t comma = line.find(',');
  const std::string path(comma == std::string_view::npos
                             ? std::string_view()
                             : line.substr(comma + 1, line.find(',', comma + 1) - comma - 1));
  if (comma != std::string_view::npos && map.MapAssetPath(path, bundle, asset, module)) {
    const auto& names = map.GetAllAssetNames(*bundle);
    if (std::find(names.begin(), names.end(), path) == names.end()) __builtin_trap();
    if (!map.GetModuleName(*bundle) || map.GetAssetBundleName(path) != bundle) __builtin_trap();
  }
  quill::LoggerInspection::Reset();
  return 0;
}
