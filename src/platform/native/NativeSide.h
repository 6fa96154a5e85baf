#pragma once
// The application's native side (on a phone, the Java code around the game) as the program sees it:
// calls out by activity method name or static class method, and callbacks back as messages.
//
// Calls out (main thread):
//   CallActivityMethod  an instance method of the application's current activity; its result is
//                       discarded. Known methods: "DownloadGame"(url, saveName), "InstallApk"().
//   CallStaticWithActivity  a static method of a named class, called with the current activity as
//                       its one argument, answering text or null. Known: "com.quill.util.GameUtil"
//                       "getDeviceId".
// Failures come back as values, never as exceptions.
//
// Callbacks back: the native side sends each as a message (method name + one text) to the scene
// object kNativeListenerObject through the engine's main-thread queue, from any thread; they run on
// the main thread at the start of the next frame. Contract: exactly one status callback
// ("DownloadGameCallback" / "InstallApkCallback", "0" for success, another integer for failure)
// per download or install started, any number of "DownloadGameProgressValueChangeCallback"
// before it, and one "InitCallback" once the native SDK is ready.
//
// One native side serves the process: Current() gives the installed one, or the desktop stand-in
// (DesktopNativeSide.h) when none was installed. Install and Current are main-thread calls.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quill::platform {

class Engine;

inline constexpr const char* kNativeListenerObject = "AndroidSDKListener";
inline constexpr const char* kNativeUtilClass = "com.quill.util.GameUtil";

// One argument of a native call: null, text, integer, number or truth value.
using NativeValue = std::variant<std::monostate, std::string, int64_t, double, bool>;

struct NativeCallResult {
  bool ok = true;
  std::string error;  // why the call could not be made, when !ok
};

struct NativeTextResult {
  bool ok = true;
  std::optional<std::string> text;  // the answer; nullopt for a null answer
  std::string error;                // when !ok
};

class NativeSide {
 public:
  NativeSide() = default;
  NativeSide(const NativeSide&) = delete;
  NativeSide& operator=(const NativeSide&) = delete;
  virtual ~NativeSide() = default;

  virtual NativeCallResult CallActivityMethod(std::string_view method,
                                              const std::vector<NativeValue>& args) = 0;
  virtual NativeTextResult CallStaticWithActivity(std::string_view className,
                                                  std::string_view method) = 0;
  // The receiver object now exists and can take callbacks.
  virtual void ListenerReady() {}

  static NativeSide& Current();
  // Replaces the process's native side; nullptr goes back to the desktop stand-in.
  static void Install(std::unique_ptr<NativeSide> side);
};

// Any thread: sends one callback to the receiver object through `engine`'s main-thread queue.
// REQUIRES: `engine` outlives the call.
void SendNativeCallback(Engine& engine, std::string method, std::string message);

}  // namespace quill::platform
