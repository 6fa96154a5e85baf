/*
 * Binds the notification handler for scripts. Methods whose signatures suit Lua directly are bound
 * as member pointers; the other two go through lambdas, one turning a returned error into a Lua
 * error, the other passing an optional text so that nil is accepted. The handler itself stays free
 * of Lua types.
 */
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"
#include "services/LuaExports.h"
#include "services/NotificationControl.h"

namespace quill {

namespace lua = platform::lua;
using Control = NotificationControl;

void RegisterNotificationControlLua(lua::State& state) {
  using lua::Doc;
  // The names in each Doc list follow the order of the bound parameters after the handler, so a
  // changed signature needs its lambda, its list and its text changed together.
  MonoSingletonClass<Control>(state, "NotificationControl",
                              "local notifications: reminders at a local date and hour, cancelled whenever the "
                              "game returns to the foreground")
      .Method("CreateNotificationChannel", &Control::CreateNotificationChannel,
              "registers the notification channel (done when the handler is created)")
      .Method("NotificationMessage",
              [](Control& c, std::string message, std::string user_msg, int32_t year, int32_t month,
                 int32_t day, int32_t hour, bool isRepeatDay, bool isRepeatWeek) {
                // Parts that form no date are the caller's error.
                if (ServiceStatus failed = c.NotificationMessage(
                        message, user_msg, year, month, day, hour, isRepeatDay, isRepeatWeek)) {
                  // Reached for an invalid date such as month 13, or a time past the limit. A time
                  // already past returns an empty status, so the script continues without an
                  // error.
                  throw lua::ScriptError(failed->message);
                }
              },
              Doc("schedules `message` at year-month-day hour:00 local time, repeating daily or else weekly "
                  "when asked; `user_msg` comes back from `GetReceiveMsg` when it opens the game; a time not "
                  "ahead schedules nothing; parts that form no date and hour, or a time from 2200 on, raise "
                  "an error",
                  {"message", "user_msg", "year", "month", "day", "hour", "isRepeatDay", "isRepeatWeek"}))
      .Method("ReceiveLocalNotification",
              [](Control& c, std::optional<std::string> msg) { c.ReceiveLocalNotification(msg); },
              Doc("sets the text `GetReceiveMsg` answers (nil: empty)", {"msg"}))
      .Method("GetReceiveMsg", &Control::GetReceiveMsg,
              "the `user_msg` of the notification that opened the game, else the last text handed to "
              "`ReceiveLocalNotification`, else empty");
}

}  // namespace quill
