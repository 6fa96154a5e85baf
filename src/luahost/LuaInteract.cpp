#include "luahost/LuaInteract.h"

#include "luahost/LuaManager.h"
#include "platform/Log.h"
#include "platform/lua/Lua.h"
#include "platform/prefab/ComponentRegistry.h"

namespace quill {

void LuaInteract::SetUp() {
  // 1. Nothing to run without a script.
  if (luaScriptName.empty()) return;
  // 2. The one environment.
  platform::lua::State* luaEnv = LuaManager::Instance().GetLuaEnv();
  if (luaEnv == nullptr) {
    platform::LogError("LuaInteract on '" + Object().Name() + "': no Lua environment");
    return;
  }
  // 3-4. A private table that reads through to the globals, with "self".
  scriptEnv = luaEnv->NewTable();
  platform::lua::LuaTable meta = luaEnv->NewTable();
  meta.Set("__index", luaEnv->Globals());
  scriptEnv.SetMetatable(meta);
  meta.Release();
  scriptEnv.Set("self", this);
  // 5. The script, from the loader.
  setUpFrom_ = luaScriptName;
  auto bytes = LuaManager::CustomLoader(luaScriptName);
  if (!bytes) return;
  // 6. Run it inside the private table.
  auto ran = luaEnv->DoString(*bytes, "LuaInteract", &scriptEnv);
  if (!ran) {
    platform::LogError(ran.Error().message + "\n" + ran.Error().traceback);
    return;
  }
  // 7. The handlers it defined.
  luaTriggerEnter = scriptEnv.GetFunction("OnTriggerEnter");
  luaTriggerExit = scriptEnv.GetFunction("OnTriggerExit");
  luaTriggerStay = scriptEnv.GetFunction("OnTriggerStay");
  luaAnimatorEvent = scriptEnv.GetFunction("OnAnimatorEvent");
  // Animators deliver their events as messages to the object's components.
  if (luaAnimatorEvent.IsValid()) {
    SetMessageHandler("OnAnimatorEvent",
                      [this](const std::string& argument) { OnAnimationEvent("OnAnimatorEvent", argument); });
  }
}

void LuaInteract::TearDown() {
  // This also runs after a SetUp that returned early, when some handles were never filled.
  SetMessageHandler("OnAnimatorEvent", nullptr);
  luaTriggerEnter.Release();
  luaTriggerExit.Release();
  luaTriggerStay.Release();
  luaAnimatorEvent.Release();
  scriptEnv.Release();
}

void LuaInteract::CallHandler(const platform::lua::LuaFunction& handler,
                              platform::Collider& other) {
  if (!handler.IsValid()) return;
  auto result = handler.Call(&other);
  // A script error is logged and goes no further; the handler is kept and runs again on the next
  // contact.
  if (!result) platform::LogException(result.Error().message + "\n" + result.Error().traceback);
}

void LuaInteract::OnTriggerEnter(platform::Collider& other) { CallHandler(luaTriggerEnter, other); }
void LuaInteract::OnTriggerExit(platform::Collider& other) { CallHandler(luaTriggerExit, other); }
void LuaInteract::OnTriggerStay(platform::Collider& other) { CallHandler(luaTriggerStay, other); }

void LuaInteract::OnAnimationEvent(const std::string& function, const std::string& argument) {
  if (function != "OnAnimatorEvent" || !luaAnimatorEvent.IsValid()) return;
  auto result = luaAnimatorEvent.Call(argument);
  if (!result) platform::LogException(result.Error().message + "\n" + result.Error().traceback);
}

void RegisterLuaInteractType(platform::ComponentRegistry& registry) {
  platform::ComponentType<LuaInteract> type("LuaInteract");
  type.About("runs a script for its object");
  // Content sets the script name where the component is created; the set-up runs when the whole
  // tree exists, so that the script finds its object's siblings and children.
  type.Custom(
      "luaScriptName",
      [](LuaInteract& interact, const nlohmann::json& json, platform::LoadContext& context) {
        if (!json.is_string()) {
          context.Warn("value of the wrong form");
          return;
        }
        interact.luaScriptName = json.get<std::string>();
        interact.SetUp();
      },
      [](const LuaInteract& interact, platform::SaveContext&) -> nlohmann::json {
        return interact.setUpFrom_.empty() ? interact.luaScriptName : interact.setUpFrom_;
      },
      true)
      .Describe("the script module run for the object once the whole tree exists (a string)");
  registry.Add(std::move(type));
}

void EnsureLuaInteractType() {
  static const bool registered = [] {
    RegisterLuaInteractType(platform::ComponentRegistry::Global());
    return true;
  }();
  (void)registered;
}

}  // namespace quill
