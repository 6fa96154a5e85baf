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

// Stands at file scope, ahead of the code here that passes a WebRequest to Lua, hence the full
// type name.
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
    // A timeout arrives as a null pointer and is passed on as a literal nullptr, which the script
    // sees as nil; a finished request is moved in as a shared handle.
    lua::CallResult<void> called =
        request ? function.Call(std::move(request)) : function.Call(nullptr);
    // A script error becomes a C++ exception so that SimpleHttp's own try blocks handle it: they
    // log the message and still destroy the request's object.
    if (!called) throw CallbackError(called.Error().message, called.Error().traceback);
  }
};

// An invalid function becomes an empty Callback, not a ScriptCallback around nothing, so the `if
// (callback)` tests in SimpleHttp skip it.
HttpInfo::Callback FromScript(lua::LuaFunction function) {
  if (!function.IsValid()) return nullptr;
  return ScriptCallback{std::move(function)};
}

// `target` gives a pointer only when the slot holds exactly a ScriptCallback. An empty slot, or
// one filled from C++ with another callable, reads back as an invalid function.
lua::LuaFunction ToScript(const HttpInfo::Callback& callback) {
  const auto* script = callback.target<ScriptCallback>();
  return script != nullptr ? script->function : lua::LuaFunction();
}

using Headers = std::map<std::string, std::string>;
using Bytes = std::vector<uint8_t>;

// The optionals let a script pass nil for either table, which then counts as empty. A `timeOut` of
// 0 ends at the first frame check: the count starts at 0, adds a frame of, say, 0.016 and is no
// longer below the limit, so the callback gets nil.
void HttpGet(std::string url, std::optional<Headers> formData, std::optional<Bytes> byteData,
             lua::LuaFunction callback, float timeOut) {
  // Each call gets a runner of its own inside SimpleHttp, so several requests may be in flight
  // together; only StartHttp on a busy runner refuses another.
  SimpleHttp::HttpGet(std::move(url), formData.value_or(Headers{}), byteData.value_or(Bytes{}),
                      FromScript(std::move(callback)), timeOut);
}

void HttpPost(std::string url, std::optional<Bytes> byteData, lua::LuaFunction callback,
              float timeOut) {
  // A missing body still makes a POST, with no bytes and the usual Content-Type header.
  SimpleHttp::HttpPost(std::move(url), byteData.value_or(Bytes{}), FromScript(std::move(callback)),
                       timeOut);
}

void HttpPostLua(std::string url, std::string json, lua::LuaFunction callback, float timeOut) {
  // `json` goes on as a view of this parameter, which lives long enough because
  // SimpleHttp::HttpPostLua copies the text into a byte vector before it returns.
  SimpleHttp::HttpPostLua(std::move(url), json, FromScript(std::move(callback)), timeOut);
}

// The properties have getters and no setters, so a script can read a request but not alter it.
void RegisterWebRequest(lua::State& state) {
  using lua::Doc;
  lua::Class<WebRequest>(state, "WebRequest",
                         "a finished web request, as the HTTP callbacks receive it; readable during the callback only")
      .Property("url", [](const WebRequest& r) { return r.Location(); }, "the address requested")
      .Property("isDone", &WebRequest::IsDone, "whether it has finished")
      .Property("progress", &WebRequest::Progress,
                "how far it has come, from 0 to 1 (by bytes of the announced size; 1 once done)")
      .Property("error", [](const WebRequest& r) { return r.Error(); },
                "the error text, \"\" when there was none; \"request disposed\" once the callback has returned")
      .Property("responseCode", [](const WebRequest& r) { return static_cast<int64_t>(r.StatusCode()); },
                "the final HTTP status after redirects (0 when no answer came)")
      .Property("text", [](const WebRequest& r) { return std::string(r.Text()); },
                "the body as UTF-8 text (a byte-order mark dropped)")
      .Property("bytes", [](const WebRequest& r) {
        // Copied into a vector of its own, so bytes a script took during the callback stay valid
        // after the request is disposed and its body freed.
        auto bytes = r.Bytes();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
      }, "the body")
      // Name -> value; a name sent twice keeps its last value.
      .Property("responseHeaders", [](const WebRequest& r) {
        std::map<std::string, std::string> headers;
        // Assignment overwrites, so `X-Id: 1` followed by `X-Id: 2` yields "2" here, while
        // GetResponseHeader returns the first, "1". Keys keep their case: `x-id` would be a
        // separate entry.
        for (const auto& [name, value] : r.ResponseHeaders()) headers[name] = value;
        return headers;
      }, "the response headers, name as sent to value; a name sent twice keeps its last value")
      .Method("GetResponseHeader", [](const WebRequest& r, std::string name) {
        auto value = platform::FindHeader(r.ResponseHeaders(), name);
        // The test is for presence, not content: a header sent with an empty value comes back as
        // "", and only a missing one as nil.
        return value ? std::optional<std::string>(*value) : std::nullopt;
      }, Doc("the value of the first response header of that name (ASCII case ignored), or nil", {"name"}));
}

}  // namespace

