#include "apidoc/PrefabReference.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "luahost/LuaInteract.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/prefab/ComponentRegistry.h"
#include "platform/prefab/PrefabContext.h"
#include "ui/UiComponentTypes.h"

namespace quill::apidoc {

namespace {

using platform::ComponentTypeBase;
using nlohmann::json;

// What each form reads, for readers and for the schema.
struct FormText {
  const char* form;
  const char* reads;
};
constexpr FormText kForms[] = {
    {"bool", "`true` or `false`"},
    {"integer", "a whole number"},
    {"number", "a number"},
    {"string", "a string"},
    {"vec2", "`[x, y]`"},
    {"vec3", "`[x, y, z]` (z may be left out)"},
    {"colour", "`[r, g, b]` or `[r, g, b, a]` (0..1), or `\"#RRGGBB\"` / `\"#RRGGBBAA\"`"},
    {"rotation", "`[x, y, z]` Euler degrees, or `[x, y, z, w]` a quaternion"},
    {"asset", "an asset's package path (`\"Hall/UI/Common/Icon.png\"`), or null"},
    {"material", "a name in the prefab's `materials` table, an inline material object, or null"},
    {"object", "another object of the tree by its path from the root (`\"List/Viewport\"`), or null"},
    {"choice", "one of the names listed"},
    {"custom", "a structure of the type's own, described with the property"},
};

json NumberList(size_t minimum, size_t maximum) {
  return {{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", minimum}, {"maxItems", maximum}};
}

json SchemaOf(const ComponentTypeBase::Binding& binding) {
  const std::string& f = binding.form;
  if (f == "bool") return {{"type", "boolean"}};
  if (f == "integer") return {{"type", "integer"}};
  if (f == "number") return {{"type", "number"}};
  if (f == "string") return {{"type", "string"}};
  if (f == "vec2") return NumberList(2, 2);
  if (f == "vec3") return NumberList(2, 3);
  if (f == "rotation") return NumberList(3, 4);
  if (f == "colour") return {{"anyOf", {NumberList(3, 4), {{"type", "string"}, {"pattern", "^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"}}}}};
  if (f == "asset" || f == "object") return {{"type", {"string", "null"}}};
  if (f == "material") return {{"type", {"string", "object", "null"}}};
  if (f == "choice") return {{"enum", binding.choices}};
  return json::object();
}

// The value each property has on a freshly added component, as a prefab would write it.
json Defaults(const ComponentTypeBase& type, platform::Scene& scene) {
  platform::SceneObject* object = scene.CreateObject("Defaults", nullptr);
  platform::Component* component = type.Create(*object);
  if (component == nullptr) return json::object();
  platform::SaveContext context(*object);
  return type.Write(*component, context);
}

std::string DefaultText(const ComponentTypeBase::Binding& binding, const json& defaults) {
  if (binding.form == "custom" || !defaults.contains(binding.name)) return "";
  const json& value = defaults[binding.name];
  if (value.is_null()) return "none";
  if (value.is_number_float()) {
    // Shortest text that reads back as the same double.
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value.get<double>());
    return std::string("`") + text + "`";
  }
  if (value.is_array()) {
    std::string text;
    for (const auto& n : value) {
      char part[32];
      std::snprintf(part, sizeof part, "%.6g", n.get<double>());
      text += (text.empty() ? "" : ", ") + std::string(part);
    }
    return "`[" + text + "]`";
  }
  return "`" + value.dump() + "`";
}

std::string Sentence(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text + ".";
}

std::string FormColumn(const ComponentTypeBase::Binding& binding) {
  if (binding.form != "choice") return binding.form;
  std::string names;
  for (const auto& choice : binding.choices) names += (names.empty() ? "`" : "`, `") + choice;
  return "one of " + names + "`";
}

std::string Intro() {
  std::string text =
      "# The prefab format\n\n"
      "<!-- Written by quill-apidoc from the component registry the shell reads prefabs with; do not edit. -->\n\n"
      "A prefab (`*.prefab`) is a JSON object: a tree of objects. Each object has a `name`, `active`\n"
      "(default true), `components` (each `{\"type\": TYPE, PROPERTY: VALUE, ...}`) and `children`\n"
      "(objects). The root may carry a `materials` table. A property left out keeps its default; an\n"
      "unknown type or property, or a value of the wrong form, is left out with a warning, and\n"
      "`quill-pack build` and `quill dev` report it with its file, line and column. Editors check\n"
      "prefabs against [prefab.schema.json](prefab.schema.json) (see the README).\n\n"
      "Pictures, sounds and other assets are named by package path (`\"Hall/UI/Common/Icon.png\"`).\n"
      "`quill-pack` makes the bundles holding them dependencies of the prefab's bundle, so they are\n"
      "loaded with the prefab, and instantiating it (`SceneObject.Instantiate`) takes them from there:\n"
      "a script need not load them first.\n\n"
      "## Value forms\n\n| form | written as |\n|---|---|\n";
  for (const FormText& form : kForms) text += std::string("| ") + form.form + " | " + form.reads + " |\n";
  return text + "\n## Component types\n";
}

}  // namespace

std::vector<std::string> ShellComponentTypeNames() {
  EnsureUiComponentTypes();
  EnsureLuaInteractType();
  std::vector<std::string> names = platform::ComponentRegistry::Global().Names();
  std::sort(names.begin(), names.end());
  return names;
}

PrefabReference GeneratePrefabReference() {
  const std::vector<std::string> names = ShellComponentTypeNames();
  const platform::ComponentRegistry& registry = platform::ComponentRegistry::Global();
  platform::Engine engine;

  std::string markdown = Intro();
  json definitions = json::object();
  json conditions = json::array();
  for (const std::string& name : names) {
    const ComponentTypeBase& type = *registry.Find(name);
    const json defaults = Defaults(type, engine.GetScene());
    markdown += "\n### " + name + "\n\n";
    if (!type.Description().empty()) markdown += Sentence(type.Description()) + "\n\n";
    json properties = {{"type", {{"const", name}}}};
    if (type.Bindings().empty()) {
      markdown += "No properties.\n";
    } else {
      markdown += "| property | form | default | what it does |\n|---|---|---|---|\n";
    }
    for (const auto& binding : type.Bindings()) {
      markdown += "| `" + binding.name + "` | " + FormColumn(binding) + " | " + DefaultText(binding, defaults) +
                  " | " + binding.description + " |\n";
      properties[binding.name] = SchemaOf(binding);
      if (!binding.description.empty()) properties[binding.name]["description"] = binding.description;
    }
    definitions[name] = {{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
    if (!type.Description().empty()) definitions[name]["description"] = type.Description();
    conditions.push_back({{"if", {{"properties", {{"type", {{"const", name}}}}}}},
                          {"then", {{"$ref", "#/definitions/" + name}}}});
  }
  definitions["component"] = {{"type", "object"},
                              {"required", {"type"}},
                              {"properties", {{"type", {{"enum", names}}}}},
                              {"allOf", conditions}};
  definitions["object"] = {
      {"type", "object"},
      {"properties",
       {{"name", {{"type", "string"}}},
        {"active", {{"type", "boolean"}}},
        {"components", {{"type", "array"}, {"items", {{"$ref", "#/definitions/component"}}}}},
        {"children", {{"type", "array"}, {"items", {{"$ref", "#/definitions/object"}}}}},
        {"materials", {{"type", "object"}}}}},
      {"additionalProperties", false}};
  json schema = {{"$schema", "http://json-schema.org/draft-07/schema#"},
                 {"title", "Quill prefab"},
                 {"$ref", "#/definitions/object"},
                 {"definitions", definitions}};
  return {markdown, schema.dump(2) + "\n"};
}

}  // namespace quill::apidoc
