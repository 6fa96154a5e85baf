/*
 * Parses one prefab's text and, when it is valid, checks the components in its tree against the
 * registry. The bounded parse comes first: the position scan of the same text trusts its syntax
 * and tests little itself. The tree walk then names each place by JSON pointer, and the scan turns
 * that pointer into a line and column for the warning. Warnings are added to the caller's vector
 * and leave the status a success; a text that fails the parse comes back as an error.
 */
#include "pack/PrefabCheck.h"

#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "luahost/LuaInteract.h"
#include "platform/BoundedJson.h"
#include "platform/bundle/Prefab.h"
#include "ui/UiComponentTypes.h"

namespace quill::pack {

namespace {

using platform::BundleErrorKind;
using platform::ComponentTypeBase;

// One step of a JSON pointer, with '~' and '/' escaped: the key "a/b" gives "/a~1b". An unescaped
// slash would look like two steps, and At() would cut the pointer in the middle of a key.
std::string PointerStep(const std::string& key) {
  std::string step;
  for (char c : key) step += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
  return "/" + step;
}

// Where each value of a valid JSON text starts, by its JSON pointer ("/components/0/sprite" is
// the offset of that member's key). Nesting is bounded by the parse that came first.
class Positions {
 public:
  // Keeps a view, so the text must outlive this object. The scan starts at the root, whose pointer
  // is the empty string.
  explicit Positions(std::string_view text) : text_(text) {
    size_t at = 0;
    Value(at, "");
  }

  // "line:column" of the value at `pointer`, or of its nearest enclosing value.
  std::string At(std::string pointer) const {
    // Each miss drops the last step: "/components/0/type" falls back to "/components/0", then
    // "/components", then the root. A non-empty pointer must begin with '/', or rfind would find
    // nothing to cut at.
    for (;;) {
      if (auto it = offsets_.find(pointer); it != offsets_.end()) return LineColumn(text_, it->second);
      if (pointer.empty()) return LineColumn(text_, 0);
      pointer.erase(pointer.rfind('/'));
    }
  }

  // Both numbers start at 1, and columns count bytes, so a multi-byte UTF-8 character moves the
  // column by more than one. In "{\n  x" the offset 4 gives 2:3. An offset past the end gives the
  // position of the end.
  static std::string LineColumn(std::string_view text, size_t offset) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return std::to_string(line) + ":" + std::to_string(column);
  }

 private:
  void Space(size_t& at) const {
    while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\n' || text_[at] == '\r')) ++at;
  }
  // Expects `at` on the opening quote and leaves it after the closing one. A backslash skips two
  // characters, so an escaped quote does not end the string. The JSON library then decodes the
  // escapes, because the keys that Checker takes from the parsed tree are decoded too.
  std::string String(size_t& at) const {
    const size_t start = at++;
    while (at < text_.size() && text_[at] != '"') at += text_[at] == '\\' ? 2 : 1;
    ++at;
    return nlohmann::json::parse(text_.substr(start, at - start), nullptr, false).get<std::string>();
  }
  // Records where the value starts and moves `at` past it, calling itself for members and
  // elements.
  void Value(size_t& at, const std::string& pointer) {
    Space(at);
    offsets_.emplace(pointer, at);
    if (at >= text_.size()) return;
    const char open = text_[at];
    if (open == '"') {
      String(at);
    } else if (open == '{' || open == '[') {
      ++at;
      // Either closing bracket ends the loop; the earlier parse has made sure that it matches the
      // opening one. The index is used for arrays alone.
      for (size_t index = 0;; ++index) {
        Space(at);
        if (at >= text_.size() || text_[at] == '}' || text_[at] == ']') break;
        if (open == '{') {
          const size_t keyAt = at;
          const std::string child = pointer + PointerStep(String(at));
          Space(at);
          ++at;  // ':'
          Value(at, child);
          // Replaces the offset that Value() stored for the member's value, so a warning points at
          // the property's name.
          offsets_[child] = keyAt;
        } else {
          Value(at, pointer + "/" + std::to_string(index));
        }
        Space(at);
        if (at < text_.size() && text_[at] == ',') ++at;
      }
      ++at;
    } else {
      while (at < text_.size() && std::string_view(",]} \t\r\n").find(text_[at]) == std::string_view::npos) ++at;
    }
  }

  std::string_view text_;
  std::map<std::string, size_t> offsets_;
};

// The names in binding order, for the unknown-property warning; "none" keeps its parentheses from
// being empty.
std::string PropertyList(const ComponentTypeBase& type) {
  std::string names;
  for (const auto& binding : type.Bindings()) names += (names.empty() ? "" : ", ") + binding.name;
  return names.empty() ? "none" : names;
}

// Holds references to the path, positions, registry and warnings, which must all outlive it.
class Checker {
 public:
  Checker(const std::string& path, const Positions& positions, const platform::ComponentRegistry& registry,
          std::vector<std::string>& warnings)
      : path_(path), positions_(positions), registry_(registry), warnings_(warnings) {}

