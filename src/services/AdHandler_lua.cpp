/*
 * Registers the ad handler and its result codes with the script engine. The two queries are bound
 * straight to the C++ methods, while the two show requests pass through ResultCallback, which
 * turns the script's function into the callback type AdHandler stores. The result comes back later
 * along the same way, as an integer code handed to the script's function.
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
  // An invalid function becomes an empty callback, which AdHandler accepts: the ad is still shown
  // and its result only logged.
  if (!function.IsValid()) return nullptr;
  // The closure owns the script function, so it lives as long as the handler holds the callback.
  return [function = std::move(function)](int32_t code) {
    // A script error comes back as a value here, so it ends in the log and does not reach the
    // handler's event code.
    lua::CallResult<void> called = function.Call(code);
    if (!called) {
      platform::LogException(called.Error().message + "\n" + called.Error().traceback);
    }
  };
}

}  // namespace

void RegisterAdHandlerLua(lua::State& state) {
  using lua::Doc;
  MonoSingletonClass<AdHandler>(
      state, "AdHandler", "rewarded and interstitial ads; one of each is kept loaded once the ad SDK is up")
      .Method("HasRewardedAd", &AdHandler::HasRewardedAd,
              "whether a rewarded ad is loaded and ready to show (false before the SDK is up)")
      .Method("HasInterstitialAd", &AdHandler::HasInterstitialAd,
              "whether an interstitial ad is loaded and ready to show (false before the SDK is up)")
      .Method("ShowRewardedAd",
              [](AdHandler& h, lua::LuaFunction callback) {
                h.ShowRewardedAd(ResultCallback(std::move(callback)));
              },
              Doc("shows the rewarded ad; `callback` gets a `RewardAdErrorCode`: SUCCESS when the ad closes "
                  "after its reward, DISMISSED_WITHOUT_REWARD, DISPLAYE_FAILED, or at once NOT_INIT or "
                  "NOT_READY; a later request replaces a pending callback, which never fires",
                  {"callback: fun(code: RewardAdErrorCode)"}))
      .Method("ShowInterstitialAd",
              [](AdHandler& h, lua::LuaFunction callback) {
                h.ShowInterstitialAd(ResultCallback(std::move(callback)));
              },
              Doc("shows the interstitial ad; `callback` gets a `RewardAdErrorCode`: SUCCESS once the ad is "
                  "displayed, DISPLAYE_FAILED, or at once NOT_INIT or NOT_READY; a later request replaces a "
                  "pending callback, which never fires",
                  {"callback: fun(code: RewardAdErrorCode)"}));
  // Scripts look the codes up by these strings, so the spelling is part of their interface,
  // DISPLAYE_FAILED included. An enumerator added in AdHandler.h needs its own entry here.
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
