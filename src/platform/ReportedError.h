#pragma once
// An error that was printed and counted where it happened (a script's own error, reported by the
// script host). Thrown on to end the operation it escapes from; the frame loop, which catches what
// escapes a component's hook, reports nothing more for it.
#include <stdexcept>
#include <string>

namespace quill::platform {

class ReportedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quill::platform
