// Lua faces of the two prompt dialogs.
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"
#include "startup/LuaExports.h"
#include "startup/UIDownloadTip.h"
#include "startup/UINetworkTip.h"

namespace quill {

namespace lua = platform::lua;

// `buttons` names what LastClickIndex counts for T.
template <class T>
static void DialogMembers(lua::Class<T>& cls, const char* buttons) {
  // The setter goes through SetUIGameObject, so assigning a new instance from a script looks up
  // the widgets and resets the view at once, while assigning the current one does nothing.
  cls.Property("UIGameObject", [](const T& t) { return t.UIGameObject(); },
                [](T& t, platform::SceneObject* go) { t.SetUIGameObject(go); },
                "the dialog's instance, nil until one is handed over; a new one is bound to the dialog and shown "
                "or hidden as `IsShowing` says")
      // Members of the shared base are bound through T, the class scripts see.
      .Property("IsShowing", [](const T& t) { return t.IsShowing(); },
                "whether the dialog was last set to shown (`HideTip` leaves it as it is)")
      .StaticProperty("LastClickIndex", [] { return T::LastClickIndex(); }, buttons)
      .Property("isDone", [](const T& t) { return t.isDone(); },
                "true when the dialog has an instance and is not waiting for an answer")
      .Property("progress", [](const T& t) { return t.progress(); }, "always 0")
      .Method("HideTip", [](T& t) { t.HideTip(); },
              "hides the dialog's instance; `IsShowing` and the buttons' actions stay as they are");
}

// Registers both dialogs in the same way: create the class, add the shared members through
// DialogMembers, then add the dialog's own methods. WaitForResponse gets no script method here, so
// scripts follow an answer through LastClickIndex or isDone.
void RegisterPromptDialogsLua(lua::State& state) {
  lua::Class<UINetworkTip> network = MonoSingletonClass<UINetworkTip>(state, "UINetworkTip");
  network.Summary("the network error dialog: quit or reconnect");
  // Only the text differs between the two calls. The index itself is a static of the base
  // template, which exists once per dialog class, so an answer in one dialog never changes the
  // other's.
  DialogMembers(network,
                "the button pressed last (0 quit, 1 reconnect); -1 while a shown dialog waits for an answer, 0 "
                "before the first `Show`");
  // Two overloads stand for the one C++ method, because a default argument is not part of a
  // function's type and has to be spelled out in a wrapper.
  network.Method("Show", [](UINetworkTip& t) { t.Show(); },
                 "shows the dialog: quit leaves the application, reconnect hides the dialog and runs the function "
                 "when one is given; without an instance it only logs an error")
      .Method("Show", [](UINetworkTip& t, lua::LuaFunction callback1) {
        // The script function is captured by value, so the stored action does not depend on this
        // call's argument. Show receives a non-empty std::function in either case, which is why
        // validity is tested inside, when the action runs.
        t.Show([callback1] {
          if (callback1.IsValid()) callback1.Call();
        });
      }, lua::Doc("", {"callback1: fun()"}));
  lua::Class<UIDownloadTip> download = MonoSingletonClass<UIDownloadTip>(state, "UIDownloadTip");
  download.Summary("the package dialog: offers a new application package, or asks for a restart");
  DialogMembers(download,
                "the button pressed last (0, its one button); -1 while a shown dialog waits for an answer, 0 "
                "before the first `Show`");
  // Both methods can be bound by member pointer, since neither has a default argument to fill in.
  download
      .Method("Show", &UIDownloadTip::Show,
              lua::Doc("shows the dialog: type 1 offers the new package (its button starts the download, and the "
                       "dialog stays), any other type the restart panel with no button; without an instance it "
                       "only logs an error", {"type"}))
      .Method("DownloadGame", &UIDownloadTip::DownloadGame,
              "asks the channel to fetch the application package at `URLSetting.APP_DOWNLOAD_URL`");
}

}  // namespace quill
