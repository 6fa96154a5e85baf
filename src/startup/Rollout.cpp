/*
 * Decides which resource version a device moves to. ChooseRolloutVersion asks its questions in a
 * fixed order, the halt flag first, then whether a usable rollout exists, then the device's
 * bucket, and the first one that settles the matter returns. Nothing is stored, so a quiet call
 * and a logged one with the same arguments agree.
 */
#include "startup/Rollout.h"

#include "foundation/JsonText.h"
#include "platform/Log.h"
#include "platform/bundle/BundleFormat.h"
#include "platform/bundle/Digest.h"

namespace quill {

int32_t RolloutBucket(std::string_view deviceId, std::string_view version) {
  const auto bytes = [](std::string_view text) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  const std::string_view separator = "\n";
  // The separator keeps the two texts apart: without it version "1.0" with device "3x" and version
  // "1.03" with device "x" would hash alike.
  const platform::Sha256Digest digest = platform::Sha256({bytes(version), bytes(separator), bytes(deviceId)});
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) value = (value << 8) | digest[i];
  return static_cast<int32_t>(value % 100);
}

std::string ChooseRolloutVersion(const nlohmann::json& list, std::string_view deviceId,
                                 const std::string& listed, const std::string& running, bool quiet) {
  const auto log = [quiet](const std::string& text) {
    if (!quiet) platform::Log(text);
  };
  // 1. Halted: nobody moves.
  if (const auto halt = list.find("halt"); halt != list.end() && halt->is_boolean() && halt->get<bool>()) {
    if (listed != running) log("update halted by the update service; staying on " + running);
    return running;
  }
  const auto rollout = list.find("rollout");
  if (rollout == list.end() || rollout->is_null()) return listed;
  // 2. The candidate and its share, both checked before use.
  const auto candidate = rollout->is_object() ? JsonMemberText(*rollout, "res_version") : std::nullopt;
  const auto percent = rollout->is_object() ? rollout->find("percent") : rollout->end();
  // The tests run left to right: `percent` is compared with end() before it is read, and known to
  // be an integer before its value is taken.
  if (!candidate || candidate->empty() || !platform::IsSafeRelativePath(*candidate) ||
      candidate->find('/') != std::string::npos || percent == rollout->end() ||
      !percent->is_number_integer() || percent->get<int64_t>() < 0 || percent->get<int64_t>() > 100) {
    if (!quiet) platform::LogWarning("server list: the rollout member is malformed and ignored: " + rollout->dump());
    return listed;
  }
  // A device already on the candidate keeps it, even when a lowered percentage would now leave its
  // bucket out.
  if (*candidate == running) return running;
  // 3. In the rollout or not.
  const int32_t bucket = RolloutBucket(deviceId, *candidate);
  // Strictly less: 25 percent takes buckets 0 to 24, 0 takes none and 100 takes all.
  if (bucket < percent->get<int64_t>()) {
    log("this device is in the rollout of " + *candidate + " (" +
                  std::to_string(percent->get<int64_t>()) + " %, bucket " + std::to_string(bucket) + ")");
    return *candidate;
  }
  log("this device is outside the rollout of " + *candidate + " (" +
                std::to_string(percent->get<int64_t>()) + " %, bucket " + std::to_string(bucket) +
                "); staying on " + listed);
  return listed;
}

}  // namespace quill
