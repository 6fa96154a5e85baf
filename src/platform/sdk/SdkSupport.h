#pragma once
// Helpers shared by the desktop stand-ins of the vendor SDKs: their folder in the persistent root,
// JSON-lines journals, identifiers that survive restarts, timers in unscaled time.
//
// Main thread only; REQUIRES a running engine where a function reads the engine.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform {

// <persistent root>/sdk/<name>, created when missing (a failure to create it is logged; writes
// into it then fail and are reported by the caller).
std::filesystem::path SdkFolder(std::string_view name);

// `value` as compact JSON text. Text that is not valid UTF-8 (scripts can hand over any bytes) is
// written with U+FFFD in place of the bad bytes instead of failing.
std::string JsonText(const nlohmann::json& value);

// Appends `record` to `file` as one compact JSON line and flushes it. False, with the reason
// logged, when the file cannot be written. A crash can at worst leave a torn last line, which
// ReadJsonLines skips.
//
// A journal keeps at most about 2 × maxBytes on disk: once the file would pass maxBytes it becomes
// `<file>.old` (replacing the one before) and a new file starts.
inline constexpr std::uintmax_t kMaxJournalBytes = 4u << 20;
bool AppendJsonLine(const std::filesystem::path& file, const nlohmann::json& record,
                    std::uintmax_t maxBytes = kMaxJournalBytes);

// Every well-formed line of a JSON-lines file within the JSON depth limit, in order; nothing when
// the file is missing.
std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& file);

// The identifier kept in `file`. When the file is missing or holds no identifier, a new random one
// (32 lower-case hexadecimal digits) is written through a temporary file renamed into place, and
// `*created` is set. An identifier that cannot be stored is still returned, for this run only.
std::string PersistedIdentifier(const std::filesystem::path& file, bool* created = nullptr);

// `bytes` random bytes from the system's generator, as lower-case hexadecimal.
std::string RandomHex(size_t bytes);

// UTC time as "2026-03-07T09:05:04.012Z".
std::string UtcTimeText(std::chrono::system_clock::time_point time);

// Runs `call` on the main thread once `seconds` of unscaled time have passed (at the earliest in
// the next frame). Dropped if the engine goes away first.
void AfterUnscaledSeconds(double seconds, std::function<void()> call);

}  // namespace quill::platform
