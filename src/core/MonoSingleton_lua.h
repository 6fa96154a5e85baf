#pragma once
// The Lua face every singleton component shares: X.Instance and the members X inherits from its
// bases (the component's members, Startup, DestroySelf, Dispose). Included only by *_lua.cpp files.
//
//   MonoSingletonClass<AdHandler>(state, "AdHandler").Method("ShowRewardedAd", ...);
#include <string_view>

#include "core/MonoSingleton.h"
#include "platform/lua/Lua.h"

namespace quill {

template <class T>
platform::lua::Class<T> MonoSingletonClass(platform::lua::State& state, std::string_view path) {
  platform::lua::Class<T> cls(state, path);
  cls.template Base<platform::Component>()
      .Singleton(&T::Instance)
      .Method("Startup", &T::Startup)
      .Method("DestroySelf", &T::DestroySelf)
      // Through the base: a derived class may keep its override out of its own public face.
      .Method("Dispose", [](T& self) { static_cast<MonoSingleton<T>&>(self).Dispose(); });
  return cls;
}

}  // namespace quill
