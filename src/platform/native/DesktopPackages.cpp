#include "platform/native/DesktopPackages.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <span>
#include <system_error>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/native/FramePoll.h"
#include "platform/native/NativeSide.h"
#include "platform/web/WebRequest.h"

// POSIX leaves this declaration to the program; it stands outside the namespaces to name the C
// library's global.
extern char** environ;

namespace quill::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgressCallback = "DownloadGameProgressValueChangeCallback";
constexpr const char* kDownloadCallback = "DownloadGameCallback";
constexpr const char* kInstallCallback = "InstallApkCallback";
// A package is held in memory until it is written; a phone game's is a few hundred megabytes.
constexpr int64_t kMaxPackageBytes = int64_t{1} << 30;

void Send(const char* callback, std::string message) {
  SendNativeCallback(Engine::Current(), callback, std::move(message));
}

// Runs on a worker thread; touches nothing but its arguments. Returns the error, empty on success.
std::string WritePackage(std::span<const uint8_t> bytes, fs::path target) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return "cannot create " + target.parent_path().string() + ": " + error.message();
  fs::path temporary = target;
  temporary += ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the test so that errors in buffered data show up; the closing brace then
    // closes the file ahead of the rename.
    out.flush();
    if (!out) {
      fs::remove(temporary, error);
      return "cannot write " + temporary.string();
    }
  }
  fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary, error);
    return "cannot move the package into " + target.string();
  }
  return "";
}

struct Download {
  WebRequest request;
  fs::path target;
  std::shared_ptr<fs::path> lastPackage;
  // Starts at -1 so that a first progress of 0 differs from it and is sent.
  int lastProgress = -1;
  // Declared after `request`: destroyed first, so the writer finishes before the body it reads goes.
  std::future<std::string> write;

  void SendProgress(int percent) {
    if (percent == lastProgress) return;
    lastProgress = percent;
    Send(kProgressCallback, std::to_string(percent));
  }

  // One frame's look at the download; true once its status has been sent.
  bool Step() {
    if (write.valid()) return StepWrite();
    if (!request.IsDone()) {
      // A progress of 0.5 is sent as 50, while 1.0 is held at 99, because 100 is kept for when the
      // file is in place.
      SendProgress(std::clamp(static_cast<int>(request.Progress() * 100.0f), 0, 99));
      return false;
    }
    if (!request.Error().empty()) {
      ReportDownloadFailure("DownloadGame: " + request.Error());
      return true;
    }
    SendProgress(99);
    write = std::async(std::launch::async, WritePackage, request.Bytes(), target);
    return false;
  }

  // Polls without waiting. Once get() has run the future is no longer valid, so each path after it
  // must return true, or another Step would start the write again. The package path is recorded
  // before the callbacks, so a listener that asks for the install at once finds it.
  bool StepWrite() {
    if (write.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    const std::string error = write.get();
    if (!error.empty()) {
      ReportDownloadFailure("DownloadGame: " + error);
      return true;
    }
    *lastPackage = target;
    SendProgress(100);
    Send(kDownloadCallback, "0");
    return true;
  }
};

bool StepInstall(pid_t child) {
  int status = 0;
  const pid_t done = waitpid(child, &status, WNOHANG);
  if (done == 0) return false;
  // The status is read only if waitpid returned this child. A waitpid error, death by a signal and
  // an exit code such as 3 all count as failure.
  const bool ok = done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) Log("InstallApk: the install command failed");
  Send(kInstallCallback, ok ? "0" : "1");
  return true;
}

}  // namespace

void ReportDownloadFailure(const std::string& reason) {
  LogWarning(reason);
  Send(kDownloadCallback, "1");
}

void ReportInstallFailure(const std::string& reason) {
  LogWarning(reason);
  Send(kInstallCallback, "1");
}

void StartPackageDownload(const std::string& url, const fs::path& target,
                          std::shared_ptr<fs::path> lastPackage) {
  // No manifest lists a package's size: it is held to kMaxPackageBytes.
  WebRequestOptions options;
  options.maxBodyBytes = kMaxPackageBytes;
  auto download = std::make_shared<Download>(
      Download{WebRequest::Get(url, options), target, std::move(lastPackage), -1, {}});
  PollEachFrame([download] { return download->Step(); });
}

void StartPackageInstall(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  // These pointers borrow the strings of `command`, which must hold at least the program name and
  // stay unchanged until the spawn call returns.
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  // The error number is the return value, not errno. No shell is involved, so a package path with
  // spaces remains one argument.
  const int error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    ReportInstallFailure("InstallApk: cannot start " + command.front() + ": " +
                         std::generic_category().message(error));
    return;
  }
  PollEachFrame([child] { return StepInstall(child); });
}

}  // namespace quill::platform
