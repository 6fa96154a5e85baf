#pragma once
// Error values of the bundle facility. Nothing in src/platform/bundle throws across its interface:
// every operation that can fail on outside data returns a BundleResult<T> (or BundleStatus) that
// holds either the value or a BundleError with a kind and a human-readable message.
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quill::platform {

enum class BundleErrorKind {
  Truncated,           // the data ends before a length, offset or count says it should
  BadFormat,           // wrong magic, unknown version, reserved fields set, malformed structure
  Corrupt,             // a digest or checksum does not match, or decoded content is damaged
  LimitExceeded,       // a size or count beyond what the facility accepts
  NotFound,            // no asset of that name in the bundle
  TypeMismatch,        // the asset exists but has another type
  Unloaded,            // the bundle was unloaded
  Unsigned,            // a signature was required but the manifest carries none
  BadSignature,        // the signature does not verify with the given key
  BadKey,              // a key could not be read or has the wrong form
  IoError,             // a file could not be read or written
};

std::string_view BundleErrorKindName(BundleErrorKind kind);

struct BundleError {
  BundleErrorKind kind = BundleErrorKind::BadFormat;
  std::string message;

  // "Corrupt: index digest mismatch"
  std::string ToString() const;
};

inline BundleError MakeBundleError(BundleErrorKind kind, std::string message) {
  return BundleError{kind, std::move(message)};
}

// Either a T or a BundleError. Test with `if (result)` before `*result` / `result->`;
// `Error()` is valid only when the test is false.
template <class T>
class [[nodiscard]] BundleResult {
 public:
  BundleResult(T value) : state_(std::move(value)) {}  // NOLINT: implicit by design
  BundleResult(BundleError error) : state_(std::move(error)) {}  // NOLINT

  explicit operator bool() const { return state_.index() == 0; }
  bool Ok() const { return state_.index() == 0; }

  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  const BundleError& Error() const { return std::get<1>(state_); }

 private:
  std::variant<T, BundleError> state_;
};

// Success or a BundleError, for operations without a value.
class [[nodiscard]] BundleStatus {
 public:
  BundleStatus() = default;
  BundleStatus(BundleError error) : error_(std::move(error)), failed_(true) {}  // NOLINT

  explicit operator bool() const { return !failed_; }
  bool Ok() const { return !failed_; }
  const BundleError& Error() const { return error_; }

 private:
  BundleError error_;
  bool failed_ = false;
};

}  // namespace quill::platform