  // Every object of the tree, without recursion (prefabs nest deeply).
  void Tree(const nlohmann::json& root) {
    // A stack, so the last child is visited first and warnings of sibling subtrees do not follow
    // the order of the file. The node pointers lead into `root`, which must stay unchanged during
    // the walk.
    std::vector<std::pair<const nlohmann::json*, std::string>> pending{{&root, ""}};
    while (!pending.empty()) {
      // Copies the pair, so it stays valid after pop_back().
      auto [node, pointer] = pending.back();
      pending.pop_back();
      if (!node->is_object()) continue;
      if (auto list = node->find("components"); list != node->end() && list->is_array()) {
        for (size_t i = 0; i < list->size(); ++i) Component((*list)[i], pointer + "/components/" + std::to_string(i));
      }
      if (auto children = node->find("children"); children != node->end() && children->is_array()) {
        for (size_t i = 0; i < children->size(); ++i) {
          pending.emplace_back(&(*children)[i], pointer + "/children/" + std::to_string(i));
        }
      }
    }
  }

 private:
  void Warn(const std::string& pointer, const std::string& message) {
    warnings_.push_back(path_ + ":" + positions_.At(pointer) + ": " + message);
  }

  // Without a known type there is nothing to compare with, so those cases give one warning and
  // stop. Otherwise each property is checked on its own, and one component can give several
  // warnings.
  void Component(const nlohmann::json& entry, const std::string& pointer) {
    if (!entry.is_object()) return Warn(pointer, "a component is not an object");
    auto typeName = entry.find("type");
    if (typeName == entry.end() || !typeName->is_string()) return Warn(pointer, "a component has no \"type\"");
    const ComponentTypeBase* type = registry_.Find(typeName->get<std::string>());
    if (type == nullptr) {
      return Warn(pointer + "/type", "unknown component type '" + typeName->get<std::string>() + "'");
    }
    for (const auto& [key, value] : entry.items()) {
      // "type" selects the record and is not looked up as a property of it.
      if (key == "type") continue;
      const std::string at = pointer + PointerStep(key);
      const ComponentTypeBase::Binding* binding = type->FindBinding(key);
      if (binding == nullptr) {
        Warn(at, type->Name() + " has no property '" + key + "' (its properties: " + PropertyList(*type) + ")");
      } else if (auto mismatch = platform::MismatchOf(*binding, value)) {
        Warn(at, type->Name() + "." + key + ": " + *mismatch);
      }
    }
  }

  const std::string& path_;
  const Positions& positions_;
  const platform::ComponentRegistry& registry_;
  std::vector<std::string>& warnings_;
};

}  // namespace

// Both Ensure calls come before the registry is handed out, so callers should get it here and not
// from Global() directly.
const platform::ComponentRegistry& ShellComponentTypes() {
  EnsureUiComponentTypes();
  EnsureLuaInteractType();
  return platform::ComponentRegistry::Global();
}

platform::BundleStatus CheckPrefab(const std::string& packagePath, std::string_view text,
                                   const platform::ComponentRegistry& registry,
                                   std::vector<std::string>& warnings) {
  // 1. The JSON itself within the shell's limits, refused with the position the parser stopped at.
  std::string why;
  // The size limit is the text's own length, so the depth limit is the one that can refuse a
  // well-formed text.
  auto parsed = platform::ParseBoundedJson(text, text.size(), &why, platform::kMaxPrefabJsonDepth);
  if (parsed) {
    // 2. Its components against the records they are read with.
    const Positions positions(text);
    Checker(packagePath, positions, registry, warnings).Tree(*parsed);
    return {};
  }
  try {
    // Must match the parser's wording exactly. Other reasons, such as a limit, go to the general
    // handler below and are reported without a position.
    if (why != "not valid JSON") throw std::runtime_error(why);
    const nlohmann::json reparsed = nlohmann::json::parse(text);  // throws where it stops
    throw std::runtime_error(why);
  } catch (const nlohmann::json::parse_error& e) {
    std::string reason = e.what();
    // The library's message starts with its own exception id and position, up to the first ": ".
    // That part is cut, since the line and column are given in front.
    if (auto colon = reason.find(": "); colon != std::string::npos) reason.erase(0, colon + 2);
    // `byte` counts from 1, LineColumn() from 0: byte 5 becomes offset 4, which is column 5 on the
    // first line. Zero stays zero instead of wrapping round.
    const size_t offset = e.byte > 0 ? e.byte - 1 : 0;
    return platform::MakeBundleError(BundleErrorKind::BadFormat,
                                     packagePath + ":" + Positions::LineColumn(text, offset) +
                                         ": prefab is not valid JSON: " + reason);
  } catch (const std::exception& e) {
    return platform::MakeBundleError(BundleErrorKind::BadFormat, packagePath + ": prefab is refused: " + e.what());
  }
}

}  // namespace quill::pack
