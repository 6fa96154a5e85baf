#include "startup/ListSequence.h"

#include <filesystem>

#include "assetbundles/AssetBundleUtility.h"
#include "foundation/BackgroundWriterRecords.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/BoundedJson.h"
#include "platform/Log.h"

namespace quill {

namespace {

// A number for each list of the service (the server list and a size list a module): a few hundred
// bytes.
constexpr size_t kMaxRecordBytes = size_t{1} << 20;

std::string RecordPath() {
  return AssetBundleUtility::GetPersistentDataPath(ListSequence::kFileName).value_or("");
}

// The stored numbers by list; empty when there are none or the record cannot be read (logged).
nlohmann::json ReadRecord(const std::string& path) {
  const auto text = DurableRecords::Read(path);
  if (!text) return nlohmann::json::object();
  std::string why = "no JSON object";
  nlohmann::json record = platform::ParseBoundedJson(*text, kMaxRecordBytes, &why).value_or(nullptr);
  if (!record.is_object()) {
    platform::LogWarning("list sequence record " + path + " cannot be read (" + why + "); starting a new one");
    return nlohmann::json::object();
  }
  return record;
}

}  // namespace

std::optional<int64_t> ListSequence::Of(const nlohmann::json& list) {
  const auto it = list.find(kMember);
  if (it == list.end() || !it->is_number_integer()) return std::nullopt;
  const int64_t value = it->get<int64_t>();
  if (value <= 0) return std::nullopt;
  return value;
}

bool ListSequence::IsOlderThanVerified(const std::string& servicePath, const nlohmann::json& list) {
  const auto sequence = Of(list);
  if (!sequence) return false;
  const std::string path = RecordPath();
  nlohmann::json record = ReadRecord(path);
  const auto it = record.find(servicePath);
  const int64_t newest = it != record.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
  if (*sequence < newest) {
    platform::Log("server list " + servicePath + " is publish " + std::to_string(*sequence) +
                  ", older than publish " + std::to_string(newest) +
                  " this device verified: nothing new, the game starts on what it has");
    return true;
  }
  if (*sequence == newest) return false;
  record[servicePath] = *sequence;
  // Durably, on a writer thread; a failure is logged there.
  if (!path.empty()) {
    DurableRecords::Write(path, record.dump(2) + "\n",
                          "an older copy of " + servicePath + " may be taken for new at the next start");
  }
  return false;
}

}  // namespace quill
