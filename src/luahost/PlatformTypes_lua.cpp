// The engine types scripts meet: scene objects, components, assets, bundles and routine handles.
#include "assetbundles/AssetBundleUtility.h"
#include "luahost/LuaExports.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/Texture.h"
#include "platform/lua/Lua.h"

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

void RegisterPlatformTypesLua(lua::State& state) {
  lua::Class<SceneObject>(state, "SceneObject")
      .Property("name", [](const SceneObject& o) { return o.Name(); },
                [](SceneObject& o, std::string name) { o.SetName(std::move(name)); })
      .Property("activeSelf", &SceneObject::ActiveSelf)
      .Property("activeInHierarchy", &SceneObject::ActiveInHierarchy)
      .Method("SetActive", &SceneObject::SetActive)
      .Property("parent", [](const SceneObject& o) { return o.Parent(); })
      .Method("SetParent", [](SceneObject& o, SceneObject* parent) { o.SetParent(parent); })
      .Method("Find", [](const SceneObject& o, std::string path) { return o.FindChild(path); })
      .Property("path", &SceneObject::Path)
      .Static("FindByPath", [](std::string path) { return Engine::Current().GetScene().Find(path); })
      .Static("Destroy", [](SceneObject* o) { Engine::Current().Destroy(o); })
      .Static("DestroyAfter",
              [](SceneObject* o, double seconds) { Engine::Current().Destroy(o, seconds); });
  lua::Class<Component>(state, "Component")
      .Property("gameObject", [](const Component& c) { return &c.Object(); })
      .Property("enabled", &Component::Enabled, &Component::SetEnabled);
  lua::Class<Asset>(state, "Asset").Property("name", [](const Asset& a) { return a.Name(); });
  lua::Class<BytesAsset>(state, "TextAsset")
      .Base<Asset>()
      .Property("text", [](const BytesAsset& a) { return std::string(a.Text()); })
      .Property("bytes", [](const BytesAsset& a) {
        auto bytes = a.Bytes();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
      });
  lua::Class<TextureAsset>(state, "Texture")
      .Base<Asset>()
      .Property("width", &TextureAsset::Width)
      .Property("height", &TextureAsset::Height);
  lua::Class<Bundle>(state, "AssetBundle")
      .Method("GetAllAssetNames", &Bundle::AssetNames)
      .Method("Unload", &Bundle::Unload);
  lua::Class<RoutineHandle>(state, "RoutineHandle").Method("IsDone", &RoutineHandle::IsDone);
  lua::Class<Application>(state, "Application")
      .Static("Quit", [] { Engine::Current().RequestQuit(); })
      .StaticProperty("isEditor", [] { return Engine::Current().IsEditorMode(); })
      .StaticProperty("platform", [] { return AssetBundleUtility::CurrentPlatform(); });
  lua::Class<Time>(state, "Time")
      .StaticProperty("frameCount", [] { return Engine::Current().GetTime().frameCount; })
      .StaticProperty("deltaTime", [] { return Engine::Current().GetTime().deltaTime; })
      .StaticProperty("time", [] { return Engine::Current().GetTime().time; })
      .StaticProperty("timeScale", [] { return Engine::Current().GetTime().timeScale; },
                      [](double scale) { Engine::Current().SetTimeScale(scale); });
}

}  // namespace quill
