// The engine types scripts meet: scene objects, components, assets, bundles and routine handles.
#include "assetbundles/AssetBundleUtility.h"
#include "luahost/LuaExports.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/Texture.h"
#include "platform/lua/Lua.h"

// The markers stand at global scope with full names, ahead of the registrations below that use
// these types. SceneObject, Component and RoutineHandle get none here.
QUILL_LUA_OWNERSHIP(quill::platform::Asset, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::BytesAsset, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::TextureAsset, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::Bundle, Shared);

namespace quill {

using namespace platform;

namespace {
// The application as scripts see it.
struct Application {};
}  // namespace

// Each chain binds one C++ type under its script name, which may differ: BytesAsset becomes
// TextAsset, TextureAsset becomes Texture, Bundle becomes AssetBundle. The lambdas call
// Engine::Current() when a script uses the member, not during registration, so they reach the
// engine that is current at that moment.
void RegisterPlatformTypesLua(lua::State& state) {
  using lua::Doc;
  // activeSelf and parent have getters only; changes go through SetActive and SetParent, where a
  // nil parent arrives as a null pointer. Find starts at the object it is called on, while
  // FindByPath asks the current engine's scene. Destroy and DestroyAfter both end in the engine's
  // Destroy, the second with a delay in seconds.
  lua::Class<SceneObject>(state, "SceneObject", "an object of the scene")
      .Property("name", [](const SceneObject& o) { return o.Name(); },
                [](SceneObject& o, std::string name) { o.SetName(std::move(name)); }, "the object's name")
      .Property("activeSelf", &SceneObject::ActiveSelf, "its own active flag")
      .Property("activeInHierarchy", &SceneObject::ActiveInHierarchy,
                "whether it and all its parents are active")
      .Method("SetActive", &SceneObject::SetActive, Doc("sets its active flag", {"active"}))
      .Property("parent", [](const SceneObject& o) { return o.Parent(); }, "the parent, or nil")
      .Method("SetParent", [](SceneObject& o, SceneObject* parent) { o.SetParent(parent); },
              Doc("moves it under another object (nil: to the top)", {"parent"}))
      .Method("Find", [](const SceneObject& o, std::string path) { return o.FindChild(path); },
              Doc("a child by path (\"Bg/QuitBtn\"), or nil", {"path"}))
      .Property("path", &SceneObject::Path, "its path from the top (\"UIRoot/LuanchLayer\")")
      .Static("FindByPath", [](std::string path) { return Engine::Current().GetScene().Find(path); },
              Doc("an object by path from the top, or nil", {"path"}))
      .Static("Destroy", [](SceneObject* o) { Engine::Current().Destroy(o); },
              Doc("destroys an object at the end of the frame", {"object"}))
      .Static("DestroyAfter", [](SceneObject* o, double seconds) { Engine::Current().Destroy(o, seconds); },
              Doc("destroys an object after some seconds", {"object", "seconds"}));
  // gameObject hands out the address of the object that Object() refers to, not a copy, so scripts
  // act on the component's real owner.
  lua::Class<Component>(state, "Component", "a component on a scene object")
      .Property("gameObject", [](const Component& c) { return &c.Object(); },
                "the scene object that carries the component")
      .Property("enabled", &Component::Enabled, &Component::SetEnabled,
                "whether the component receives its per-frame calls");
  lua::Class<Asset>(state, "Asset", "an asset loaded out of a bundle")
      .Property("name", [](const Asset& a) { return a.Name(); }, "the asset's name in its bundle");
  // Each read of text or bytes builds a new string or vector from the asset, so a script that
  // needs a large one repeatedly should keep the result in a local.
  lua::Class<BytesAsset>(state, "TextAsset", "a text or bytes asset")
      .Base<Asset>()
      .Property("text", [](const BytesAsset& a) { return std::string(a.Text()); }, "the content as text")
      .Property("bytes", [](const BytesAsset& a) {
        // One local holds the range so that begin and end come from the same call; an empty asset
        // gives an empty vector.
        auto bytes = a.Bytes();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
      }, "the content as bytes");
  lua::Class<TextureAsset>(state, "Texture", "a decoded picture")
      .Base<Asset>()
      .Property("width", &TextureAsset::Width, "width in pixels")
      .Property("height", &TextureAsset::Height, "height in pixels");
  lua::Class<Bundle>(state, "AssetBundle", "a loaded bundle")
      .Method("GetAllAssetNames", &Bundle::AssetNames, "the names of the assets inside")
      .Method("Unload", &Bundle::Unload,
              Doc("unloads the bundle, with its loaded assets when true", {"unloadLoadedObjects"}));
  // Through this type scripts can only poll the routine, not stop or resume it.
  lua::Class<RoutineHandle>(state, "RoutineHandle", "a step-wise routine started by native code")
      .Method("IsDone", &RoutineHandle::IsDone, "whether the routine has ended");
  // Application is an empty tag type, so its members are all static. The platform value comes from
  // AssetBundleUtility, the other two go to the engine.
  lua::Class<Application>(state, "Application", "the application: quit, editor mode, platform")
      .Static("Quit", [] { Engine::Current().RequestQuit(); }, "asks the application to quit after this frame")
      .StaticProperty("isEditor", [] { return Engine::Current().IsEditorMode(); },
                      "true when running as the development stand-in of the editor")
      .StaticProperty("platform", [] { return AssetBundleUtility::CurrentPlatform(); },
                      "the platform the shell runs as (a `PlayerPlatform` value; Android on the "
                      "desktop build too)");
  // Every read asks the current engine for its clock again. Only timeScale can be written, and it
  // goes through SetTimeScale instead of storing into the field.
  lua::Class<Time>(state, "Time", "the frame clock")
      .StaticProperty("frameCount", [] { return Engine::Current().GetTime().frameCount; },
                      "frames since start")
      .StaticProperty("deltaTime", [] { return Engine::Current().GetTime().deltaTime; },
                      "the last frame's length in seconds (scaled)")
      .StaticProperty("time", [] { return Engine::Current().GetTime().time; }, "seconds since start (scaled)")
      .StaticProperty("timeScale", [] { return Engine::Current().GetTime().timeScale; },
                      [](double scale) { Engine::Current().SetTimeScale(scale); }, "the time scale");
}

}  // namespace quill
