#include "endpoints/LuaExports.h"
#include "endpoints/URLSetting.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterURLSettingLua(lua::State& state) {
  lua::Class<URLSetting>(state, "URLSetting",
                         "the addresses of the remote services; all but the update root come from the server "
                         "list the update check reads, and are nil until then")
      .StaticProperty("START_UP_URL", [] { return URLSetting::START_UP_URL(); },
                      "the update service root in use (from the build settings; ends with \"/\")")
      .StaticField("SERVER_RESOURCE_URL", &URLSetting::SERVER_RESOURCE_URL,
                   "where resources are downloaded from: the update root followed by \"Android/\"")
      .StaticField("APP_DOWNLOAD_URL", &URLSetting::APP_DOWNLOAD_URL,
                   "where the application package is downloaded from (the list's \"app_download\"); nil "
                   "when the list has none, and then no package update is offered")
      .StaticField("LOGIN_URL", &URLSetting::LOGIN_URL, "the login service (the list's \"verifying\")")
      .StaticField("REPORT_ERROR_URL", &URLSetting::REPORT_ERROR_URL,
                   "where error reports are posted (the list's \"logserver\")")
      .StaticField("SERVER_LIST_URL", &URLSetting::SERVER_LIST_URL,
                   "the game server list (the list's \"serverlist\")")
      .StaticField("NOTICE_URL", &URLSetting::NOTICE_URL,
                   "where the update notice is fetched from after an update (saved as "
                   "`BuildUtils.UpdateNoticeFileName`); nil or empty skips it; the shell never sets it");
}

}  // namespace quill
