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
  // Takes argument 1 straight off the Lua stack because the call must also work on a released
  // operation, which reads as null and has no object to call a member on.
  ResourceAsyncOperation* operation = nullptr;
  if (lua::ObjectAt<ResourceAsyncOperation>(L, 1, operation) == lua::Found::Object) {
    operation->Dispose();
  } else if (lua::IsNull(L, 1)) {
    platform::LogWarning("Dispose of an operation that was already disposed is ignored");
  } else {
    // luaL_argerror raises the Lua error and does not come back here; the return only satisfies
    // the function's int result. Only a raw pointer is live at this point, so the jump skips no
    // destructor.
    return luaL_argerror(L, 1, "ResourceAsyncOperation expected");
  }
  return 0;
}

}  // namespace

// Each derived class is registered after the class its Base names; keep that order when adding
// one. Polling and Dispose are declared once on the base operation, and the derived classes add
// what they load and how they are prepared.
void RegisterAsyncOperationsLua(lua::State& state) {
  using lua::Doc;
  using Operation = ResourceAsyncOperation;
  // Dispose is a RawMethod because its first argument can be a null operation; the other entries
  // bind native members directly. IsDone and Progress are each bound twice over the same native
  // function, so `op:IsDone()` and `op.isDone` give the same answer.
  lua::Class<Operation>(state, "ResourceAsyncOperation",
                        "base of every asynchronous operation: poll `isDone` and `progress`, read its result, "
                        "then `Dispose`")
      .Method("Update", &Operation::Update,
              "advances it once; the bundle manager does this every frame for what it hands out, a script only "
              "for an operation it took from a pool itself")
      .Method("IsDone", &Operation::IsDone, "whether it has finished")
      .Method("Progress", &Operation::Progress, "how far it has come, from 0 to 1 (1 once done)")
      .RawMethod("Dispose", &DisposeOperation,
                 "releases it to its pool (a running request is aborted); it reads as null afterwards, and a "
                 "second `Dispose` is only logged")
      .Method("MoveNext", &Operation::MoveNext, "true while not done, for waiting loops; changes nothing")
      .Property("isDone", &Operation::IsDone, "whether it has finished")
      .Property("progress", &Operation::Progress, "how far it has come, from 0 to 1 (1 once done)");

  // A script's order of calls is Get, Init, Start, Update until isDone, read the result, Dispose.
  // Reading comes before Dispose because the body is empty afterwards and the object goes back to
  // the pool.
  lua::Class<ResourceWebRequester>(state, "ResourceWebRequester",
                                   "the pooled request behind every file read, download and bundle load")
      .Base<ResourceAsyncOperation>()
      .Static("Get", &ResourceWebRequester::Get,
              "a requester from the pool (the one released longest ago, or a new one); `Init` and `Start` it, "
              "then `Update` it every frame: the bundle manager does not drive it")
      .Static("Recycle", &ResourceWebRequester::Recycle,
              Doc("puts a requester back into the pool without aborting its request; `Dispose` is the way to "
                  "release one", {"requester"}))
      .Method("Init", [](ResourceWebRequester& r, std::string name, std::string url) {
        // The two-argument form calls Init without noCache so that the native default applies; a
        // member pointer would not carry a default argument, hence the lambda.
        r.Init(std::move(name), std::move(url));
      }, Doc("prepares it before `Start`: `name` is its key, `url` the location (an http or https address, a "
             "\"file://\" location or a packaged-root path); `noCache` (false when left out) marks a result the "
             "caller keeps rather than the bundle cache", {"name", "url"}))
      .Method("Init", [](ResourceWebRequester& r, std::string name, std::string url, bool noCache) {
        // Same method name with the flag spelled out; its text is left empty since the first form
        // describes all three parameters.
        r.Init(std::move(name), std::move(url), noCache);
      }, Doc("", {"name", "url", "noCache"}))
      .Method("Start", [](ResourceWebRequester& r) { r.Start(); },
              "starts the request at once (outside the bundle manager's queue); a request that cannot be made "
              "is done at once with no result (logged)")
      .Property("Sequence", &ResourceWebRequester::Sequence,
                "the requester's creation number (1 for the first), kept across reuse")
      .Property("noCache", &ResourceWebRequester::noCache,
                "true when the caller keeps the result and disposes the requester; false for a bundle load the "
                "bundle manager caches")
      .Property("assetbundleName", [](const ResourceWebRequester& r) { return r.assetbundleName(); },
                "the request's key: a bundle name, a relative file path or an address")
      .Property("url", [](const ResourceWebRequester& r) { return r.url(); }, "the location requested")
      .Property("bytes", [](const ResourceWebRequester& r) {
        // The body is copied into a vector that does not depend on the request's own buffer, which
        // Dispose empties.
        auto bytes = r.bytes();
        // Each read of the property copies the whole body again: reading `bytes` twice on a 10 MiB
        // response copies 20 MiB, so a loop should read it once into a local.
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
      }, "the response body (empty before `Start` and after `Dispose`)")
      .Property("text", [](const ResourceWebRequester& r) { return std::string(r.text()); },
                "the response body as text")
      .Property("assetbundle", [](ResourceWebRequester& r) { return r.assetbundle(); },
                "the body decoded as a bundle once done without error; nil otherwise (a body that is no bundle "
                "is logged)")
      .Property("texture", [](ResourceWebRequester& r) { return r.texture(); },
                "the body decoded as a PNG or JPEG picture once done without error; nil otherwise")
      .Property("error", &ResourceWebRequester::error,
                "why it failed (a network body past 64 MiB: \"response too large: ...\"), or nil");

  // The loaders inherit the operation's members, as their classes do.
  lua::Class<BaseAssetBundleAsyncLoader> bundleLoader(
      state, "BaseAssetBundleAsyncLoader",
      "what `LoadAssetBundleAsync` returns: poll it, read `assetbundle`, then `Dispose`");
  // The `assetbundle` lambda reads the member at the moment of access, so a value taken before the
  // loader was done stays nil and has to be read again.
  bundleLoader.Base<ResourceAsyncOperation>()
      .Field("assetbundleName", &BaseAssetBundleAsyncLoader::assetbundleName, "the bundle being loaded")
      .Property("assetbundle", [](const BaseAssetBundleAsyncLoader& l) { return l.assetbundle; },
                "the loaded bundle once done; nil before, after `Dispose`, or when the load failed");
  // A loader a script takes itself is not driven by the bundle manager: the script updates it.
  lua::Class<AssetBundleAsyncLoader>(state, "AssetBundleAsyncLoader",
                                     "the bundle manager's pooled bundle loader: waits until a bundle and the "
                                     "dependencies it lacked are cached")
      .Base<BaseAssetBundleAsyncLoader>()
      .Static("Get", &AssetBundleAsyncLoader::Get,
              "a loader from the pool; one a script takes itself is not driven by the bundle manager: `Init` it "
              "and call `Update` every frame")
      .Method("Init",
              [](AssetBundleAsyncLoader& l, std::string name,
                 std::optional<std::vector<std::string>> dependances) {
                // A nil list arrives as an empty optional and becomes a null pointer; {"fonts",
                // "atlas"} becomes a pointer to a vector of two names. That vector is this
                // lambda's parameter, so the pointer is valid only until the call returns.
                l.Init(AssetBundleManager::Instance(), std::move(name),
                       dependances ? &*dependances : nullptr);
              },
              Doc("makes it wait until the bundle and each listed dependency (nil: none) are in the bundle "
                  "manager's cache; it requests none of them itself", {"name", "dependencies"}))
      .Property("Sequence", &AssetBundleAsyncLoader::Sequence,
                "the loader's creation number (1 for the first), kept across reuse");

  lua::Class<BaseAssetAsyncLoader> assetLoader(
      state, "BaseAssetAsyncLoader", "what `LoadAssetAsync` returns: poll it, read `asset`, then `Dispose`");
  assetLoader.Base<ResourceAsyncOperation>().Property(
      "asset", [](const BaseAssetAsyncLoader& l) { return l.asset; },
      "the loaded asset once done; nil before, after `Dispose`, or when its bundle failed to load");
  // Both Init forms take two arguments, so the type of the second one picks between them: an asset
  // at hand or a bundle loader to wait for.
  lua::Class<AssetAsyncLoader>(state, "AssetAsyncLoader", "the bundle manager's pooled loader of one asset")
      .Base<BaseAssetAsyncLoader>()
      .Static("Get", &AssetAsyncLoader::Get,
              "a loader from the pool; one a script takes itself is not driven by the bundle manager: `Init` it "
              "and call `Update` every frame")
      .Method("Init",
              [](AssetAsyncLoader& l, std::string assetName, std::shared_ptr<platform::Asset> cached) {
                // No manager is passed, as nothing has to be looked up; the shared pointer is
                // moved in, so the loader gets its own reference to the asset.
                l.Init(std::move(assetName), std::move(cached));
              },
              Doc("for an asset already at hand: done at once, with `cached` as its asset", {"assetName", "cached"}))
      .Method("Init",
              [](AssetAsyncLoader& l, std::string assetName, BaseAssetBundleAsyncLoader* loader) {
                // The bundle loader is handed over: this loader disposes it once the wait is over,
                // so the script must not use or dispose it afterwards.
                l.Init(AssetBundleManager::Instance(), std::move(assetName), loader);
              },
              Doc("waits for a bundle loader (nil: none), then takes the asset from the bundle manager's asset "
                  "cache and disposes that loader", {"assetName", "loader"}))
      .Property("Sequence", &AssetAsyncLoader::Sequence,
                "the loader's creation number (1 for the first), kept across reuse")
      .Property("AssetName", [](const AssetAsyncLoader& l) { return l.AssetName(); },
                "the package path of the asset being loaded");
}

}  // namespace quill
