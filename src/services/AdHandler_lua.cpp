/*
 * Makes AdHandler and its result codes available to scripts. A script's function is wrapped by
 * ResultCallback into the handler's callback type and then waits in the handler's slot until the
 * show has a result.
 */
#include "platform/Log.h"
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"
#include "services/AdHandler.h"
#include "services/LuaExports.h"

namespace quill {

namespace lua = platform::lua;

namespace {

// The script's result callback; an error inside it is the script's own and only logged.
AdHandler::AdCallback ResultCallback(lua::LuaFunction function) {
  // A missing function becomes an empty callback, which the handler accepts: the ad is still
  // shown.
  if (!function.IsValid()) return nullptr;
  // The closure owns the function and keeps it for as long as the callback is held.
  return [function = std::move(function)](int32_t code) {
    lua::CallResult<void> called = function.Call(code);
    // The error ends here, so the handler's own steps after the delivery, such as loading the next
    // ad, still run.
    if (!called) {
      platform::LogException(called.Error().message + "\n" + called.Error().traceback);
    }
  };
}

}  // namespace

void RegisterAdHandlerLua(lua::State& state) {
  MonoSingletonClass<AdHandler>(state, "AdHandler")
      .Method("HasRewardedAd", &AdHandler::HasRewardedAd)
      .Method("HasInterstitialAd", &AdHandler::HasInterstitialAd)
      .Method("ShowRewardedAd",
              [](AdHandler& h, lua::LuaFunction callback) {
                h.ShowRewardedAd(ResultCallback(std::move(callback)));
              })
      .Method("ShowInterstitialAd",
              [](AdHandler& h, lua::LuaFunction callback) {
                h.ShowInterstitialAd(ResultCallback(std::move(callback)));
              });
  // The names are listed by hand, so a code added to the C++ enum needs an entry here as well.
  lua::Enum<RewardAdErrorCode>(
      state, "RewardAdErrorCode",
      {{"SUCCESS", RewardAdErrorCode::SUCCESS},
       {"IN_EDITOR", RewardAdErrorCode::IN_EDITOR},
       {"NOT_INIT", RewardAdErrorCode::NOT_INIT},
       {"NOT_READY", RewardAdErrorCode::NOT_READY},
       {"DISPLAYE_FAILED", RewardAdErrorCode::DISPLAYE_FAILED},
       {"DISMISSED_WITHOUT_REWARD", RewardAdErrorCode::DISMISSED_WITHOUT_REWARD}});
}

}  // namespace quill
