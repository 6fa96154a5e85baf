/*
 * Keeps the records a Lua state holds for bound C++ types. A process-wide counter numbers the
 * types, and Ensure files each new record under its number, C++ type and metatable for later
 * lookups. Member and Note collect the reference text, and DestroyCore tears everything down.
 */
#include "platform/lua/Core.h"

#include <atomic>

#include "platform/TypeName.h"
#include "platform/lua/Box.h"

namespace quill::platform::lua {

int NextTypeId() {
  static std::atomic<int> next{0};
  return next++;
}

Core::Core(lua_State* state) : L(state), link(std::make_shared<Link>()) { link->core = this; }

ClassInfo* Core::FindDynamic(const std::type_info& type) const {
  auto it = byType.find(std::type_index(type));
  return it == byType.end() ? nullptr : it->second;
}

ClassInfo* Core::Ensure(lua_State* current, int typeId, const std::type_info& type,
                        Ownership rule) {
  auto info = std::make_unique<ClassInfo>();
  info->name = SimpleTypeName(type);
  info->rule = rule;
  CreateInstanceMetatable(current, info.get());
  ClassInfo* cls = info.get();
  classes.push_back(std::move(info));
  // With two slots, id 5 grows the table to six; the gap stays null, which Find returns as not
  // found.
  if (byTypeId.size() <= static_cast<size_t>(typeId)) byTypeId.resize(typeId + 1, nullptr);
  byTypeId[typeId] = cls;
  byType[std::type_index(type)] = cls;
  byMetatable[cls->metatable] = cls;
  return cls;
}

MemberInfo& ClassInfo::Member(std::string_view memberName, MemberKind kind) {
  for (MemberInfo& member : members) {
    if (member.name == memberName && member.kind == kind) return member;
  }
  // The returned reference points into the vector, so adding another member can invalidate it.
  MemberInfo& added = members.emplace_back();
  added.name = std::string(memberName);
  added.kind = kind;
  return added;
}

void MemberInfo::Note(Doc doc, bool overload) {
  if (overload) {
    // Copied, since the text may still become the description below; empty entries keep the lists
    // in step.
    overloadDescriptions.push_back(doc.text);
    parameterNames.push_back(std::move(doc.params));
  }
  if (description.empty()) description = std::move(doc.text);
}

const EnumInfo* Core::FindEnum(int typeId) const {
  auto it = enums.find(typeId);
  return it == enums.end() ? nullptr : &it->second;
}

void DestroyCore(Core* core) {
  core->link->core = nullptr;  // handles released from finalisers below find the state closed
  // Finalisers run here and may still reach the Core, so it is deleted afterwards.
  lua_close(core->L);
  delete core;
}

}  // namespace quill::platform::lua
