/*
 * Turns error kinds into their enumerator names and joins such a name with the message, giving one
 * line of text for logs such as "NotFound: no such asset".
 */
#include "platform/bundle/BundleResult.h"

namespace quill::platform {

std::string_view BundleErrorKindName(BundleErrorKind kind) {
  switch (kind) {
    case BundleErrorKind::Truncated: return "Truncated";
    case BundleErrorKind::BadFormat: return "BadFormat";
    case BundleErrorKind::Corrupt: return "Corrupt";
    case BundleErrorKind::LimitExceeded: return "LimitExceeded";
    case BundleErrorKind::NotFound: return "NotFound";
    case BundleErrorKind::TypeMismatch: return "TypeMismatch";
    case BundleErrorKind::Unloaded: return "Unloaded";
    case BundleErrorKind::Unsigned: return "Unsigned";
    case BundleErrorKind::BadSignature: return "BadSignature";
    case BundleErrorKind::BadKey: return "BadKey";
    case BundleErrorKind::IoError: return "IoError";
  }
  // Reached only by a value outside the enumerators, for example one cast from an integer; the
  // switch has no default, so compilers can warn when a new kind lacks a case.
  return "Unknown";
}

std::string BundleError::ToString() const {
  std::string text(BundleErrorKindName(kind));
  text += ": ";
  text += message;
  return text;
}

}  // namespace quill::platform
