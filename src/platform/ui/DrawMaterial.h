#pragma once
// A material: how something is drawn — a shader name, a render queue, and named properties that
// the shader declares (textures with offset and scale, numbers, colours). Only declared properties
// exist: HasProperty tells, and writes to undeclared names are refused (false), as a shader would
// ignore them.
//
// Materials are shared (std::shared_ptr): everything drawn with one material changes together.
// Drawable::Materials() gives a drawable its own copies. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Vector.h"

namespace quill::platform {

class TextureAsset;

enum class PropertyKind { Texture, Number, Colour };

class DrawMaterial {
 public:
  // The queue of ordinary opaque geometry; transparent things use 3000.
  static constexpr int kDefaultRenderQueue = 2000;

  explicit DrawMaterial(std::string name, std::string shader = "Default",
                        int renderQueue = kDefaultRenderQueue);

  const std::string& Name() const { return name_; }
  const std::string& Shader() const { return shader_; }
  int RenderQueue() const { return renderQueue_; }
  void SetRenderQueue(int queue) { renderQueue_ = queue; }

  // Declaring a name again changes nothing.
  void Declare(const std::string& property, PropertyKind kind);
  bool HasProperty(const std::string& property) const { return properties_.contains(property); }
  std::optional<PropertyKind> KindOf(const std::string& property) const;

  bool SetTexture(const std::string& property, std::shared_ptr<TextureAsset> texture);
  std::shared_ptr<TextureAsset> Texture(const std::string& property) const;
  bool SetTextureOffset(const std::string& property, Vec2 offset);
  std::optional<Vec2> TextureOffset(const std::string& property) const;
  bool SetTextureScale(const std::string& property, Vec2 scale);
  std::optional<Vec2> TextureScale(const std::string& property) const;
  bool SetNumber(const std::string& property, double value);
  std::optional<double> Number(const std::string& property) const;
  bool SetColour(const std::string& property, Colour colour);
  std::optional<Colour> GetColour(const std::string& property) const;

  // A copy with the same name, shader, queue and property values.
  std::shared_ptr<DrawMaterial> Copy() const { return std::make_shared<DrawMaterial>(*this); }
  const auto& Properties() const { return properties_; }

  struct Property {
    PropertyKind kind = PropertyKind::Number;
    std::shared_ptr<TextureAsset> texture;
    Vec2 offset;
    Vec2 scale{1, 1};
    double number = 0;
    Colour colour;
  };

 private:
  Property* Find(const std::string& property, PropertyKind kind);
  const Property* Find(const std::string& property, PropertyKind kind) const;

  std::string name_;
  std::string shader_;
  int renderQueue_;
  std::map<std::string, Property> properties_;
};

}  // namespace quill::platform
