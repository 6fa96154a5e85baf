#pragma once
// The Lua face every singleton component shares: X.Instance and the members X inherits from its
// bases (the component's members, Startup, DestroySelf, Dispose). Included only by *_lua.cpp files.
//
//   MonoSingletonClass<AdHandler>(state, "AdHandler", "rewarded and interstitial ads")
//       .Method("ShowRewardedAd", ...);
#include <string_view>

#include "core/MonoSingleton.h"
#include "platform/lua/Lua.h"

namespace quill {

// `description`: the class's line in the reference (a helper's caller may give it with .Summary
// instead).
template <class T>
platform::lua::Class<T> MonoSingletonClass(platform::lua::State& state, std::string_view path,
                                           std::string_view description = {}) {
  platform::lua::Class<T> cls(state, path, description);
  cls.template Base<platform::Component>()
      .Singleton(&T::Instance)
      .Method("Startup", &T::Startup,
              "does nothing: `X.Instance:Startup()` creates the singleton at a chosen moment")
      .Method("DestroySelf", &T::DestroySelf,
              "disposes, forgets the instance and destroys its scene object; the next `Instance` is a "
              "fresh one")
      // Through the base: a derived class may keep its override out of its own public face.
      .Method("Dispose", [](T& self) { static_cast<MonoSingleton<T>&>(self).Dispose(); },
              "the service's release hook, also run by `DestroySelf`; the instance stays (most services "
              "have nothing to release)");
  return cls;
}

}  // namespace quill
