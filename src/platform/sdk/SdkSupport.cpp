/*
 * Keeps small SDK state on disk and runs delayed calls: folders under the persistent root,
 * journals with one JSON record per line, and identifiers that outlive a restart. JsonText makes
 * the single line that AppendJsonLine writes and ReadJsonLines later parses, while
 * PersistedIdentifier turns to RandomHex when its file yields nothing usable. SdkFolder and
 * AfterUnscaledSeconds read the current engine, so one must be running.
 */
#include "platform/sdk/SdkSupport.h"

#include <openssl/rand.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/BoundedJson.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/native/FramePoll.h"

namespace quill::platform {

namespace {

bool IsIdentifier(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path SdkFolder(std::string_view name) {
  std::filesystem::path folder = Engine::Current().GetPaths().persistentRoot / "sdk" / name;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) LogError("cannot create " + folder.string() + ": " + error.message());
  return folder;
}

std::string JsonText(const nlohmann::json& value) {
  // An indent of -1 puts no line breaks between elements, and breaks inside strings are escaped,
  // so a record always stays on one journal line.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool AppendJsonLine(const std::filesystem::path& file, const nlohmann::json& record,
                    std::uintmax_t maxBytes) {
  const std::string line = JsonText(record) + '\n';
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // A missing file sets the error and skips this. With maxBytes 100, a 90-byte file and a 20-byte
  // line make 110, so the file is set aside first. An empty file is never set aside, so a record
  // larger than the limit is still written.
  if (!error && size > 0 && size + line.size() > maxBytes) {
    std::filesystem::path old = file;
    old += ".old";
    std::filesystem::rename(file, old, error);
    if (error) {
      LogWarning("cannot set " + file.string() + " aside (" + error.message() + "); it starts anew");
      // Dropping the old records keeps the journal bounded even when it cannot be renamed.
      std::filesystem::remove(file, error);
    }
  }
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << line;
  // Flushing before the test brings a failed buffered write, such as on a full disk, into the
  // stream's state.
  out.flush();
  if (!out) {
    LogError("cannot append to " + file.string());
    return false;
  }
  return true;
}

std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& file) {
  std::vector<nlohmann::json> records;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // A line that does not parse is skipped and reading goes on with the next.
    if (auto record = ParseBoundedJson(line, kMaxJournalBytes)) records.push_back(std::move(*record));
  }
  return records;
}

std::string PersistedIdentifier(const std::filesystem::path& file, bool* created) {
  if (created != nullptr) *created = false;
  {
    std::ifstream in(file, std::ios::binary);
    std::string stored;
    if (in && std::getline(in, stored) && IsIdentifier(stored)) return stored;
  }
  std::string identifier = RandomHex(16);
  // Set before the write, so it is true even when storing fails.
  if (created != nullptr) *created = true;
  // Written in place: a file cut short by a crash is no identifier when read, and a new one is
  // made, as when none was stored (no temporary file renamed over it, nothing for the frame to wait on).
  std::error_code error;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << identifier << "\n";
  out.flush();
  if (!out) {
    LogError("cannot store an identifier in " + file.string() + "; it lasts for this run only");
  }
  return identifier;
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  // RAND_bytes returns 1 only on success; otherwise every byte is drawn again from the random
  // device, keeping its low 8 bits.
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    std::random_device device;
    for (unsigned char& b : raw) b = static_cast<unsigned char>(device());
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes * 2);
  for (unsigned char b : raw) {
    // High half first: the byte 0x3f becomes "3f", so 16 bytes give the 32 digits IsIdentifier
    // accepts.
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0f];
  }
  return text;
}

std::string UtcTimeText(std::chrono::system_clock::time_point time) {
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  // 1500 ms splits into second 1 here and ".500" in the text below.
  const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis % 1000));
  return text;
}

void AfterUnscaledSeconds(double seconds, std::function<void()> call) {
  const double due = Engine::Current().GetTime().unscaledTime + seconds;
  PollEachFrame([due, call = std::move(call)] {
    // The tolerance lets a frame that falls short of the due time only by rounding count as due.
    if (Engine::Current().GetTime().unscaledTime + kTimeTolerance < due) return false;
    call();
    return true;
  });
}

}  // namespace quill::platform
