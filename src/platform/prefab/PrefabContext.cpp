/*
 * Turns the assets, materials and object references in component properties into JSON and back. On
 * saving, SaveContext replaces each asset, material or outside object with a short token and keeps
 * the real thing in a table under that token. MakeLoadContext copies those tables into a
 * LoadContext, whose Resolve methods look there first and only then try the resolver, the
 * materials table or the object tree. A value that can't be resolved becomes a warning and a null
 * result, so the caller can carry on. Object paths need SetRoot to have been called first; without
 * a root, only the table of outside objects is searched.
 */
#include "platform/prefab/PrefabContext.h"

#include <charconv>

#include "platform/SceneObject.h"
#include "platform/bundle/Asset.h"
#include "platform/bundle/Texture.h"
#include "platform/prefab/PropertyCodec.h"
#include "platform/ui/DrawMaterial.h"

namespace quill::platform {

namespace {
constexpr char kAssetToken[] = "#asset:";
constexpr char kMaterialToken[] = "#material:";
constexpr char kObjectToken[] = "#object:";
constexpr char kIndexPath = '@';

// "@0/2": child 0 of the root, then its child 2.
SceneObject* FollowIndexPath(SceneObject* root, std::string_view path) {
  // The path must not be empty, as its first character is dropped unread. "@0/2" becomes "0/2":
  // the first round takes child 0 and leaves "2", the second takes child 2 and leaves nothing. A
  // bare "@" gives the root itself.
  SceneObject* current = root;
  path.remove_prefix(1);
  while (current != nullptr && !path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    size_t index = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), index);
    // The whole part must be digits: "2x" stops before the end and an empty part doesn't parse, so
    // both give null, as does an index past the last child.
    if (error != std::errc() || end != part.data() + part.size() ||
        index >= current->Children().size()) {
      return nullptr;
    }
    current = current->Children()[index];
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return current;
}
}  // namespace

// Numbers the array leaves out read as 0, including `fourth`, which is written only on success. A
// caller for whom a missing fourth number means something else has to check the array's size.
std::optional<Vec3> ReadNumbers(const nlohmann::json& value, size_t minimum, size_t maximum,
                                double* fourth) {
  if (!value.is_array() || value.size() < minimum || value.size() > maximum) return std::nullopt;
  double n[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_number()) return std::nullopt;
    n[i] = value[i].get<double>();
  }
  if (fourth != nullptr) *fourth = n[3];
  return Vec3{n[0], n[1], n[2]};
}

std::optional<Colour> ReadColour(const nlohmann::json& value) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    // Alpha starts at 1 and stays so for the seven-character form. "#FF8000" fills channels 0 to 2
    // with 255/255, 128/255 (about 0.502) and 0.
    double channels[4] = {1, 1, 1, 1};
    for (size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
      unsigned byte = 0;
      const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
      // Both digits must be used up; "8G" would otherwise pass as 8.
      if (error != std::errc() || end != text.data() + i + 2) return std::nullopt;
      channels[c] = byte / 255.0;
    }
    return Colour{channels[0], channels[1], channels[2], channels[3]};
  }
  double alpha = 1;
  const auto n = ReadNumbers(value, 3, 4, &alpha);
  if (!n) return std::nullopt;
  // ReadNumbers reports 0 for a missing fourth number, so a three-number colour is given full
  // alpha here.
  return Colour{n->x, n->y, n->z, value.size() == 4 ? alpha : 1.0};
}

// `materials` is kept as a plain pointer, so the JSON it points to must outlive this context. Null
// means there is no table.
LoadContext::LoadContext(AssetResolver resolver, const nlohmann::json* materials)
    : resolver_(std::move(resolver)), materials_(materials) {}

void LoadContext::Warn(std::string message) {
  warnings_.push_back(subject_.empty() ? std::move(message) : subject_ + ": " + message);
}

std::shared_ptr<Asset> LoadContext::ResolveAsset(const nlohmann::json& value) {
  if (!value.is_string()) {
    Warn("an asset is named by a string");
    return nullptr;
  }
  const std::string path = value.get<std::string>();
  // Known assets come before the resolver, which therefore never sees the tokens of a save.
  if (auto it = knownAssets.find(path); it != knownAssets.end()) return it->second;
  std::shared_ptr<Asset> asset = resolver_ ? resolver_(path) : nullptr;
  if (asset == nullptr) Warn("no asset '" + path + "'");
  return asset;
}

