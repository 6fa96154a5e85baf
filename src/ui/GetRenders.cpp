/*
 * Walks the object's subtree depth first, parents before children, and gathers all lines into one
 * string that is logged at the end.
 */
#include "ui/GetRenders.h"

#include <functional>
#include <string>
#include <typeinfo>

#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/TypeName.h"
#include "platform/ui/Drawable.h"

namespace quill {

void GetRenders::OnStart() {
  std::string lines;
  // Held in a std::function because the lambda has to call itself by name.
  std::function<void(platform::SceneObject&)> visit = [&](platform::SceneObject& object) {
    for (platform::Drawable* drawable : object.GetComponents<platform::Drawable>()) {
      // A renderer's name is its object's name.
      lines += object.Name() + " " + object.Name() + " " + platform::SimpleTypeName(typeid(*drawable)) + "\n";
      // A renderer without a material is still listed.
      if (auto material = drawable->Material()) material->SetRenderQueue(8000);
    }
    for (platform::SceneObject* child : object.Children()) visit(*child);
  };
  visit(Object());
  platform::Log(lines);
}

}  // namespace quill
