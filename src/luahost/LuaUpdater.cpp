/*
 * Looks up three script functions once and keeps their handles, then calls them from the engine's
 * frame, late-frame and fixed-step hooks. A global that a script reassigns later is not picked up
 * until Restart runs again. Each call's result goes through one helper that logs a failure and
 * leaves the handle in place, so the next tick tries again.
 */
#include "luahost/LuaUpdater.h"

#include "foundation/Logger.h"
#include "platform/Engine.h"
#include "platform/lua/State.h"

namespace quill {

namespace {
void LogFailure(const char* what, const platform::lua::CallResult<void>& result) {
  if (!result) {
    Logger::LogError(std::string(what) + result.Error().message + "\n" + result.Error().traceback);
  }
}
}  // namespace

void LuaUpdater::Restart(platform::lua::State* luaEnv) {
  // A null environment leaves the current handles as they were; it does not release them.
  if (luaEnv == nullptr) return;
  luaUpdate = luaEnv->GetFunction("Update");
  luaLateUpdate = luaEnv->GetFunction("LateUpdate");
  luaFixedUpdate = luaEnv->GetFunction("FixedUpdate");
}

void LuaUpdater::OnDispose() {
  luaUpdate.Release();
  luaLateUpdate.Release();
  luaFixedUpdate.Release();
}

void LuaUpdater::OnFrame() {
  if (!luaUpdate.IsValid()) return;
  const platform::Time& time = GetEngine().GetTime();
  LogFailure("luaUpdate err : ", luaUpdate.Call(static_cast<float>(time.deltaTime),
                                                static_cast<float>(time.unscaledDeltaTime)));
}

void LuaUpdater::OnLateFrame() {
  if (luaLateUpdate.IsValid()) LogFailure("luaLateUpdate err : ", luaLateUpdate.Call());
}

void LuaUpdater::OnFixedStep() {
  if (!luaFixedUpdate.IsValid()) return;
  LogFailure("luaFixedUpdate err : ",
             luaFixedUpdate.Call(static_cast<float>(GetEngine().GetTime().fixedDeltaTime)));
}

}  // namespace quill
