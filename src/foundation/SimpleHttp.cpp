#include "foundation/SimpleHttp.h"

#include <exception>
#include <utility>

#include "foundation/CallbackError.h"
#include "foundation/Logger.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/web/WebRequest.h"

namespace quill {

SimpleHttp* SimpleHttp::newInstance() {
  platform::SceneObject* object =
      platform::Engine::Current().GetScene().CreateObject("SimpleHttp");
  object->MarkSurviveSceneLoad();
  return object->AddComponent<SimpleHttp>();
}

void SimpleHttp::HttpGet(std::string url, std::map<std::string, std::string> formData,
                         std::vector<uint8_t> byteData, HttpInfo::Callback callback,
                         float timeOut) {
  HttpInfo info{std::move(url), HTTP_TYPE::GET, std::move(formData), std::move(byteData), timeOut,
                std::move(callback)};
  newInstance()->StartHttp(&info);
}

void SimpleHttp::HttpPost(std::string url, std::vector<uint8_t> byteData,
                          HttpInfo::Callback callback, float timeOut) {
  HttpInfo info{std::move(url), HTTP_TYPE::POST, {{"Content-Type", "application/json"}},
                std::move(byteData), timeOut, std::move(callback)};
  newInstance()->StartHttp(&info);
}

void SimpleHttp::HttpPostLua(std::string url, std::string_view json, HttpInfo::Callback callback,
                             float timeOut) {
  HttpPost(std::move(url), std::vector<uint8_t>(json.begin(), json.end()), std::move(callback),
           timeOut);
}

void SimpleHttp::StartHttp(const HttpInfo* info) {
  if (info == nullptr) return;
  if (m_info || m_www) {
    Logger::LogError("SimpleHttp: a request is already in flight here; {0} is not sent", info->url);
    return;
  }
  if (info->type != HTTP_TYPE::GET && info->type != HTTP_TYPE::POST) {
    Logger::LogError("SimpleHttp: unknown request type {0} for {1}", static_cast<int32_t>(info->type),
                     info->url);
    return;
  }
  // 1. The record, the transfer, and the wait for it.
  m_info = *info;
  m_during = 0;
  platform::WebRequestOptions options;
  for (const auto& [name, value] : m_info->formData) options.headers.emplace_back(name, value);
  options.maxBodyBytes = MAX_RESPONSE_BYTES;
  options.networkOnly = true;
  if (m_info->type == HTTP_TYPE::POST) {
    std::string body(m_info->byteData.begin(), m_info->byteData.end());
    m_www = std::make_shared<platform::WebRequest>(
        platform::WebRequest::Post(m_info->url, std::move(body), std::move(options)));
  } else {
    m_www = std::make_shared<platform::WebRequest>(
        platform::WebRequest::Get(m_info->url, std::move(options)));
  }
  StartRoutine(HttpRoutine());
}

platform::Routine SimpleHttp::HttpRoutine() {
  // Completion never runs inside StartHttp, and in any frame it comes after the timeout check:
  // a request that failed at once still meets a time limit of 0 first.
  co_await platform::NextFrame{};
  co_await m_www;
  // 2. Completion.
  Complete();
}

void SimpleHttp::Complete() {
  if (!m_info) {
    DestroyObject();
    return;
  }
  if (platform::IsResponseTooLarge(m_www->Error())) {
    Logger::LogError("SimpleHttp: {0}: {1}; the body is dropped", m_info->url, m_www->Error());
  }
  // 2.1 The callback with the finished request, then its slot cleared.
  HttpInfo::Callback callback = std::exchange(m_info->callbackDel, nullptr);
  try {
    if (callback) callback(m_www);
  } catch (const std::exception& error) {
    // 2.3
    Logger::LogError("http complete callback got exception " + DescribeCallbackError(error));
  }
  // 2.2 The record cleared, the request disposed; 2.4 the object destroyed in every case.
  m_info.reset();
  m_www->Dispose();
  DestroyObject();
}

void SimpleHttp::OnFrame() {
  // 1.-3. Count scaled frame time while a request is in flight.
  if (!m_info || !m_www) return;
  m_during += static_cast<float>(GetEngine().GetTime().deltaTime);
  if (m_during < m_info->timeOut) return;
  Timeout();
}

void SimpleHttp::Timeout() {
  // 6. Ends the routine as well: completion never follows a timeout.
  StopAllRoutines();
  // 4. Abort the transfer; the callback receives nothing.
  m_www->Dispose();
  HttpInfo::Callback callback = std::exchange(m_info->callbackDel, nullptr);
  m_info.reset();
  try {
    if (callback) callback(nullptr);
  } catch (const std::exception& error) {
    // 5.
    Logger::LogError("http timeout callback got exception " + DescribeCallbackError(error));
  }
  DestroyObject();
}

void SimpleHttp::OnDestroyed() {
  if (m_www) m_www->Dispose();
  m_info.reset();
}

void SimpleHttp::DestroyObject() {
  if (IsAlive()) GetEngine().Destroy(&Object());
}

}  // namespace quill
