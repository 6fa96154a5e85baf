/*
 * Builds the Lua side of bound C++ classes and enums. Constructing a ClassBuilder publishes the
 * class record under a dotted global path; the Add methods then fill its method, getter, setter
 * and class tables, which are held by registry references, and record each member's documentation.
 * Static access goes through the class table's metatable, instance access through the __index that
 * InstallIndex chooses. Closures carry bare pointers to callables, overload sets and class
 * records, so these must keep their addresses while Lua can call them; Core owns the callables.
 * Enums become plain tables, plus a record used for argument checks and messages.
 */
#include "platform/lua/Class.h"

#include "platform/Log.h"
#include "platform/lua/Box.h"
#include "platform/lua/StackGuard.h"

namespace quill::platform::lua {

namespace {

// Pushes the table at `path` below the globals, creating plain tables for missing components.
// Returns false (nothing pushed) when a component is taken by a value that is not a table.
bool PushParentTable(lua_State* L, std::string_view path, std::string& leaf) {
  // Raw access throughout, because a component may be a class table, whose metamethods would run
  // getters or raise errors. For "A.B.C" the loop steps through A and B and leaves "C" as the
  // leaf; a path without a dot leaves the globals table and the whole path.
  lua_pushglobaltable(L);
  size_t start = 0;
  for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', start)) {
    const std::string part(path.substr(start, dot - start));
    lua_pushstring(L, part.c_str());
    const int type = lua_rawget(L, -2);
    if (type == LUA_TNIL) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushstring(L, part.c_str());
      lua_pushvalue(L, -2);
      // The key and a copy are consumed, so the new table stays on top as the next parent.
      lua_rawset(L, -4);
    } else if (type != LUA_TTABLE) {
      // Drops the value and its parent. No table created by this call is left behind, since
      // everything below a fresh table is missing too and cannot be taken.
      lua_pop(L, 2);
      return false;
    }
    lua_remove(L, -2);
    start = dot + 1;
  }
  leaf = std::string(path.substr(start));
  return true;
}

// Sets the value on top of the stack (popped) at `path` below the globals.
bool SetGlobalPath(lua_State* L, std::string_view path) {
  std::string leaf;
  if (!PushParentTable(L, path, leaf)) {
    // The value is popped on failure as well, so callers need not tell the two outcomes apart to
    // keep the stack balanced.
    lua_pop(L, 1);
    LogError("Lua binding: cannot place '" + std::string(path) + "', a part of it is taken");
    return false;
  }
  lua_pushstring(L, leaf.c_str());
  lua_pushvalue(L, -3);
  // Whatever stood at the leaf before is replaced; only the components above it are checked.
  lua_rawset(L, -3);
  lua_pop(L, 2);
  return true;
}

// Class table metamethods. Upvalue 1 of both: the static getters; 2: static setters; 3: the class.
int StaticIndex(lua_State* L) {
  // Lua calls this only for keys the class table does not hold itself, so static functions and
  // constants never get here. An unknown name reads as nil, whereas assigning to one is an error.
  lua_pushvalue(L, 2);
  if (lua_gettable(L, lua_upvalueindex(1)) == LUA_TNIL) return 1;
  lua_call(L, 0, 1);
  return 1;
}

// Tries the setter first. Without one, the getters table is consulted only to choose the message:
// a getter means the property is read-only, none means there is no such member.
int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_gettable(L, lua_upvalueindex(2)) == LUA_TFUNCTION) {
    lua_pushvalue(L, 3);
    lua_call(L, 1, 0);
    return 0;
  }
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  const bool known = lua_gettable(L, lua_upvalueindex(1)) != LUA_TNIL;
  lua_pop(L, 1);
  const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
  // Converts keys of any type, so a number or a table as key still gives a readable message.
  const char* key = luaL_tolstring(L, 2, nullptr);
  return luaL_error(L, known ? "'%s.%s' is read-only" : "'%s' has no static member '%s'",
                    cls->name.c_str(), key);
}

