#pragma once
// The publish sequence of the server list: the content pipeline numbers every list it writes
// ("publish_sequence", one more than the list it replaces), and the device keeps the newest number
// it has verified for each list ("list_sequence.json" in the persistent root, keyed by the list's
// path on the service, written durably on a writer thread, DurableRecords). A verified list with a lower number is an older copy (a
// caching edge that still holds it, an old list served again) and brings nothing new. Lists
// without a number (from publishers before numbering) are used as they are.
//
// Main thread only.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quill {

class ListSequence {
 public:
  static constexpr const char* kMember = "publish_sequence";
  static constexpr const char* kFileName = "list_sequence.json";

  // The list's number; nullopt when it carries none or one that is no positive integer.
  static std::optional<int64_t> Of(const nlohmann::json& list);
  // For a list that verified: true when it is older than the newest this device verified (then
  // logged); otherwise its number, when newer, is remembered. A record that cannot be written is
  // logged and reported; the list is used all the same.
  static bool IsOlderThanVerified(const std::string& servicePath, const nlohmann::json& list);
};

}  // namespace quill
