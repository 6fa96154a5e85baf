#pragma once
// The addresses of the remote services. START_UP_URL, the root of the update service, is fixed
// for the run; the others start absent and are filled from the server list by the update check.
// Main thread only; plain reads and writes.
#include <optional>
#include <string>

namespace quill {

class URLSetting {
 public:
  // "https://" + the update-service host + "/tomb-lark/resupdate/". Always ends with "/".
  static const std::string& START_UP_URL();

  // Sets the root from the build settings: `host` gives "https://<host>/tomb-lark/resupdate/";
  // a non-empty `developmentRoot` (e.g. "http://127.0.0.1:8080/tomb-lark/resupdate/", for local
  // servers) is used as the whole root instead, with a "/" appended when missing. Called once at
  // start, before anything reads the root.
  static void ConfigureStartUpUrl(const std::string& host, const std::string& developmentRoot = "");

  inline static std::optional<std::string> SERVER_RESOURCE_URL;
  inline static std::optional<std::string> APP_DOWNLOAD_URL;
  inline static std::optional<std::string> LOGIN_URL;
  inline static std::optional<std::string> REPORT_ERROR_URL;
  inline static std::optional<std::string> SERVER_LIST_URL;
  inline static std::optional<std::string> NOTICE_URL;

  // Forgets every address filled at run time (tests, restarts).
  static void ResetRuntimeAddresses();

 private:
  inline static std::string startUpUrl_ = "https://localhost/tomb-lark/resupdate/";
};

}  // namespace quill
