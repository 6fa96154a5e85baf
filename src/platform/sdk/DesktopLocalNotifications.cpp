/*
 * Keeps the scheduled notifications as one JSON array in the settings store and answers every
 * question by reading that array again, so no list is cached between calls. Changes follow one
 * path: read the list, alter it in memory, write the whole of it back through Write. Whether an
 * entry is scheduled or on display is not stored; OnDisplay works it out from the fire time and
 * the clock at each call. The one thing held in memory is the intent data of the notification that
 * opened the game.
 */
#include "platform/sdk/DesktopLocalNotifications.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/BoundedJson.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"
#include "platform/sdk/SdkSupport.h"

namespace quill::platform {

namespace {

using SystemClock = std::chrono::system_clock;
// The next id has its own key rather than being derived from the list, so cancelling notifications
// does not free their ids for reuse.
constexpr const char* kNextIdKey = "quill.notifications.next_id";
// A stored notification or channel takes a few hundred bytes: 4 MiB holds over ten thousand.
constexpr size_t kMaxStoredJsonBytes = size_t{4} << 20;

SettingsStore& Store() { return Engine::Current().Settings(); }

// The field names here must stay in step with FromJson, which also reads lists written by earlier
// runs. Times are stored in whole seconds, and a one-shot notification gets a null repeat_seconds.
nlohmann::json ToJson(const StoredNotification& n) {
  nlohmann::json record = {
      {"id", n.id},
      {"channel", n.channelId},
      {"title", n.title},
      {"text", n.text},
      {"intent", n.intentData},
      {"fire_time", SystemClock::to_time_t(n.fireTime)},
      {"repeat_seconds", n.repeatInterval ? nlohmann::json(n.repeatInterval->count()) : nullptr}};
  return record;
}

// The stored fire time in seconds since the epoch (none stored: the epoch); nothing when it lies
// outside [0, kLatestFireTime), checked before any conversion could overflow. A value of another
// type throws, as the other fields do.
std::optional<std::time_t> StoredFireSeconds(const nlohmann::json& j) {
  const auto it = j.find("fire_time");
  if (it == j.end()) return 0;
  const auto latest = kLatestFireTime.count();
  // The parser stores every non-negative integer as unsigned. The comparison is made in uint64_t
  // because a value above the int64_t range would turn negative in a signed one and pass as small.
  if (it->is_number_unsigned()) {
    const auto seconds = it->get<uint64_t>();
    if (seconds >= static_cast<uint64_t>(latest)) return std::nullopt;
    return static_cast<std::time_t>(seconds);
  }
  if (it->is_number_float()) {
    const double seconds = it->get<double>();
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too. A fraction is cut afterwards: 12.7 becomes 12.
    if (!(seconds >= 0 && seconds < static_cast<double>(latest))) return std::nullopt;
    return static_cast<std::time_t>(seconds);
  }
  // Negative integers and values that are no number arrive here; the latter make get throw, which
  // FromJson catches.
  const auto seconds = it->get<int64_t>();
  if (seconds < 0 || seconds >= latest) return std::nullopt;
  return static_cast<std::time_t>(seconds);
}

std::optional<StoredNotification> FromJson(const nlohmann::json& j) {
  // An id is the one field an entry must have. Missing texts become empty, and a missing fire time
  // becomes the epoch, which puts a one-shot notification on display at once.
  if (!j.is_object() || !j.value("id", nlohmann::json()).is_number_integer()) return std::nullopt;
  // A stored entry is outside input: one with a field of the wrong type is skipped, not trusted.
  try {
    StoredNotification n;
    n.id = j["id"].get<int>();
    n.channelId = j.value("channel", "");
    n.title = j.value("title", "");
    n.text = j.value("text", "");
    n.intentData = j.value("intent", "");
    const std::optional<std::time_t> fireSeconds = StoredFireSeconds(j);
    if (!fireSeconds) {
      // Reading fire_time with [] is allowed here only because an absent field yields 0 above and
      // never reaches this branch; on a const object, [] requires the key to exist.
      LogWarning("notifications: stored notification #" + std::to_string(j["id"].get<int64_t>()) +
                 " skipped: fire time out of range: " + j["fire_time"].dump());
      return std::nullopt;
    }
    n.fireTime = SystemClock::from_time_t(*fireSeconds);
    // Null or any other non-integer leaves the notification as a one-shot instead of discarding
    // the entry.
    if (const auto it = j.find("repeat_seconds"); it != j.end() && it->is_number_integer()) {
      n.repeatInterval = std::chrono::seconds(it->get<int64_t>());
    }
    return n;
  } catch (const nlohmann::json::exception& error) {
    LogWarning("notifications: stored notification #" + std::to_string(j["id"].get<int64_t>()) +
               " skipped: " + error.what());
    return std::nullopt;
  }
}

void Write(const std::vector<StoredNotification>& list) {
  nlohmann::json array = nlohmann::json::array();
  for (const StoredNotification& n : list) array.push_back(ToJson(n));
  Store().SetString(kStoredNotificationsKey, JsonText(array));
}

// Keeps the notifications for which `keep` holds.
template <class Keep>
void Retain(Keep keep) {
  // Entries that FromJson skips are not in this list, so the rewrite also removes them from the
  // store.
  std::vector<StoredNotification> list = ReadStoredNotifications(Store());
  std::erase_if(list, [&](const StoredNotification& n) { return !keep(n); });
  Write(list);
}

// The two cancel calls split the list by this test, so each entry belongs to exactly one of them.
// A fire time equal to now counts as on display, while a repeating notification stays scheduled
// however long ago it first fired.
bool OnDisplay(const StoredNotification& n, SystemClock::time_point now) {
  return !n.repeatInterval && n.fireTime <= now;
}

std::string LocalText(SystemClock::time_point time) {
  const std::time_t seconds = SystemClock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace

std::vector<StoredNotification> ReadStoredNotifications(const SettingsStore& store) {
  std::vector<StoredNotification> list;
  // The "[]" default makes an empty store read as an empty list. Unreadable text gives the same
  // result here; StoredNotificationsProblem tells the two apart.
  const auto array = ParseBoundedJson(store.GetString(kStoredNotificationsKey, "[]"), kMaxStoredJsonBytes);
  if (!array || !array->is_array()) return list;
  for (const nlohmann::json& entry : *array) {
    if (std::optional<StoredNotification> n = FromJson(entry)) list.push_back(std::move(*n));
  }
  return list;
}

// Judges the list as a whole only: single entries that would be skipped on reading are not
// reported.
std::optional<std::string> StoredNotificationsProblem(const SettingsStore& store) {
  std::string why;
  const auto array = ParseBoundedJson(store.GetString(kStoredNotificationsKey, "[]"), kMaxStoredJsonBytes, &why);
  if (!array) return why;
  if (!array->is_array()) return "the stored notifications are not a list";
  return std::nullopt;
}

std::string DescribeStoredNotifications(const SettingsStore& store) {
  std::string text;
  for (const StoredNotification& n : ReadStoredNotifications(store)) {
    std::string repeat = "once";
    if (n.repeatInterval) repeat = "every " + std::to_string(n.repeatInterval->count()) + " s";
    text += "#" + std::to_string(n.id) + "  " + LocalText(n.fireTime) + "  " + repeat + "  [" +
            n.channelId + "]  " + n.text + "  (" + n.intentData + ")\n";
  }
  return text.empty() ? "no notifications scheduled\n" : text;
}

void DesktopLocalNotifications::RegisterChannel(const NotificationChannel& channel) {
  // Text that does not parse, or parses to something other than an object, is replaced by an empty
  // object, so registration goes ahead. Registering an id again overwrites its earlier entry.
  nlohmann::json channels = ParseBoundedJson(Store().GetString(kNotificationChannelsKey, "{}"), kMaxStoredJsonBytes)
                                .value_or(nlohmann::json::object());
  if (!channels.is_object()) channels = nlohmann::json::object();
  channels[channel.id] = {{"name", channel.name},
                          {"description", channel.description},
                          {"importance", static_cast<int>(channel.importance)}};
  Store().SetString(kNotificationChannelsKey, JsonText(channels));
}

int DesktopLocalNotifications::SendNotification(const LocalNotification& notification,
                                                std::string_view channelId) {
  SettingsStore& store = Store();
  const int id = static_cast<int>(store.GetInt(kNextIdKey, 1));
  // The counter moves on before the list is written. The first notification gets 1 and leaves 2
  // behind, so the next one is 2 even if the first was cancelled in between.
  store.SetInt(kNextIdKey, id + 1);
  std::vector<StoredNotification> list = ReadStoredNotifications(store);
  list.push_back({id, std::string(channelId), notification.title, notification.text,
                  notification.intentData, notification.fireTime, notification.repeatInterval});
  Write(list);
  return id;
}

void DesktopLocalNotifications::CancelAllScheduled() {
  // The clock is read once, so all entries are judged against the same instant.
  const SystemClock::time_point now = SystemClock::now();
  Retain([now](const StoredNotification& n) { return OnDisplay(n, now); });
}

void DesktopLocalNotifications::CancelAllDisplayed() {
  const SystemClock::time_point now = SystemClock::now();
  Retain([now](const StoredNotification& n) { return !OnDisplay(n, now); });
}

bool DesktopLocalNotifications::OpenedByNotification(int id) {
  for (const StoredNotification& n : ReadStoredNotifications(Store())) {
    if (n.id == id) {
      // A copy, so rewriting the list later does not touch it. When no id matches, an earlier
      // value stays as it was.
      openedBy_ = n.intentData;
      return true;
    }
  }
  LogWarning("notifications: no stored notification #" + std::to_string(id));
  return false;
}

}  // namespace quill::platform
