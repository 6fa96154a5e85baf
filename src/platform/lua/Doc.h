#pragma once
// What a registration says of itself for script authors: the API reference and the editor
// annotations are written from it. Given as the last argument of a registration:
//
//   .Method("Play", &AnimationPlayer::Play,
//           lua::Doc("plays the named state from the given normalised time", {"name", "normalisedTime"}))
//   .Property("speed", &AnimationPlayer::Speed, &AnimationPlayer::SetSpeed, "the playback rate")
//   .Method("AddClickAction", ..., lua::Doc("adds a function called on every click", {"action: fun()"}))
//   lua::Class<Foo>(state, "Foo", "what a Foo is")   // the class's own line (or .Summary("..."))
//
// `text` is one line in the reference's plain style. `params` names each parameter of this
// overload in order (the receiver of a method is not one); "name: type" also gives the type an
// editor should show where the binding's own says too little, as for a callback
// ("onRow: fun(row: SceneObject, index: integer)"). Both are optional.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform::lua {

struct Doc {
  Doc() = default;
  Doc(const char* line) : text(line) {}  // NOLINT(google-explicit-constructor): reads as a comment
  Doc(std::string_view line, std::initializer_list<std::string_view> names) : text(line) {
    for (std::string_view name : names) params.emplace_back(name);
  }

  std::string text;
  std::vector<std::string> params;
};

}  // namespace quill::platform::lua
