// AsyncImageDownload for scripts: AsyncImageDownload.Instance:SetAsyncImage(url, image, callback)
// and .path. The image crosses as a weak handle; a destroyed one counts as absent.
#include <optional>
#include <utility>

#include "core/MonoSingleton_lua.h"
#include "foundation/CallbackError.h"
#include "media/AsyncImageDownload.h"
#include "media/LuaExports.h"
#include "platform/lua/Lua.h"
#include "platform/ui/PictureWidget.h"

namespace quill {

namespace lua = platform::lua;

namespace {

AsyncImageDownload::Callback FromScript(lua::LuaFunction function) {
  if (!function.IsValid()) return nullptr;
  return [function = std::move(function)](platform::PictureWidget* image, const std::string& url) {
    if (!function.IsValid()) return;  // its Lua environment has closed
    lua::CallResult<void> called = function.Call(image, url);
    if (!called) throw CallbackError(called.Error().message, called.Error().traceback);
  };
}

}  // namespace

void RegisterAsyncImageDownloadLua(lua::State& state) {
  MonoSingletonClass<AsyncImageDownload>(state, "AsyncImageDownload")
      .Method("SetAsyncImage",
              [](AsyncImageDownload& d, std::optional<std::string> url,
                 platform::Ref<platform::PictureWidget> image, lua::LuaFunction callback) {
                d.SetAsyncImage(url.value_or(""), std::move(image), FromScript(std::move(callback)));
              })
      .Property("path", [](const AsyncImageDownload& d) { return d.path(); });
}

}  // namespace quill