std::shared_ptr<DrawMaterial> LoadContext::MaterialFromTable(const std::string& name) {
  // Each table entry is built once, so all properties that name it share one material. A failed
  // build is not remembered and is tried, and warned about, again at the next use.
  if (auto it = builtMaterials_.find(name); it != builtMaterials_.end()) return it->second;
  const nlohmann::json* entry = nullptr;
  if (materials_ != nullptr && materials_->is_object()) {
    if (auto it = materials_->find(name); it != materials_->end()) entry = &*it;
  }
  if (entry == nullptr) {
    Warn("no material '" + name + "'");
    return nullptr;
  }
  auto material = ReadMaterial(*entry, *this);
  if (material != nullptr) builtMaterials_[name] = material;
  return material;
}

std::shared_ptr<DrawMaterial> LoadContext::ResolveMaterial(const nlohmann::json& value) {
  // An inline object makes a new material at every call; only named ones are shared.
  if (value.is_object()) return ReadMaterial(value, *this);
  if (!value.is_string()) {
    Warn("a material is a name or an object");
    return nullptr;
  }
  const std::string name = value.get<std::string>();
  if (auto it = knownMaterials.find(name); it != knownMaterials.end()) return it->second;
  return MaterialFromTable(name);
}

SceneObject* LoadContext::ResolveObject(const nlohmann::json& value) {
  if (value.is_null()) return nullptr;
  if (!value.is_string()) {
    Warn("an object is named by its path");
    return nullptr;
  }
  const std::string path = value.get<std::string>();
  SceneObject* found = nullptr;
  if (auto it = externalObjects.find(path); it != externalObjects.end()) {
    // A name found in this table is final: if its reference yields null, the result is a warning,
    // not a search below the root.
    found = it->second.Get();
  } else if (root_ != nullptr && path == ".") {
    found = root_;
  } else if (root_ != nullptr && !path.empty() && path[0] == kIndexPath) {
    found = FollowIndexPath(root_, path);
  } else if (root_ != nullptr) {
    found = root_->FindChild(path);
  }
  if (found == nullptr) Warn("no object '" + path + "'");
  return found;
}

nlohmann::json SaveContext::AssetRef(const std::shared_ptr<Asset>& asset) {
  if (asset == nullptr) return nullptr;
  for (const auto& [name, known] : assets_) {
    if (known == asset) return name;
  }
  // Entries are never removed, so the table's size is always an unused number: the first asset
  // gets "#asset:0", the next "#asset:1".
  const std::string token = kAssetToken + std::to_string(assets_.size());
  assets_[token] = asset;
  return token;
}

nlohmann::json SaveContext::MaterialRef(const std::shared_ptr<DrawMaterial>& material) {
  if (material == nullptr) return nullptr;
  auto [it, added] = materialNames_.try_emplace(material.get(), "");
  if (added) {
    it->second = kMaterialToken + std::to_string(materials_.size());
    // Holding the material here also keeps it alive, so its address, the key in materialNames_,
    // can't be reused by another material during the save.
    materials_[it->second] = material;
  }
  return it->second;
}

// Climbs from the object towards the saved root, putting each child index in front. For child 2 of
// the root's child 0 the path grows from "2" to "0/2" and is returned as "@0/2". Indices keep
// siblings of the same name apart.
nlohmann::json SaveContext::ObjectRef(const SceneObject* object) {
  if (object == nullptr || !object->IsAlive()) return nullptr;
  std::string path;
  for (const SceneObject* o = object; o != nullptr; o = o->Parent()) {
    if (o == root_) return path.empty() ? std::string(".") : kIndexPath + path;
    const SceneObject* parent = o->Parent();
    // A top-level object was reached without meeting the root, so the object lies outside the
    // saved tree.
    if (parent == nullptr) break;
    const auto& siblings = parent->Children();
    const size_t index = static_cast<size_t>(std::find(siblings.begin(), siblings.end(), o) - siblings.begin());
    path = path.empty() ? std::to_string(index) : std::to_string(index) + "/" + path;
  }
  // Outside the saved tree: the copy keeps pointing at the same object.
  const std::string token = kObjectToken + std::to_string(external_.size());
  external_[token] = const_cast<SceneObject*>(object);
  return token;
}

