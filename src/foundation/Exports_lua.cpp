#include "foundation/LuaExports.h"

namespace quill {

void RegisterFoundationLua(platform::lua::State& state) {
  RegisterLoggerHelperLua(state);
  RegisterFileHandlerLua(state);
  RegisterGameUtilityLua(state);
  RegisterEngineObjectExtentionLua(state);
  RegisterSimpleHttpLua(state);
}

}  // namespace quill