// X(...) is X.New(...).
int StaticCall(lua_State* L) {
  lua_pushliteral(L, "New");
  // Raw, so that a class without New reaches the error below instead of going through StaticIndex.
  if (lua_rawget(L, 1) != LUA_TFUNCTION) {
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    return luaL_error(L, "'%s' has no constructor", cls->name.c_str());
  }
  // New takes the slot of the class table, which is thus not passed on: X(5, 6) has the stack X,
  // 5, 6, New, which becomes New, 5, 6, a call with two arguments.
  lua_replace(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// The closures capture the getter and setter tables themselves, so static properties added later
// are seen without rebuilding the metatable. cls->name must already be set, as it gives both
// __name and the global path.
void CreateClassTable(lua_State* L, ClassInfo* cls) {
  QUILL_LUA_STACK_GUARD(L, 0);
  lua_newtable(L);
  cls->staticGettersRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  cls->staticSettersRef = luaL_ref(L, LUA_REGISTRYINDEX);

  lua_newtable(L);  // the class table
  lua_createtable(L, 0, 4);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->staticGettersRef);
  lua_pushcclosure(L, &StaticIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->staticGettersRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->staticSettersRef);
  lua_pushlightuserdata(L, cls);
  lua_pushcclosure(L, &StaticNewIndex, 3);
  lua_setfield(L, -2, "__newindex");
  lua_pushlightuserdata(L, cls);
  lua_pushcclosure(L, &StaticCall, 1);
  lua_setfield(L, -2, "__call");
  lua_pushstring(L, cls->name.c_str());
  lua_setfield(L, -2, "__name");
  lua_setmetatable(L, -2);
  // luaL_ref pops one copy and SetGlobalPath the other. If the path is taken, the class table is
  // still reachable through its reference, so adding members keeps working.
  lua_pushvalue(L, -1);
  cls->classTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  SetGlobalPath(L, cls->name);
}

// The first registration wins. A repeated one creates nothing, so a second ClassBuilder for the
// same record adds members to the existing tables.
void Publish(lua_State* L, ClassInfo* cls, std::string_view path) {
  if (cls->published) {
    if (cls->name != path) {
      LogError("Lua binding: class '" + cls->name + "' registered again as '" +
               std::string(path) + "'; the first name stays");
    }
    return;
  }
  QUILL_LUA_STACK_GUARD(L, 0);
  cls->name = std::string(path);
  cls->published = true;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
  lua_pushstring(L, cls->name.c_str());
  lua_setfield(L, -2, "__name");
  lua_pop(L, 1);
  CreateClassTable(L, cls);
}

// Instances look members up in the methods table directly while the class has no properties
// (the fastest path Lua has), through InstanceIndex otherwise.
void InstallIndex(lua_State* L, ClassInfo* cls) {
  QUILL_LUA_STACK_GUARD(L, 0);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->methodsRef);
  if (cls->hasProperties) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->gettersRef);
    // The upvalue order, methods then getters, is what InstanceIndex expects. With or without
    // properties exactly one value now lies above the metatable, so the same setfield serves both
    // cases.
    lua_pushcclosure(L, &InstanceIndex, 2);
  }
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
}

// Stores the value on top of the stack, and pops it, in the table behind tableRef. The write is
// raw because on a class table __newindex would refuse a new name.
void SetField(lua_State* L, int tableRef, std::string_view name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

// A lone candidate is called directly, without overload resolution. When a second one is added
// under the same name, the caller stores the dispatcher over the first closure; Lua code that
// saved the earlier function keeps calling only the first candidate.
void PushSingleOrDispatch(lua_State* L, OverloadSet& set, lua_CFunction single) {
  if (set.candidates.size() == 1) {
    lua_pushlightuserdata(L, set.candidates.front());
    lua_pushcclosure(L, single, 1);
  } else {
    lua_pushlightuserdata(L, &set);
    lua_pushcclosure(L, &DispatchOverloads, 1);
  }
}

// Links the tables rather than copying entries, so members added to the base later are found too,
// and an entry of the derived table hides the base's. Raw reads do not follow the link.
void ChainTo(lua_State* L, int tableRef, int baseRef) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
  lua_createtable(L, 0, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, baseRef);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

}  // namespace

