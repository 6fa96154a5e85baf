/*
 * Scripted outcomes are kept by method name. The two call methods log a call and then look up its
 * outcome, ignoring the class for static calls, while Send goes straight to the engine's queue and
 * touches neither the maps nor the logs.
 */
#include "platform/native/FakeNativeSide.h"

namespace quill::platform {

NativeCallResult FakeNativeSide::CallActivityMethod(std::string_view method,
                                                    const std::vector<NativeValue>& args) {
  // Recorded before the lookup, so a call scripted to fail is still logged; an unscripted method
  // succeeds with the default result.
  activityCalls.push_back({std::string(method), args});
  if (auto it = failures_.find(method); it != failures_.end()) return {false, it->second};
  return {};
}

NativeTextResult FakeNativeSide::CallStaticWithActivity(std::string_view className,
                                                        std::string_view method) {
  staticCalls.push_back({std::string(className), std::string(method)});
  if (auto it = answers_.find(method); it != answers_.end()) return it->second;
  return {false, std::nullopt, "no static method " + std::string(method)};
}

void FakeNativeSide::FailActivityMethod(std::string method, std::string error) {
  failures_[std::move(method)] = std::move(error);
}

void FakeNativeSide::AnswerStatic(std::string method, NativeTextResult answer) {
  answers_[std::move(method)] = std::move(answer);
}

void FakeNativeSide::Send(std::string callback, std::string message) const {
  SendNativeCallback(*engine_, std::move(callback), std::move(message));
}

}  // namespace quill::platform
