// Lua faces of the two prompt dialogs.
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"
#include "startup/LuaExports.h"
#include "startup/UIDownloadTip.h"
#include "startup/UINetworkTip.h"

namespace quill {

namespace lua = platform::lua;

// Both dialogs pass through this one template, so a binding added here shows up on both Lua
// classes; T must offer every name used below, with LastClickIndex as a static.
template <class T>
static void DialogMembers(lua::Class<T>& cls) {
  cls.Property("UIGameObject", [](const T& t) { return t.UIGameObject(); },
                [](T& t, platform::SceneObject* go) { t.SetUIGameObject(go); })
      // Members of the shared base are bound through T, the class scripts see.
      .Property("IsShowing", [](const T& t) { return t.IsShowing(); })
      .StaticProperty("LastClickIndex", [] { return T::LastClickIndex(); })
      .Property("isDone", [](const T& t) { return t.isDone(); })
      .Property("progress", [](const T& t) { return t.progress(); })
      .Method("HideTip", [](T& t) { t.HideTip(); });
}

void RegisterPromptDialogsLua(lua::State& state) {
  lua::Class<UINetworkTip> network = MonoSingletonClass<UINetworkTip>(state, "UINetworkTip");
  DialogMembers(network);
  // A lambda serves the call without arguments because a default argument is not part of a member
  // pointer's type.
  network.Method("Show", [](UINetworkTip& t) { t.Show(); })
      .Method("Show", [](UINetworkTip& t, lua::LuaFunction callback1) {
        // Captured by value, so the stored closure keeps its own handle after this call returns;
        // with an invalid function the callback does nothing.
        t.Show([callback1] {
          if (callback1.IsValid()) callback1.Call();
        });
      });
  lua::Class<UIDownloadTip> download = MonoSingletonClass<UIDownloadTip>(state, "UIDownloadTip");
  DialogMembers(download);
  download.Method("Show", &UIDownloadTip::Show).Method("DownloadGame", &UIDownloadTip::DownloadGame);
}

}  // namespace quill
