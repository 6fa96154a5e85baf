#pragma once
// A fresh Lua state per test, with helpers to run script text and read results.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/lua/Lua.h"
#include "support/LogCapture.h"

namespace quill::platform::lua::testing {

struct Case {
  const char* expression;
  const char* shown;  // show() of the result, or the start of "error: <message>"
};

class LuaTest : public ::testing::Test {
 protected:
  LuaTest() : state(State::Create()) {
    // show(v): a deterministic rendering of any value (tables with sorted keys).
    Run(R"(
      function show(v)
        if type(v) == "string" then return string.format("%q", v) end
        if type(v) ~= "table" then return tostring(v) end
        local keys = {}
        for k in pairs(v) do keys[#keys + 1] = k end
        table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
        local parts = {}
        for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. "=" .. show(v[k]) end
        return "{" .. table.concat(parts, ",") .. "}"
      end)");
  }

  // Runs `code`; a failure fails the test with the Lua message.
  void Run(const std::string& code) {
    auto result = state->DoString(code);
    ASSERT_TRUE(result.Ok()) << result.Error().message << "\n" << result.Error().traceback;
  }

  // show(<expression>), or "error: <message>" when evaluating it raises.
  std::string Show(const std::string& expression) {
    auto chunk = state->Load("return show(" + expression + ")", "=test");
    if (!chunk) return "error: " + chunk.Error().message;
    auto result = chunk.Value().Call<std::string>();
    return result ? result.Value() : "error: " + result.Error().message;
  }

  // The message of the error `code` raises ("" when it does not raise).
  std::string ErrorOf(const std::string& code) {
    auto result = state->DoString(code, "=test");
    return result ? "" : result.Error().message;
  }

  quill::testing::LogCapture log;
  std::unique_ptr<State> state;
};

}  // namespace quill::platform::lua::testing
