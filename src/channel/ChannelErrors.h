#pragma once
// Errors the channel code raises to its caller where a call needs something that is not there (no
// channel variant yet, no manager, no download address). A Lua caller receives them as Lua errors.
#include <stdexcept>

namespace GameChannel {

class NullReferenceError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace GameChannel
