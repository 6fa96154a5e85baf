/*
 * Offers the NotificationControl singleton to Lua scripts. Most methods are bound directly;
 * NotificationMessage and ReceiveLocalNotification go through small lambdas that adapt their
 * arguments or result to the script side.
 */
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"
#include "services/LuaExports.h"
#include "services/NotificationControl.h"

namespace quill {

namespace lua = platform::lua;
using Control = NotificationControl;

void RegisterNotificationControlLua(lua::State& state) {
  MonoSingletonClass<Control>(state, "NotificationControl")
      .Method("CreateNotificationChannel", &Control::CreateNotificationChannel)
      .Method("NotificationMessage",
              [](Control& c, std::string message, std::string user_msg, int32_t year, int32_t month,
                 int32_t day, int32_t hour, bool isRepeatDay, bool isRepeatWeek) {
                // Parts that form no date are the caller's error.
                if (ServiceStatus failed = c.NotificationMessage(
                        message, user_msg, year, month, day, hour, isRepeatDay, isRepeatWeek)) {
                  // The native method reports errors by its return value, and this turns one into
                  // a script error. A fire time that has passed gives no error, so the script
                  // carries on as if the reminder were scheduled.
                  throw lua::ScriptError(failed->message);
                }
              })
      .Method("ReceiveLocalNotification",
              [](Control& c, std::optional<std::string> msg) { c.ReceiveLocalNotification(msg); })
      .Method("GetReceiveMsg", &Control::GetReceiveMsg);
}

}  // namespace quill
