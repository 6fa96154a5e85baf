// Lua faces of the asynchronous operations: the pooled request and the two loaders.
#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/LuaExports.h"
#include "assetbundles/LuaOwnership.h"
#include "platform/Log.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

namespace {

// op:Dispose(); on an operation already released it only logs, as the native Dispose does.
int DisposeOperation(lua_State* L) {
  ResourceAsyncOperation* operation = nullptr;
  // The argument is sorted into three cases: a live operation is disposed through its virtual
  // Dispose, a released one only logs, and anything else is a script error.
  if (lua::ObjectAt<ResourceAsyncOperation>(L, 1, operation) == lua::Found::Object) {
    operation->Dispose();
  } else if (lua::IsNull(L, 1)) {
    platform::LogWarning("Dispose of an operation that was already disposed is ignored");
  } else {
    // luaL_argerror raises the Lua error and does not come back; the return only completes the C
    // function's form.
    return luaL_argerror(L, 1, "ResourceAsyncOperation expected");
  }
  return 0;
}

}  // namespace

// Registers the base operation first and then the classes built on it, so each class named in a
// Base call has been registered before it is named.
void RegisterAsyncOperationsLua(lua::State& state) {
  using Operation = ResourceAsyncOperation;
  // Dispose is registered raw so that DisposeOperation inspects argument 1 itself and can tell a
  // released operation from a wrong type.
  lua::Class<Operation>(state, "ResourceAsyncOperation")
      .Method("Update", &Operation::Update)
      .Method("IsDone", &Operation::IsDone)
      .Method("Progress", &Operation::Progress)
      .RawMethod("Dispose", &DisposeOperation)
      .Method("MoveNext", &Operation::MoveNext)
      .Property("isDone", &Operation::IsDone)
      .Property("progress", &Operation::Progress);

  // Track and Untrack are not offered to scripts, so a requester that a script takes with Get and
  // starts itself goes straight back to the pool on Dispose. SetMaxBodyBytes is not offered
  // either, and Start passes no lane.
  lua::Class<ResourceWebRequester>(state, "ResourceWebRequester")
      .Base<ResourceAsyncOperation>()
      .Static("Get", &ResourceWebRequester::Get)
      .Static("Recycle", &ResourceWebRequester::Recycle)
      .Method("Init", [](ResourceWebRequester& r, std::string name, std::string url) {
        // A C++ default argument is not part of the function's type, so the form without noCache
        // needs an overload of its own; it leaves noCache false.
        r.Init(std::move(name), std::move(url));
      })
      .Method("Init", [](ResourceWebRequester& r, std::string name, std::string url, bool noCache) {
        r.Init(std::move(name), std::move(url), noCache);
      })
      .Method("Start", [](ResourceWebRequester& r) { r.Start(); })
      .Property("Sequence", &ResourceWebRequester::Sequence)
      .Property("noCache", &ResourceWebRequester::noCache)
      .Property("assetbundleName", [](const ResourceWebRequester& r) { return r.assetbundleName(); })
      .Property("url", [](const ResourceWebRequester& r) { return r.url(); })
      .Property("bytes", [](const ResourceWebRequester& r) {
        // The span only views the body held by the request, which Dispose releases, so the script
        // gets a copy. Each read of the property copies the whole body again; a script that needs
        // it repeatedly should keep the first result in a local.
        auto bytes = r.bytes();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
      })
      .Property("text", [](const ResourceWebRequester& r) { return std::string(r.text()); })
      .Property("assetbundle", [](ResourceWebRequester& r) { return r.assetbundle(); })
      .Property("texture", [](ResourceWebRequester& r) { return r.texture(); })
      .Property("error", &ResourceWebRequester::error);

  // The loaders inherit the operation's members, as their classes do.
  lua::Class<BaseAssetBundleAsyncLoader> bundleLoader(state, "BaseAssetBundleAsyncLoader");
  bundleLoader.Base<ResourceAsyncOperation>()
      .Field("assetbundleName", &BaseAssetBundleAsyncLoader::assetbundleName)
      .Property("assetbundle", [](const BaseAssetBundleAsyncLoader& l) { return l.assetbundle; });
  // A loader a script takes itself is not driven by the bundle manager: the script updates it.
  lua::Class<AssetBundleAsyncLoader>(state, "AssetBundleAsyncLoader")
      .Base<BaseAssetBundleAsyncLoader>()
      .Static("Get", &AssetBundleAsyncLoader::Get)
      .Method("Init",
              [](AssetBundleAsyncLoader& l, std::string name,
                 std::optional<std::vector<std::string>> dependances) {
                // An omitted list reaches Init as a null pointer, an empty one as a pointer to an
                // empty vector. The pointer refers to this lambda's own parameter, so it is valid
                // only until the call returns.
                l.Init(AssetBundleManager::Instance(), std::move(name),
                       dependances ? &*dependances : nullptr);
              })
      .Property("Sequence", &AssetBundleAsyncLoader::Sequence);

  lua::Class<BaseAssetAsyncLoader> assetLoader(state, "BaseAssetAsyncLoader");
  assetLoader.Base<ResourceAsyncOperation>().Property(
      "asset", [](const BaseAssetAsyncLoader& l) { return l.asset; });
  lua::Class<AssetAsyncLoader>(state, "AssetAsyncLoader")
      .Base<BaseAssetAsyncLoader>()
      .Static("Get", &AssetAsyncLoader::Get)
      .Method("Init",
              [](AssetAsyncLoader& l, std::string assetName, std::shared_ptr<platform::Asset> cached) {
                // This overload takes an asset that is already at hand, so neither the bundle
                // manager nor a bundle loader is passed on.
                l.Init(std::move(assetName), std::move(cached));
              })
      .Method("Init",
              [](AssetAsyncLoader& l, std::string assetName, BaseAssetBundleAsyncLoader* loader) {
                // The loader comes as a raw pointer, which does not keep it alive by itself.
                l.Init(AssetBundleManager::Instance(), std::move(assetName), loader);
              })
      .Property("Sequence", &AssetAsyncLoader::Sequence)
      .Property("AssetName", [](const AssetAsyncLoader& l) { return l.AssetName(); });
}

}  // namespace quill
