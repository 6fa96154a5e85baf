#pragma once
// Where a log line or a check was written: file, line and function of the caller. The same shape
// as the standard library's source location, built on the compiler builtins that every compiler
// the project builds with (GCC 12, clang 14 and later) evaluates at the call site.
#include <cstdint>

namespace quill::platform {

class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          uint_least32_t line = __builtin_LINE(),
                                          const char* function = __builtin_FUNCTION()) noexcept {
    SourceLocation where;
    where.file_ = file;
    where.line_ = line;
    where.function_ = function;
    return where;
  }

  constexpr const char* file_name() const noexcept { return file_; }
  constexpr uint_least32_t line() const noexcept { return line_; }
  constexpr const char* function_name() const noexcept { return function_; }

 private:
  const char* file_ = "";
  uint_least32_t line_ = 0;
  const char* function_ = "";
};

}  // namespace quill::platform