ClassBuilder::ClassBuilder(State& state, ClassInfo* cls, std::string_view path,
                           std::string_view description)
    : L_(state.Raw()), cls_(cls) {
  Publish(L_, cls_, path);
  SetDescription(description);
}

void ClassBuilder::SetDescription(std::string_view description) {
  // The first description that is not empty stays; later ones are ignored.
  if (cls_->description.empty()) cls_->description = std::string(description);
}

std::string ClassBuilder::MemberName(std::string_view member, bool method) const {
  // Gives "Sprite:Move" for a method and "Sprite.New" for a static, matching how each is called in
  // Lua.
  return cls_->name + (method ? ":" : ".") + std::string(member);
}

void ClassBuilder::AddMethod(std::string_view name, std::unique_ptr<Callable> callable,
                             lua_CFunction single, Doc doc) {
  QUILL_LUA_STACK_GUARD(L_, 0);
  Core& core = CoreOf(L_);
  OverloadSet& set = cls_->methodOverloads[std::string(name)];
  set.displayName = MemberName(name, true);
  set.method = true;
  set.candidates.push_back(callable.get());
  MemberInfo& member = cls_->Member(name, MemberKind::Method);
  member.overloads.push_back(callable.get());
  member.Note(std::move(doc), true);
  // Ownership moves only after the raw pointers are taken, since get() on the moved pointer would
  // be null. The callable itself does not move when the vector grows.
  core.callables.push_back(std::move(callable));
  // Runs after the candidate was added, because the number of candidates decides which closure is
  // made.
  PushSingleOrDispatch(L_, set, single);
  SetField(L_, cls_->methodsRef, name);
}

void ClassBuilder::AddStatic(std::string_view name, std::unique_ptr<Callable> callable,
                             lua_CFunction single, Doc doc) {
  QUILL_LUA_STACK_GUARD(L_, 0);
  Core& core = CoreOf(L_);
  OverloadSet& set = cls_->staticOverloads[std::string(name)];
  set.displayName = MemberName(name, false);
  set.candidates.push_back(callable.get());
  // "New" is documented as the constructor; StaticCall looks up that same name for X(...).
  MemberInfo& member =
      cls_->Member(name, name == "New" ? MemberKind::Constructor : MemberKind::Static);
  member.overloads.push_back(callable.get());
  member.Note(std::move(doc), true);
  core.callables.push_back(std::move(callable));
  PushSingleOrDispatch(L_, set, single);
  SetField(L_, cls_->classTableRef, name);
}

// Has no Callable and joins no overload set, so the function checks its own arguments, and a
// second registration under the name replaces the first.
void ClassBuilder::AddRawMethod(std::string_view name, lua_CFunction function, Doc doc) {
  QUILL_LUA_STACK_GUARD(L_, 0);
  cls_->Member(name, MemberKind::Method).Note(std::move(doc), true);
  lua_pushcfunction(L_, function);
  SetField(L_, cls_->methodsRef, name);
}

void ClassBuilder::AddRawStatic(std::string_view name, lua_CFunction function, Doc doc) {
  QUILL_LUA_STACK_GUARD(L_, 0);
  cls_->Member(name, MemberKind::Static).Note(std::move(doc), true);
  lua_pushcfunction(L_, function);
  SetField(L_, cls_->classTableRef, name);
}

