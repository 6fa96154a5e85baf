#pragma once
// What a State exports, read back from the binding's own records: the source of the API reference
// and of the tests that call every exported member.
#include <string>
#include <vector>

#include "platform/lua/Core.h"

namespace quill::platform::lua {

class State;

struct MemberDescription {
  std::string name;
  MemberKind kind = MemberKind::Method;
  // One "(int32, string)" per overload, in the order they are tried; empty for a raw function.
  std::vector<std::string> signatures;
  // What each overload returns ("boolean, string"); for a property or constant, its type.
  std::vector<std::string> results;
  bool writable = false;  // a property with a setter
};

struct ClassDescription {
  std::string name;  // the Lua path, "GameChannel.ChannelManager"
  std::string base;  // the first registered base, empty when none
  std::vector<MemberDescription> members;  // registration order
};

struct EnumDescription {
  std::string name;
  std::vector<std::pair<std::string, lua_Integer>> values;
};

struct ExportDescription {
  std::vector<ClassDescription> classes;  // by name
  std::vector<EnumDescription> enums;     // by name
};

ExportDescription Describe(const State& state);

}  // namespace quill::platform::lua
