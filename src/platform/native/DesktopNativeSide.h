#pragma once
// The native side on this desktop platform: a real stand-in for the Java side of the phone build.
//
//   "DownloadGame"(url, saveName)  GETs `url` with the web client into
//       <persistent root>/download/<saveName>; `saveName` must be a plain file name (no folder, no
//       "..", no NUL). Sends "DownloadGameProgressValueChangeCallback" with 0..99 as the transfer
//       advances, 100 once the file is in place, then one "DownloadGameCallback": "0" on success,
//       "1" on any failure (an address that is not http or https, a refused name, a failed
//       transfer, a failed write). The body is written on a worker thread to a temporary file that
//       is renamed into place, so the main thread never waits on the disk and a crash never leaves
//       half a package under the name.
//   "InstallApk"()  runs the build setting "native.installCommand" (a list: program, then its
//       arguments; a single text is a program without arguments) with the path of the last package
//       downloaded appended, without a shell, and sends one "InstallApkCallback": "0" when it exits
//       with 0, "1" otherwise — at once when no command is set or nothing was downloaded.
//   "com.quill.util.GameUtil" "getDeviceId"  a random identifier made on first use and kept in
//       <persistent root>/native/installation_id, so it stays the same for this installation. The
//       answer is the identifier followed by a line break, which the program side drops.
//   ListenerReady  sends "InitCallback" once: there is no SDK to wait for here.
// Other methods are answered with an error, as a missing Java method would be.
//
// Main thread only; transfers and installs are polled from the frame loop. REQUIRES a running
// engine for every call.
#include <filesystem>
#include <memory>

#include "platform/native/NativeSide.h"

namespace quill::platform {

class DesktopNativeSide final : public NativeSide {
 public:
  DesktopNativeSide();

  NativeCallResult CallActivityMethod(std::string_view method,
                                      const std::vector<NativeValue>& args) override;
  NativeTextResult CallStaticWithActivity(std::string_view className,
                                          std::string_view method) override;
  void ListenerReady() override;

 private:
  void DownloadGame(const NativeValue& url, const NativeValue& saveName);
  void InstallApk();

  // Shared with the downloads in flight, which record the package they finish.
  std::shared_ptr<std::filesystem::path> lastPackage_;
  bool initSent_ = false;
};

}  // namespace quill::platform
