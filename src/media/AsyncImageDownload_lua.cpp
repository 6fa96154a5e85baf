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

// Wraps a script function as a Callback. A missing function becomes an empty std::function, which
// Notify skips, so scripts may leave the callback out. The wrapper owns the function handle, which
// must last until the download ends, perhaps many frames later.
AsyncImageDownload::Callback FromScript(lua::LuaFunction function) {
  if (!function.IsValid()) return nullptr;
  return [function = std::move(function)](platform::PictureWidget* image, const std::string& url) {
    if (!function.IsValid()) return;  // its Lua environment has closed
    lua::CallResult<void> called = function.Call(image, url);
    // Callback has no return value, so a script error leaves as an exception that carries the
    // message and traceback. Notify, which makes the call, turns it into a log line.
    if (!called) throw CallbackError(called.Error().message, called.Error().traceback);
  };
}

}  // namespace

// Exposes the singleton to scripts with one method and one read accessor; the work stays in the
// C++ class.
void RegisterAsyncImageDownloadLua(lua::State& state) {
  MonoSingletonClass<AsyncImageDownload>(
      state, "AsyncImageDownload",
      "remote pictures (avatars) shown in picture widgets, fetched once per device and kept in memory and "
      "on disk by address")
      .Method("SetAsyncImage",
              [](AsyncImageDownload& d, std::optional<std::string> url,
                 platform::Ref<platform::PictureWidget> image, lua::LuaFunction callback) {
                // A nil address becomes an empty one, so nil and "" take the same early return in
                // SetAsyncImage and neither logs an error.
                d.SetAsyncImage(url.value_or(""), std::move(image), FromScript(std::move(callback)));
              },
              lua::Doc("shows the http(s) picture at `url` in `image` (at once from memory, else from the "
                       "cache file or a download), then calls `callback`; nil or empty `url` or a nil "
                       "`image` does nothing; a failed fetch (logged), a body that is no PNG or JPEG picture "
                       "or is past 4096 x 4096 pixels or 8 MiB (logged), a widget destroyed meanwhile or a "
                       "second request for an address still being fetched shows nothing and calls nothing",
                       {"url", "image", "callback: fun(image: PictureWidget, url: string)"}))
      .Property("path", [](const AsyncImageDownload& d) { return d.path(); },
                "the cache folder (the persistent folder followed by \"/ImageCache/\"); empty when "
                "pictures are kept in memory only");
}

}  // namespace quill
