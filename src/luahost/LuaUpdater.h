#pragma once
// Forwards the frame, late-frame and fixed-step calls to the script globals "Update(dt, udt)",
// "LateUpdate()" and "FixedUpdate(step)", read at the last Restart. A failing script function is
// logged each time and stays connected. Lives on the LuaManager's object. Main thread only.
#include "platform/Component.h"
#include "platform/lua/Handles.h"

namespace quill {

namespace platform::lua {
class State;
}

class LuaUpdater : public platform::Component {
 public:
  void OnInit(platform::lua::State* luaEnv) { Restart(luaEnv); }
  void Restart(platform::lua::State* luaEnv);
  void OnDispose();

  void OnFrame() override;
  void OnLateFrame() override;
  void OnFixedStep() override;
  void OnDestroyed() override { OnDispose(); }

  bool HasUpdate() const { return luaUpdate.IsValid(); }
  bool HasLateUpdate() const { return luaLateUpdate.IsValid(); }
  bool HasFixedUpdate() const { return luaFixedUpdate.IsValid(); }

 private:
  platform::lua::LuaFunction luaUpdate;
  platform::lua::LuaFunction luaLateUpdate;
  platform::lua::LuaFunction luaFixedUpdate;
};

}  // namespace quill
