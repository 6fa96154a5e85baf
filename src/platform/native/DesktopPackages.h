#pragma once
// The package download and install of the desktop native side (DesktopNativeSide.h says what they
// send). Main thread only; REQUIRES a running engine.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quill::platform {

// Downloads `url` into `target`; on success stores `target` in `*lastPackage`.
void StartPackageDownload(const std::string& url, const std::filesystem::path& target,
                          std::shared_ptr<std::filesystem::path> lastPackage);

// Runs `command` (program first) without a shell and reports its exit.
void StartPackageInstall(const std::vector<std::string>& command);

// Sends a failed "DownloadGameCallback" / "InstallApkCallback" with `reason` logged.
void ReportDownloadFailure(const std::string& reason);
void ReportInstallFailure(const std::string& reason);

}  // namespace quill::platform
