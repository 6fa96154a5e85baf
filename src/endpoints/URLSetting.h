#pragma once
// The addresses of the remote services. START_UP_URL, the root of the update service, comes from
// the build settings; the others start absent and are filled from the server list by the update
// check. Main thread only; plain reads and writes.
//
// The build settings may name several update roots (two CDNs serving the same files). They are
// tried in order: START_UP_URL is the one in use, and a failure there (no answer, or an answer
// that is refused) moves to the next root before anyone is asked to reconnect. Once every root
// has failed since the update last got past a failure, the first root is in use again and the
// network dialog comes (NextStartUpUrl).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quill {

class URLSetting {
 public:
  // The update root in use: "https://" + the update-service host + "/tomb-lark/resupdate/".
  // Always ends with "/".
  static const std::string& START_UP_URL();

  // Sets the root from the build settings: `host` gives "https://<host>/tomb-lark/resupdate/";
  // a non-empty `developmentRoot` (e.g. "http://127.0.0.1:8080/tomb-lark/resupdate/", for local
  // servers) is used as the whole root instead, with a "/" appended when missing. Called once at
  // start, before anything reads the root.
  static void ConfigureStartUpUrl(const std::string& host, const std::string& developmentRoot = "");
  // The same for several roots, in the order they are tried: the development roots when there are
  // any, else one root per host. Empty texts are skipped; with nothing left the root is
  // "https://localhost/tomb-lark/resupdate/".
  static void ConfigureStartUpUrls(const std::vector<std::string>& hosts,
                                   const std::vector<std::string>& developmentRoots = {});
  static const std::vector<std::string>& StartUpUrls() { return roots_; }

  // After a failure at the root in use: true when another root has not failed since the last
  // StartUpUrlSucceeded, which is then in use (SERVER_RESOURCE_URL follows it when it was the
  // old root's "Android/"). False when every root has failed: the first one is in use again and
  // the count starts over.
  static bool NextStartUpUrl();
  // The update got an answer it could use: later failures try every root again.
  static void StartUpUrlSucceeded() { failedRoots_ = 0; }

  inline static std::optional<std::string> SERVER_RESOURCE_URL;
  inline static std::optional<std::string> APP_DOWNLOAD_URL;
  inline static std::optional<std::string> LOGIN_URL;
  inline static std::optional<std::string> REPORT_ERROR_URL;
  inline static std::optional<std::string> SERVER_LIST_URL;
  inline static std::optional<std::string> NOTICE_URL;

  // Forgets every address filled at run time (tests, restarts), and goes back to the first root.
  static void ResetRuntimeAddresses();

 private:
  static void UseRoot(size_t index);

  inline static std::vector<std::string> roots_{"https://localhost/tomb-lark/resupdate/"};
  inline static size_t current_ = 0;
  inline static size_t failedRoots_ = 0;
};

}  // namespace quill
