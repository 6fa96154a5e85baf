#pragma once
// What a State exports, read back from the binding's own records: the source of the API reference
// and of the tests that call every exported member.
#include <string>
#include <vector>

#include "platform/lua/Core.h"

namespace quill::platform::lua {

class State;

// One parameter of one overload, from the binding's types and the names its registration gave.
struct ParameterDescription {
  std::string name;   // empty when the registration names none
  std::string type;   // the binding's ("int32", "function or nil"); empty for a name with no parameter
  std::string shape;  // the type the registration gave ("fun(row: SceneObject)"), empty when none
};

struct MemberDescription {
  std::string name;
  MemberKind kind = MemberKind::Method;
  std::string description;  // empty when the registration gives none
  // One "(int32, string)" per overload, in the order they are tried; empty for a raw function.
  std::vector<std::string> signatures;
  // What each overload returns ("boolean, string"); for a property or constant, its type.
  std::vector<std::string> results;
  bool writable = false;  // a property with a setter
  // In step with `signatures`; for a raw function, the one list its registration names (typed by
  // their shapes alone).
  std::vector<std::vector<ParameterDescription>> parameters;
  std::vector<std::string> overloadDescriptions;  // in step with `signatures`; empty when none given
};

struct ClassDescription {
  std::string name;  // the Lua path, "GameChannel.ChannelManager"
  std::string base;  // the first registered base, empty when none
  std::string description;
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

// "(int32, map of string to int32)" or "boolean, string" -> its types; a comma inside parentheses
// (an enumeration's values) does not split.
std::vector<std::string> SplitTypeList(const std::string& list);

}  // namespace quill::platform::lua
