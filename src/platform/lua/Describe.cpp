/*
 * Turns a State's registration records into plain data: classes with their members, and enums with
 * their values. Describe walks the published classes and hands each member to DescribeMember,
 * which asks the overloads for their signature and result texts. Parameter types are then cut back
 * out of the signature text by SplitTypeList and paired by position with the registered names.
 * Classes and enums come out sorted by name.
 */
#include "platform/lua/Describe.h"

#include <algorithm>

#include "platform/lua/State.h"

namespace quill::platform::lua {

namespace {

// The types of one overload beside the names given for it ("name" or "name: shape").
std::vector<ParameterDescription> DescribeParameters(const std::vector<std::string>& types,
                                                     const std::vector<std::string>& names) {
  // The longer list sets the size, so an unnamed type and a name without a type each keep an
  // entry, with the other fields left empty.
  std::vector<ParameterDescription> out(std::max(types.size(), names.size()));
  for (size_t i = 0; i < out.size(); ++i) {
    if (i < types.size()) out[i].type = types[i];
    if (i >= names.size()) continue;
    const std::string& given = names[i];
    const size_t colon = given.find(':');
    // Cuts at the first colon or space, whichever comes first; with neither, both are npos and the
    // whole text is the name. "action: fun()" gives the name "action" and the shape "fun()".
    out[i].name = given.substr(0, std::min(colon, given.find(' ')));
    if (colon != std::string::npos) {
      const size_t start = given.find_first_not_of(' ', colon + 1);
      if (start != std::string::npos) out[i].shape = given.substr(start);
    }
  }
  return out;
}

MemberDescription DescribeMember(lua_State* L, const MemberInfo& member) {
  static const std::vector<std::string> kNoNames;
  MemberDescription out;
  out.name = member.name;
  out.kind = member.kind;
  out.description = member.description;
  out.writable = member.setter != nullptr;
  if (member.kind == MemberKind::Constant) {
    out.results.push_back(member.constantType);
    return out;
  }
  const bool property =
      member.kind == MemberKind::Property || member.kind == MemberKind::StaticProperty;
  for (size_t i = 0; i < member.overloads.size(); ++i) {
    out.signatures.push_back(member.overloads[i]->Signature(L));
    out.results.push_back(member.overloads[i]->Results(L));
    // Properties stop here, so their parameters stay empty even though signatures and results are
    // filled.
    if (property) continue;
    const auto& names = i < member.parameterNames.size() ? member.parameterNames[i] : kNoNames;
    out.parameters.push_back(DescribeParameters(SplitTypeList(out.signatures.back()), names));
    out.overloadDescriptions.push_back(i < member.overloadDescriptions.size() ? member.overloadDescriptions[i]
                                                                               : std::string());
  }
  if (member.overloads.empty() && !member.parameterNames.empty()) {
    out.parameters.push_back(DescribeParameters({}, member.parameterNames.front()));
  }
  return out;
}

}  // namespace

ExportDescription Describe(const State& state) {
  lua_State* L = state.Raw();
  const Core& core = CoreOf(L);
  ExportDescription out;
  for (const auto& cls : core.classes) {
    if (!cls->published) continue;
    ClassDescription& described = out.classes.emplace_back();
    described.name = cls->name;
    described.description = cls->description;
    if (!cls->bases.empty()) described.base = cls->bases.front().base->name;
    for (const MemberInfo& member : cls->members) {
      described.members.push_back(DescribeMember(L, member));
    }
  }
  for (const auto& [id, info] : core.enums) out.enums.push_back({info.name, info.values});
  std::sort(out.classes.begin(), out.classes.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  std::sort(out.enums.begin(), out.enums.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

// "(int32, enum (A, B))" loses its outer parentheses, then splits only at the comma met at depth
// 0, giving "int32" and "enum (A, B)". "()" gives an empty list.
std::vector<std::string> SplitTypeList(const std::string& list) {
  std::string_view inner = list;
  if (inner.size() >= 2 && inner.front() == '(' && inner.back() == ')') {
    inner = inner.substr(1, inner.size() - 2);
  }
  std::vector<std::string> out;
  int depth = 0;
  std::string current;
  for (char c : inner) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(current);
      current.clear();
      continue;
    }
    // Only the leading spaces of an item are dropped; those inside, as in "map of string to
    // int32", stay.
    if (c == ' ' && current.empty()) continue;
    current += c;
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

}  // namespace quill::platform::lua
