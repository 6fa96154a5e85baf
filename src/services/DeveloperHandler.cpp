/*
 * Keeps the developer switch and gives typed access to the settings store. Init registers
 * ReadDebugSwitch as the source of the debug state, and OnStart loads the stored value, so code
 * that asks earlier doesn't see it yet.
 */
#include "services/DeveloperHandler.h"

#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/Engine.h"

namespace quill {

namespace {

platform::SettingsStore& Store() { return platform::Engine::Current().Settings(); }

// Answers false while no handler exists, and tests that first so Instance() isn't called without
// one.
bool ReadDebugSwitch() {
  return DeveloperHandler::HasInstance() && DeveloperHandler::Instance().IsDebugServer();
}

}  // namespace

void DeveloperHandler::Init() { GameUtility::SetDebugVersionSource(&ReadDebugSwitch); }

void DeveloperHandler::OnStart() {
  Logger::Log("-------- DeveloperHandler Start --------");
  is_debug_server = GetBool(DEBUG_SERVER_KEY, false);
}

void DeveloperHandler::SetDebugServer(bool value) {
  // An unchanged value is neither logged nor written.
  if (value == is_debug_server) return;
  Logger::Log("-------- DeveloperHandler SetDebugServer -------- value = {0}", value);
  is_debug_server = value;
  SetBool(DEBUG_SERVER_KEY, value);
}

void DeveloperHandler::SetInt(std::string_view key, int64_t value) { Store().SetInt(key, value); }

int64_t DeveloperHandler::GetInt(std::string_view key, int64_t default_value) {
  return Store().GetInt(key, default_value);
}

void DeveloperHandler::SetString(std::string_view key, std::string_view value) {
  Store().SetString(key, value);
}

std::string DeveloperHandler::GetString(std::string_view key, std::string_view default_value) {
  return Store().GetString(key, default_value);
}

void DeveloperHandler::SetBool(std::string_view key, bool value) { SetInt(key, value ? 1 : 0); }

bool DeveloperHandler::GetBool(std::string_view key, bool default_value) {
  // Booleans are stored as 1 or 0, and only 1 reads as true: a stored 2 gives false.
  return GetInt(key, default_value ? 1 : 0) == 1;
}

}  // namespace quill
