// SimpleHttp for scripts, with its request record, its type enumeration and the finished web
// request the callback receives.
//
// Ownership: a request crosses as a shared handle; after the callback it is disposed, so a script
// that kept it reads the error "request disposed" and an empty body. HttpInfo is a value: a script
// fills its own copy and StartHttp copies it again.
#include <utility>

#include "foundation/CallbackError.h"
#include "foundation/LuaExports.h"
#include "foundation/SimpleHttp.h"
#include "platform/lua/Lua.h"

QUILL_LUA_OWNERSHIP(quill::platform::WebRequest, Shared);

namespace quill {

namespace lua = platform::lua;
using platform::WebRequest;

namespace {

// The script function behind a callback slot. Kept as the slot's target so that reading
// HttpInfo.callbackDel gives the function back.
struct ScriptCallback {
  lua::LuaFunction function;

  void operator()(std::shared_ptr<WebRequest> request) const {
    if (!function.IsValid()) return;  // its Lua environment has closed
    lua::CallResult<void> called =
        request ? function.Call(std::move(request)) : function.Call(nullptr);
    if (!called) throw CallbackError(called.Error().message, called.Error().traceback);
  }
};

HttpInfo::Callback FromScript(lua::LuaFunction function) {
  if (!function.IsValid()) return nullptr;
  return ScriptCallback{std::move(function)};
}

lua::LuaFunction ToScript(const HttpInfo::Callback& callback) {
  const auto* script = callback.target<ScriptCallback>();
  return script != nullptr ? script->function : lua::LuaFunction();
}

using Headers = std::map<std::string, std::string>;
using Bytes = std::vector<uint8_t>;

void HttpGet(std::string url, std::optional<Headers> formData, std::optional<Bytes> byteData,
             lua::LuaFunction callback, float timeOut) {
  SimpleHttp::HttpGet(std::move(url), formData.value_or(Headers{}), byteData.value_or(Bytes{}),
                      FromScript(std::move(callback)), timeOut);
}

void HttpPost(std::string url, std::optional<Bytes> byteData, lua::LuaFunction callback,
              float timeOut) {
  SimpleHttp::HttpPost(std::move(url), byteData.value_or(Bytes{}), FromScript(std::move(callback)),
                       timeOut);
}

void HttpPostLua(std::string url, std::string json, lua::LuaFunction callback, float timeOut) {
  SimpleHttp::HttpPostLua(std::move(url), json, FromScript(std::move(callback)), timeOut);
}

void RegisterWebRequest(lua::State& state) {
  lua::Class<WebRequest>(state, "WebRequest")
      .Property("url", [](const WebRequest& r) { return r.Location(); })
      .Property("isDone", &WebRequest::IsDone)
      .Property("progress", &WebRequest::Progress)
      .Property("error", [](const WebRequest& r) { return r.Error(); })
      .Property("responseCode", [](const WebRequest& r) { return static_cast<int64_t>(r.StatusCode()); })
      .Property("text", [](const WebRequest& r) { return std::string(r.Text()); })
      .Property("bytes", [](const WebRequest& r) {
        auto bytes = r.Bytes();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
      })
      // Name -> value; a name sent twice keeps its last value.
      .Property("responseHeaders", [](const WebRequest& r) {
        std::map<std::string, std::string> headers;
        for (const auto& [name, value] : r.ResponseHeaders()) headers[name] = value;
        return headers;
      })
      .Method("GetResponseHeader", [](const WebRequest& r, std::string name) {
        auto value = platform::FindHeader(r.ResponseHeaders(), name);
        return value ? std::optional<std::string>(*value) : std::nullopt;
      });
}

}  // namespace

void RegisterSimpleHttpLua(lua::State& state) {
  RegisterWebRequest(state);
  lua::Enum<HTTP_TYPE>(state, "HTTP_TYPE", {{"GET", HTTP_TYPE::GET}, {"POST", HTTP_TYPE::POST}});
  lua::Class<HttpInfo>(state, "HttpInfo")
      .Constructor<>()
      .Field("url", &HttpInfo::url)
      .Field("type", &HttpInfo::type)
      .Field("formData", &HttpInfo::formData)
      .Field("byteData", &HttpInfo::byteData)
      .Field("timeOut", &HttpInfo::timeOut)
      .Property("callbackDel", [](const HttpInfo& info) { return ToScript(info.callbackDel); },
                [](HttpInfo& info, lua::LuaFunction f) { info.callbackDel = FromScript(std::move(f)); });
  lua::Class<SimpleHttp>(state, "SimpleHttp")
      .StaticProperty("newInstance", [] { return SimpleHttp::newInstance(); })
      // Each with the time limit or without it (then DEFAULT_TIME_OUT).
      .Static("HttpGet", &HttpGet)
      .Static("HttpGet", [](std::string url, std::optional<Headers> formData,
                            std::optional<Bytes> byteData, lua::LuaFunction callback) {
        HttpGet(std::move(url), std::move(formData), std::move(byteData), std::move(callback),
                SimpleHttp::DEFAULT_TIME_OUT);
      })
      .Static("HttpPost", &HttpPost)
      .Static("HttpPost", [](std::string url, std::optional<Bytes> byteData, lua::LuaFunction callback) {
        HttpPost(std::move(url), std::move(byteData), std::move(callback), SimpleHttp::DEFAULT_TIME_OUT);
      })
      .Static("HttpPostLua", &HttpPostLua)
      .Static("HttpPostLua", [](std::string url, std::string json, lua::LuaFunction callback) {
        HttpPostLua(std::move(url), std::move(json), std::move(callback), SimpleHttp::DEFAULT_TIME_OUT);
      })
      .Method("StartHttp", [](SimpleHttp& http, std::optional<HttpInfo> info) {
        http.StartHttp(info ? &*info : nullptr);
      });
}

}  // namespace quill
