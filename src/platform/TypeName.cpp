/*
 * Demangles a type's runtime name and cuts the qualifiers in front of it; if demangling fails, the
 * raw name is used.
 */
#include "platform/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace quill::platform {

std::string SimpleTypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Strip the namespaces, but not the ones inside template arguments.
  const size_t templateStart = name.find('<');
  // For "ns::Box<ns::Item>" the search runs back from '<' at 7, finds "::" at 2 and leaves
  // "Box<ns::Item>".
  const size_t lastScope = name.rfind("::", templateStart);
  if (lastScope != std::string::npos) name.erase(0, lastScope + 2);
  return name;
}

}  // namespace quill::platform
