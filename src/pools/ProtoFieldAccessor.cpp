/*
 * Unpacks the ProtoValue variant for the accessors' integer and byte fields.
 */
#include "pools/ProtoFieldAccessor.h"

#include <type_traits>

namespace quill {

std::optional<std::uint64_t> UnboxInteger(const ProtoValue& value) {
  return std::visit(
      [](const auto& v) -> std::optional<std::uint64_t> {
        if constexpr (std::is_integral_v<std::decay_t<decltype(v)>>) {
          // Sign-extends: an int32 -1 becomes 64 one bits, and SetInteger's narrowing to int32
          // gives -1 again.
          return static_cast<std::uint64_t>(v);
        } else {
          return std::nullopt;
        }
      },
      value);
}

bool SetBytes(std::optional<ByteBuffer>& field, ProtoValue& value) {
  if (std::holds_alternative<std::monostate>(value)) {
    field.reset();
    return true;
  }
  auto* bytes = std::get_if<ByteBuffer>(&value);
  // The field keeps its old buffer here.
  if (bytes == nullptr) return false;
  field = std::move(*bytes);
  return true;
}

}  // namespace quill
