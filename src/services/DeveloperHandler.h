#pragma once
// The developer switch: one persistent flag, the debug server. Scripts read and set it; the service
// handlers read it through GameUtility::IsDebugVersion() when they start (the attribution service
// then runs in sandbox mode, analytics uses its debug project), so a change reaches them only at
// the next launch.
//
// Stored in the settings store under "DEBUG_SERVER_KEY" as the integer 1 (true) or 0 (false); on
// reading, only 1 counts as true. The flag is false until the component has started, in its first
// frame. A singleton component; main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/MonoSingleton.h"

namespace quill {

class DeveloperHandler : public MonoSingleton<DeveloperHandler> {
 public:
  static constexpr std::string_view DEBUG_SERVER_KEY = "DEBUG_SERVER_KEY";

  bool IsDebugServer() const { return is_debug_server; }
  // A new value is logged, kept and stored; the same value again does nothing at all.
  void SetDebugServer(bool value);

  // Reads the stored flag.
  void OnStart() override;

 protected:
  // Makes GameUtility::IsDebugVersion() read this switch.
  void Init() override;

 private:
  static void SetInt(std::string_view key, int64_t value);
  static int64_t GetInt(std::string_view key, int64_t default_value);
  static void SetString(std::string_view key, std::string_view value);
  static std::string GetString(std::string_view key, std::string_view default_value);
  static void SetBool(std::string_view key, bool value);
  static bool GetBool(std::string_view key, bool default_value);

  bool is_debug_server = false;
};

}  // namespace quill
