/*
 * Stores a material's properties in a map from name to a record with a kind and room for every
 * sort of value. Declare creates the records, and the setters and getters reach them through Find,
 * which demands a matching kind. Setters report whether such a property exists; most getters
 * answer nullopt when it does not.
 */
#include "platform/ui/DrawMaterial.h"

#include "platform/bundle/Texture.h"

namespace quill::platform {

DrawMaterial::DrawMaterial(std::string name, std::string shader, int renderQueue)
    : name_(std::move(name)), shader_(std::move(shader)), renderQueue_(renderQueue) {}

void DrawMaterial::Declare(const std::string& property, PropertyKind kind) {
  Property p;
  p.kind = kind;
  // An existing entry keeps its kind and values, even when declared again with another kind.
  properties_.try_emplace(property, std::move(p));
}

// Tells an undeclared name from one of another kind, which the typed getters answer alike.
std::optional<PropertyKind> DrawMaterial::KindOf(const std::string& property) const {
  auto it = properties_.find(property);
  if (it == properties_.end()) return std::nullopt;
  return it->second.kind;
}

// A property of the wrong kind counts as missing: a number cannot be written to a texture
// property. The pointer leads into the map and stays valid while further names are declared.
DrawMaterial::Property* DrawMaterial::Find(const std::string& property, PropertyKind kind) {
  auto it = properties_.find(property);
  return it != properties_.end() && it->second.kind == kind ? &it->second : nullptr;
}

const DrawMaterial::Property* DrawMaterial::Find(const std::string& property, PropertyKind kind) const {
  auto it = properties_.find(property);
  return it != properties_.end() && it->second.kind == kind ? &it->second : nullptr;
}

// A null texture is accepted and clears the slot; the result is still true, as it depends only on
// the declaration.
bool DrawMaterial::SetTexture(const std::string& property, std::shared_ptr<TextureAsset> texture) {
  Property* p = Find(property, PropertyKind::Texture);
  if (p != nullptr) p->texture = std::move(texture);
  return p != nullptr;
}

std::shared_ptr<TextureAsset> DrawMaterial::Texture(const std::string& property) const {
  const Property* p = Find(property, PropertyKind::Texture);
  // Null means either no such texture property or one with no texture set; KindOf tells them
  // apart.
  return p != nullptr ? p->texture : nullptr;
}

// Offset and scale belong to the texture property itself, so replacing its texture keeps them.
bool DrawMaterial::SetTextureOffset(const std::string& property, Vec2 offset) {
  Property* p = Find(property, PropertyKind::Texture);
  if (p != nullptr) p->offset = offset;
  return p != nullptr;
}

std::optional<Vec2> DrawMaterial::TextureOffset(const std::string& property) const {
  const Property* p = Find(property, PropertyKind::Texture);
  if (p == nullptr) return std::nullopt;
  return p->offset;
}

bool DrawMaterial::SetTextureScale(const std::string& property, Vec2 scale) {
  Property* p = Find(property, PropertyKind::Texture);
  if (p != nullptr) p->scale = scale;
  return p != nullptr;
}

// A declared texture property whose scale was never set gives 1, 1.
std::optional<Vec2> DrawMaterial::TextureScale(const std::string& property) const {
  const Property* p = Find(property, PropertyKind::Texture);
  if (p == nullptr) return std::nullopt;
  return p->scale;
}

bool DrawMaterial::SetNumber(const std::string& property, double value) {
  Property* p = Find(property, PropertyKind::Number);
  if (p != nullptr) p->number = value;
  return p != nullptr;
}

// A declared number that was never set gives 0, while nullopt means there is no such number
// property.
std::optional<double> DrawMaterial::Number(const std::string& property) const {
  const Property* p = Find(property, PropertyKind::Number);
  if (p == nullptr) return std::nullopt;
  return p->number;
}

bool DrawMaterial::SetColour(const std::string& property, Colour colour) {
  Property* p = Find(property, PropertyKind::Colour);
  if (p != nullptr) p->colour = colour;
  return p != nullptr;
}

std::optional<Colour> DrawMaterial::GetColour(const std::string& property) const {
  const Property* p = Find(property, PropertyKind::Colour);
  if (p == nullptr) return std::nullopt;
  return p->colour;
}

}  // namespace quill::platform
