#pragma once
// Scripts a scene object in Lua: runs the module script `luaScriptName` in a private environment
// (globals readable, its own definitions private, "self" = this component) and passes trigger
// contacts and the "OnAnimatorEvent" animation event to the functions the script defines.
// Main thread only.
#include <string>

#include "platform/Collider.h"
#include "platform/Component.h"
#include "platform/lua/Handles.h"

namespace quill {

namespace platform {
class ComponentRegistry;
}

class LuaInteract : public platform::Component {
 public:
  LuaInteract() = default;
  explicit LuaInteract(std::string scriptName) : luaScriptName(std::move(scriptName)) {}

  // Runs when the component is created; public for scripts too. Nothing without a script name.
  void SetUp();
  void OnEnable() {}
  // Runs when the component is destroyed; public for scripts too.
  void TearDown();

  void OnCreate() override { SetUp(); }
  void OnDestroyed() override { TearDown(); }
  void OnTriggerEnter(platform::Collider& other) override;
  void OnTriggerExit(platform::Collider& other) override;
  void OnTriggerStay(platform::Collider& other) override;
  void OnAnimationEvent(const std::string& function, const std::string& argument) override;

  // Before set-up the dotted module name; afterwards the chunk name the loader gave.
  std::string luaScriptName;
  platform::lua::LuaTable scriptEnv;

 private:
  friend void RegisterLuaInteractType(platform::ComponentRegistry& registry);
  void CallHandler(const platform::lua::LuaFunction& handler, platform::Collider& other);

  // The module name the last set-up started from (what a copy of the object must run).
  std::string setUpFrom_;

  platform::lua::LuaFunction luaTriggerEnter;
  platform::lua::LuaFunction luaTriggerExit;
  platform::lua::LuaFunction luaTriggerStay;
  platform::lua::LuaFunction luaAnimatorEvent;
};

// Adds the component type "LuaInteract" (property "luaScriptName") to `registry`: content that
// carries it runs its script once the object tree exists. EnsureLuaInteractType adds it to the
// global registry once; the Lua host's faces call it.
void RegisterLuaInteractType(platform::ComponentRegistry& registry);
void EnsureLuaInteractType();

}  // namespace quill
