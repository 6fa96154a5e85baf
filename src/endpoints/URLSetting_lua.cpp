#include "endpoints/LuaExports.h"
#include "endpoints/URLSetting.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterURLSettingLua(lua::State& state) {
  lua::Class<URLSetting>(state, "URLSetting")
      .StaticProperty("START_UP_URL", [] { return URLSetting::START_UP_URL(); })
      .StaticField("SERVER_RESOURCE_URL", &URLSetting::SERVER_RESOURCE_URL)
      .StaticField("APP_DOWNLOAD_URL", &URLSetting::APP_DOWNLOAD_URL)
      .StaticField("LOGIN_URL", &URLSetting::LOGIN_URL)
      .StaticField("REPORT_ERROR_URL", &URLSetting::REPORT_ERROR_URL)
      .StaticField("SERVER_LIST_URL", &URLSetting::SERVER_LIST_URL)
      .StaticField("NOTICE_URL", &URLSetting::NOTICE_URL);
}

}  // namespace quill