LoadContext SaveContext::MakeLoadContext(AssetResolver resolver) const {
  // The tables are copied, so this must be called after everything has been written; tokens made
  // later would be unknown to the new context. It has no materials table, so a material name that
  // isn't a token gives a warning.
  LoadContext context(std::move(resolver), nullptr);
  context.knownAssets = assets_;
  context.knownMaterials = materials_;
  context.externalObjects = external_;
  return context;
}

namespace {
void ReadMaterialProperty(DrawMaterial& material, const std::string& name,
                          const nlohmann::json& definition, LoadContext& context) {
  // Anything but an object with a string kind gives an empty kind and ends in the warning below,
  // so the find calls in the branches run only on objects.
  const std::string kind = definition.is_object() && definition.contains("kind") && definition["kind"].is_string()
                               ? definition["kind"].get<std::string>()
                               : "";
  if (kind == "texture") {
    // Declared before the value is read, so a property with a missing or unreadable value is still
    // declared. The other kinds do the same.
    material.Declare(name, PropertyKind::Texture);
    // Null is how WriteMaterial records a property without a texture; skipping it avoids a warning
    // from ResolveAsset.
    if (auto it = definition.find("texture"); it != definition.end() && !it->is_null()) {
      if (auto t = std::dynamic_pointer_cast<TextureAsset>(context.ResolveAsset(*it))) {
        material.SetTexture(name, std::move(t));
      }
    }
    if (auto it = definition.find("offset"); it != definition.end()) {
      if (auto v = PropertyCodec<Vec2>::Read(*it, context)) material.SetTextureOffset(name, *v);
    }
    if (auto it = definition.find("scale"); it != definition.end()) {
      if (auto v = PropertyCodec<Vec2>::Read(*it, context)) material.SetTextureScale(name, *v);
    }
  } else if (kind == "number") {
    material.Declare(name, PropertyKind::Number);
    if (auto it = definition.find("value"); it != definition.end() && it->is_number()) {
      material.SetNumber(name, it->get<double>());
    }
  } else if (kind == "colour") {
    material.Declare(name, PropertyKind::Colour);
    if (auto it = definition.find("value"); it != definition.end()) {
      if (auto c = ReadColour(*it)) material.SetColour(name, *c);
    }
  } else {
    context.Warn("material property '" + name + "' has no kind texture, number or colour");
  }
}
}  // namespace

// Fails only when the value isn't an object. Missing or mistyped fields fall back to defaults, and
// a bad property doesn't stop the others from being read.
std::shared_ptr<DrawMaterial> ReadMaterial(const nlohmann::json& value, LoadContext& context) {
  if (!value.is_object()) {
    context.Warn("a material is an object");
    return nullptr;
  }
  auto text = [&](const char* key, std::string fallback) {
    auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get<std::string>() : fallback;
  };
  int queue = DrawMaterial::kDefaultRenderQueue;
  if (auto it = value.find("renderQueue"); it != value.end()) {
    // A queue that isn't a whole number in int range, such as 3000.5, leaves the default in place.
    if (auto q = PropertyCodec<int>::Read(*it, context)) queue = *q;
  }
  auto material = std::make_shared<DrawMaterial>(text("name", "Material"), text("shader", "Default"), queue);
  if (auto it = value.find("properties"); it != value.end() && it->is_object()) {
    for (const auto& [name, definition] : it->items()) ReadMaterialProperty(*material, name, definition, context);
  }
  return material;
}

nlohmann::json WriteMaterial(const DrawMaterial& material, SaveContext& context) {
  // Made an object explicitly, because a default JSON value is null and a material without
  // properties would then be written as null.
  nlohmann::json properties = nlohmann::json::object();
  for (const auto& [name, p] : material.Properties()) {
    switch (p.kind) {
      case PropertyKind::Texture:
        properties[name] = {{"kind", "texture"},
                            {"texture", context.AssetRef(p.texture)},
                            {"offset", {p.offset.x, p.offset.y}},
                            {"scale", {p.scale.x, p.scale.y}}};
        break;
      case PropertyKind::Number:
        properties[name] = {{"kind", "number"}, {"value", p.number}};
        break;
      case PropertyKind::Colour:
        // Always four numbers, so ReadColour takes alpha from the array instead of assuming 1.
        properties[name] = {{"kind", "colour"}, {"value", {p.colour.r, p.colour.g, p.colour.b, p.colour.a}}};
        break;
    }
  }
  return {{"name", material.Name()},
          {"shader", material.Shader()},
          {"renderQueue", material.RenderQueue()},
          {"properties", std::move(properties)}};
}

}  // namespace quill::platform
