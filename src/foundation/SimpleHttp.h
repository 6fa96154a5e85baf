#pragma once
// One HTTP request for scripts, with one callback: the finished request, or nothing when the time
// limit runs out first. Each request lives in its own component on its own scene object (it
// survives scene loads): the component starts the transfer on the platform's web requests, counts
// the time limit in scaled frame time, delivers the callback and then destroys its object.
//
//   SimpleHttp::HttpPost(url, body, [](std::shared_ptr<platform::WebRequest> done) {
//     if (done) use(done->StatusCode(), done->Text()); else timedOut();
//   });
//
// A GET and a POST behave alike: `formData` is the request's header map and `byteData` the POST
// body (a GET sends no body). Only http and https addresses are requested; anything else finishes
// at once with an error text, as a failed transfer does. A body longer than MAX_RESPONSE_BYTES is
// dropped and the request finishes with the error "response too large: …" (logged too).
//
// The request handed to the callback stays readable during the callback; afterwards it is disposed
// (its body freed, its error "request disposed"), even if a script kept it. A callback that throws
// is logged ("http complete callback got exception …" or "http timeout callback got exception …")
// and the object is destroyed anyway. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Routine.h"
#include "platform/web/WebRequest.h"

namespace quill {

enum class HTTP_TYPE : int32_t { GET = 0, POST = 1 };

struct HttpInfo {
  // Receives the finished request, or null on timeout.
  using Callback = std::function<void(std::shared_ptr<platform::WebRequest>)>;

  std::string url;
  HTTP_TYPE type = HTTP_TYPE::GET;
  std::map<std::string, std::string> formData;  // request headers
  std::vector<uint8_t> byteData;                // POST body
  float timeOut = 10;                           // seconds of scaled frame time
  Callback callbackDel;
};

class SimpleHttp : public platform::Component {
 public:
  static constexpr float DEFAULT_TIME_OUT = 10;
  static constexpr int64_t MAX_RESPONSE_BYTES = int64_t{32} << 20;

  // A new scene object that survives scene loads, carrying a new SimpleHttp.
  static SimpleHttp* newInstance();

  static void HttpGet(std::string url, std::map<std::string, std::string> formData,
                      std::vector<uint8_t> byteData, HttpInfo::Callback callback,
                      float timeOut = DEFAULT_TIME_OUT);
  // Sends exactly one header of its own, "Content-Type: application/json".
  static void HttpPost(std::string url, std::vector<uint8_t> byteData, HttpInfo::Callback callback,
                       float timeOut = DEFAULT_TIME_OUT);
  // `json` is UTF-8 text and goes out as it is.
  static void HttpPostLua(std::string url, std::string_view json, HttpInfo::Callback callback,
                          float timeOut = DEFAULT_TIME_OUT);

  // Null does nothing; so does a second start while a request is in flight (logged).
  void StartHttp(const HttpInfo* info);

  // The timeout check, before the routine's completion step in the same frame.
  void OnFrame() override;
  // An object destroyed with a request in flight aborts it; no callback follows.
  void OnDestroyed() override;

  bool InFlight() const { return m_info.has_value(); }
  float During() const { return m_during; }

 private:
  platform::Routine HttpRoutine();
  void Complete();
  void Timeout();
  void DestroyObject();

  std::optional<HttpInfo> m_info;
  std::shared_ptr<platform::WebRequest> m_www;
  float m_during = 0;
};

}  // namespace quill