void RegisterSimpleHttpLua(lua::State& state) {
  using lua::Doc;
  // One annotation shared by the entries below; the question mark tells scripts that the request
  // may be nil, as it is after a timeout.
  constexpr const char* kCallback = "callback: fun(request: WebRequest?)";
  RegisterWebRequest(state);
  lua::Enum<HTTP_TYPE>(state, "HTTP_TYPE", {{"GET", HTTP_TYPE::GET}, {"POST", HTTP_TYPE::POST}});
  // callbackDel is a property rather than a plain field because its C++ type is a std::function:
  // writing wraps the script function through FromScript, and reading unwraps it through ToScript.
  lua::Class<HttpInfo>(state, "HttpInfo", "one HTTP request for `SimpleHttp:StartHttp`")
      .Constructor<>("an empty record: a GET with a 10-second limit")
      .Field("url", &HttpInfo::url, "the address; only http and https are requested, anything else fails at once")
      .Field("type", &HttpInfo::type, "`HTTP_TYPE.GET` (the default) or `HTTP_TYPE.POST`")
      .Field("formData", &HttpInfo::formData, "the request headers, name to value")
      .Field("byteData", &HttpInfo::byteData, "the body of a POST (a GET sends none)")
      .Field("timeOut", &HttpInfo::timeOut,
             "the time limit in seconds of scaled frame time (10 by default), so a paused game never times out")
      .Property("callbackDel", [](const HttpInfo& info) { return ToScript(info.callbackDel); },
                [](HttpInfo& info, lua::LuaFunction f) { info.callbackDel = FromScript(std::move(f)); },
                "the function called with the finished request, or with nil when the time limit ran out first");
  // The static calls are registered twice, with and without `timeOut`, since a C++ default
  // argument is lost when a function is bound by its address. A runner read from `newInstance`
  // destroys its object only after a completion or timeout, so a script should keep the value it
  // read and start a request on it.
  lua::Class<SimpleHttp>(state, "SimpleHttp",
                         "HTTP GET and POST for scripts, one callback per request; an answer past 32 MiB fails as "
                         "too large, and an https address never redirects to http")
      .StaticProperty("newInstance", [] { return SimpleHttp::newInstance(); },
                      "a new request runner, on a scene object of its own that survives scene loads; every read "
                      "makes one")
      // Each with the time limit or without it (then DEFAULT_TIME_OUT).
      .Static("HttpGet", &HttpGet,
              Doc("sends a GET with `formData` as its headers (`byteData` is not sent); the callback gets the "
                  "finished request, or nil when `timeOut` seconds (10 when left out) pass first",
                  {"url", "formData", "byteData", kCallback, "timeOut"}))
      .Static("HttpGet", [](std::string url, std::optional<Headers> formData,
                            std::optional<Bytes> byteData, lua::LuaFunction callback) {
        // Unqualified, this names the helper above, not SimpleHttp::HttpGet, so nil tables are
        // handled alike in both forms. The limit counts scaled time: at half speed the default 10
        // seconds last about 20 real ones.
        HttpGet(std::move(url), std::move(formData), std::move(byteData), std::move(callback),
                SimpleHttp::DEFAULT_TIME_OUT);
      }, Doc("", {"url", "formData", "byteData", kCallback}))
      .Static("HttpPost", &HttpPost,
              Doc("sends a POST of `byteData` with the one header \"Content-Type: application/json\"; the callback "
                  "and the limit as for `HttpGet`", {"url", "byteData", kCallback, "timeOut"}))
      .Static("HttpPost", [](std::string url, std::optional<Bytes> byteData, lua::LuaFunction callback) {
        HttpPost(std::move(url), std::move(byteData), std::move(callback), SimpleHttp::DEFAULT_TIME_OUT);
      }, Doc("", {"url", "byteData", kCallback}))
      .Static("HttpPostLua", &HttpPostLua,
              Doc("sends a POST of a JSON text as it is, as `HttpPost` does", {"url", "json", kCallback, "timeOut"}))
      .Static("HttpPostLua", [](std::string url, std::string json, lua::LuaFunction callback) {
        HttpPostLua(std::move(url), std::move(json), std::move(callback), SimpleHttp::DEFAULT_TIME_OUT);
      }, Doc("", {"url", "json", kCallback}))
      .Method("StartHttp", [](SimpleHttp& http, std::optional<HttpInfo> info) {
        // The pointer need only last for this call, because StartHttp works on its own copy.
        // Clearing the callback at the end touches that copy alone, so a script may send the same
        // HttpInfo again on another runner.
        http.StartHttp(info ? &*info : nullptr);
      }, Doc("sends the request an `HttpInfo` describes (nil does nothing); a runner sends one request and "
             "destroys its object after the callback", {"info"}));
}

}  // namespace quill
