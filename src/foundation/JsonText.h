#pragma once
// The text form of a JSON member as the update service's lists are read: a string unchanged, an
// integer as its decimal text, another number as JSON writes it; nothing for an absent member,
// a non-object, or any other kind of value.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quill {

inline std::optional<std::string> JsonMemberText(const nlohmann::json& object, const char* member) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(member);
  if (it == object.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  if (it->is_number()) return it->dump();
  return std::nullopt;
}

}  // namespace quill
