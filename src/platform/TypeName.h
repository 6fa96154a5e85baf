#pragma once
// The simple (unqualified) name of a C++ type, e.g. "AssetBundleManager" for
// quill::AssetBundleManager. Singletons name their scene objects with it.
#include <string>
#include <typeinfo>

namespace quill::platform {

std::string SimpleTypeName(const std::type_info& type);

template <class T>
std::string TypeName() {
  return SimpleTypeName(typeid(T));
}

}  // namespace quill::platform
