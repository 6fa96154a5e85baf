#pragma once
// Failures of the service handlers that their callers must hear about: the few operations whose
// contract names an error (a number too large for an event parameter, a date that does not
// exist). The Lua faces raise the message as a Lua error; native callers read it.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quill {

struct ServiceError {
  std::string message;
};

// Nothing, or the error that stopped the operation.
using ServiceStatus = std::optional<ServiceError>;

// A value, or the error that prevented it.
template <class T>
class ServiceResult {
 public:
  ServiceResult(T value) : v_(std::move(value)) {}             // NOLINT: converts implicitly
  ServiceResult(ServiceError error) : v_(std::move(error)) {}  // NOLINT
  bool Ok() const { return v_.index() == 0; }
  // REQUIRES: Ok().
  T& Value() { return std::get<0>(v_); }
  const T& Value() const { return std::get<0>(v_); }
  // REQUIRES: !Ok().
  const ServiceError& Error() const { return std::get<1>(v_); }

 private:
  std::variant<T, ServiceError> v_;
};

}  // namespace quill