void ClassBuilder::AddProperty(std::string_view name, std::unique_ptr<Callable> getter,
                               lua_CFunction getterFn, std::unique_ptr<Callable> setter,
                               lua_CFunction setterFn, bool isStatic, Doc doc) {
  QUILL_LUA_STACK_GUARD(L_, 0);
  Core& core = CoreOf(L_);
  MemberInfo& member =
      cls_->Member(name, isStatic ? MemberKind::StaticProperty : MemberKind::Property);
  // Replaces instead of appending: a property has one getter, unlike a method with its overloads.
  member.overloads.assign(1, getter.get());
  // Null for a read-only property.
  member.setter = setter.get();
  member.Note(std::move(doc), false);
  lua_pushlightuserdata(L_, getter.get());
  lua_pushcclosure(L_, getterFn, 1);
  SetField(L_, isStatic ? cls_->staticGettersRef : cls_->gettersRef, name);
  core.callables.push_back(std::move(getter));
  if (setter) {
    lua_pushlightuserdata(L_, setter.get());
    lua_pushcclosure(L_, setterFn, 1);
    SetField(L_, isStatic ? cls_->staticSettersRef : cls_->settersRef, name);
    core.callables.push_back(std::move(setter));
  }
  // The first instance property switches the class from direct method lookup to InstanceIndex.
  // Later ones need only their table entry, and static properties do not affect instances.
  if (!isStatic && !cls_->hasProperties) {
    cls_->hasProperties = true;
    InstallIndex(L_, cls_);
  }
}

void ClassBuilder::AddConstant(std::string_view name, Doc doc) {
  // Expects the constant's value on top of the stack and consumes it, hence the guard's -1.
  QUILL_LUA_STACK_GUARD(L_, -1);
  MemberInfo& member = cls_->Member(name, MemberKind::Constant);
  // luaL_typename says "number" for integers and floats alike, so integers are told apart first.
  member.constantType = lua_isinteger(L_, -1) ? "integer" : luaL_typename(L_, -1);
  member.Note(std::move(doc), false);
  SetField(L_, cls_->classTableRef, name);
}

// A base already linked is ignored. Methods, getters and setters are inherited; static members are
// not, as the class table is not chained.
void ClassBuilder::AddBase(ClassInfo* base, void* (*up)(void*)) {
  QUILL_LUA_STACK_GUARD(L_, 0);
  for (const BaseLink& link : cls_->bases) {
    if (link.base == base) return;
  }
  cls_->bases.push_back(BaseLink{base, up});
  if (cls_->bases.size() > 1) return;  // members resolve through the first base only
  ChainTo(L_, cls_->methodsRef, base->methodsRef);
  ChainTo(L_, cls_->gettersRef, base->gettersRef);
  ChainTo(L_, cls_->settersRef, base->settersRef);
  // The base's flag is read only at this moment. A class without properties of its own must
  // therefore be linked after its base has registered its first property, or its instances keep
  // the direct lookup that skips getters.
  if (base->hasProperties && !cls_->hasProperties) {
    cls_->hasProperties = true;
    InstallIndex(L_, cls_);
  }
}

void RegisterEnum(State& state, int typeId, std::string_view path,
                  std::vector<std::pair<std::string, lua_Integer>> values) {
  lua_State* L = state.Raw();
  QUILL_LUA_STACK_GUARD(L, 0);
  lua_createtable(L, 0, static_cast<int>(values.size()));
  for (const auto& [name, value] : values) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name.c_str());
  }
  SetGlobalPath(L, path);
  // The values are moved last, after the loop has read them. The record is stored even if the path
  // was taken, so argument checks do not depend on the global table.
  CoreOf(L).enums[typeId] = EnumInfo{std::string(path), std::move(values)};
}

// Describes the accepted values, such as "Align (Left=0, Right=1)"; an unregistered enum gives the
// fallback text.
std::string EnumExpected(lua_State* L, int typeId, std::string_view fallback) {
  const EnumInfo* info = CoreOf(L).FindEnum(typeId);
  if (info == nullptr) return std::string(fallback);
  std::string text = info->name + " (";
  for (size_t i = 0; i < info->values.size(); ++i) {
    text += (i > 0 ? ", " : "") + info->values[i].first + "=" +
            std::to_string(info->values[i].second);
  }
  return text + ")";
}

bool EnumAccepts(lua_State* L, int typeId, lua_Integer value) {
  const EnumInfo* info = CoreOf(L).FindEnum(typeId);
  // Without a record there is nothing to check against, so any integer passes.
  if (info == nullptr) return true;
  for (const auto& entry : info->values) {
    // Only listed values match: with 1 and 2 registered, a combined 3 is refused unless it is
    // listed too.
    if (entry.second == value) return true;
  }
  return false;
}

}  // namespace quill::platform::lua
