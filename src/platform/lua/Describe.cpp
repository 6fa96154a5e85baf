/*
 * Turns the binding records of a state into plain description data. Describe walks the Core's
 * classes, has DescribeMember render each member's callables as text, adds the enumerations and
 * sorts both lists by name.
 */
#include "platform/lua/Describe.h"

#include <algorithm>

#include "platform/lua/State.h"

namespace quill::platform::lua {

namespace {

MemberDescription DescribeMember(lua_State* L, const MemberInfo& member) {
  MemberDescription out;
  out.name = member.name;
  out.kind = member.kind;
  out.writable = member.setter != nullptr;
  // A constant has no callables, so its Lua type becomes the single result and the signatures stay
  // empty.
  if (member.kind == MemberKind::Constant) {
    out.results.push_back(member.constantType);
    return out;
  }
  for (const Callable* callable : member.overloads) {
    out.signatures.push_back(callable->Signature(L));
    out.results.push_back(callable->Results(L));
  }
  return out;
}

}  // namespace

ExportDescription Describe(const State& state) {
  lua_State* L = state.Raw();
  const Core& core = CoreOf(L);
  ExportDescription out;
  for (const auto& cls : core.classes) {
    // Records also appear when a type is merely used, before anything publishes them; those are
    // left out.
    if (!cls->published) continue;
    ClassDescription& described = out.classes.emplace_back();
    described.name = cls->name;
    if (!cls->bases.empty()) described.base = cls->bases.front().base->name;
    for (const MemberInfo& member : cls->members) {
      described.members.push_back(DescribeMember(L, member));
    }
  }
  for (const auto& [id, info] : core.enums) out.enums.push_back({info.name, info.values});
  // Classes arrive in creation order and enums in unspecified hash order; sorting by name makes
  // the output stable.
  std::sort(out.classes.begin(), out.classes.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  std::sort(out.enums.begin(), out.enums.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

}  // namespace quill::platform::lua
