#pragma once
// What a script callback raised, carried back to the native code that called it. The Lua faces
// throw it when a script function fails, so that the caller can log the error its own way (its
// text, the message, the script's stack trace) and go on; it never crosses into Lua.
#include <exception>
#include <stdexcept>
#include <string>

namespace quill {

class CallbackError : public std::runtime_error {
 public:
  CallbackError(const std::string& message, std::string stackTrace)
      : std::runtime_error(message), stackTrace_(std::move(stackTrace)) {}
  const std::string& StackTrace() const { return stackTrace_; }

 private:
  std::string stackTrace_;
};

// The text callers log: a script's message, "\n" and its stack trace, or a native exception's text
// and "\n".
inline std::string DescribeCallbackError(const std::exception& error) {
  if (const auto* fromScript = dynamic_cast<const CallbackError*>(&error)) {
    return std::string(fromScript->what()) + "\n" + fromScript->StackTrace();
  }
  return std::string(error.what()) + "\n";
}

}  // namespace quill
