#pragma once
// A scriptable native side for tests: records every call, answers static calls as told, and sends
// any callback a test asks for.
//
//   auto fake = std::make_unique<FakeNativeSide>(engine);
//   FakeNativeSide& native = *fake;
//   NativeSide::Install(std::move(fake));
//   native.AnswerStatic("getDeviceId", {true, "abc\n", ""});
//   std::thread([&] { native.Send("DownloadGameCallback", "0"); }).join();
//   engine.RunFrame();   // the callback reaches the receiver object now
//
// Threads: Send may be called from any thread; everything else on the main thread.
#include <map>
#include <string>
#include <vector>

#include "platform/native/NativeSide.h"

namespace quill::platform {

class FakeNativeSide final : public NativeSide {
 public:
  // REQUIRES: `engine` outlives every Send.
  explicit FakeNativeSide(Engine& engine) : engine_(&engine) {}

  struct ActivityCall {
    std::string method;
    std::vector<NativeValue> args;
  };
  struct StaticCall {
    std::string className;
    std::string method;
  };

  NativeCallResult CallActivityMethod(std::string_view method,
                                      const std::vector<NativeValue>& args) override;
  NativeTextResult CallStaticWithActivity(std::string_view className,
                                          std::string_view method) override;
  void ListenerReady() override { ++listenerReadyCount; }

  // Calls of `method` from now on fail with `error`.
  void FailActivityMethod(std::string method, std::string error);
  // The answer of the static method `method` (of any class); unscripted methods fail.
  void AnswerStatic(std::string method, NativeTextResult answer);

  // Any thread: what the native side would send.
  void Send(std::string callback, std::string message) const;

  std::vector<ActivityCall> activityCalls;
  std::vector<StaticCall> staticCalls;
  int listenerReadyCount = 0;

 private:
  Engine* engine_;
  std::map<std::string, std::string, std::less<>> failures_;
  std::map<std::string, NativeTextResult, std::less<>> answers_;
};

}  // namespace quill::platform
