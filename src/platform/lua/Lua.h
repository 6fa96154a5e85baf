#pragma once
// The binding layer between the shell's native classes and its Lua scripts.
//
//   State      one Lua environment (State.h)
//   Class      registering a native class's Lua face (Class.h)
//   Convert    how values cross (Convert.h, Objects.h); Ownership, how objects cross (Ownership.h)
//   LuaFunction, LuaTable   handles native code keeps on Lua values (Handles.h)
//   IsNull     the null test of scene objects (Objects.h)
//
// A class's Lua face lives in Foo_lua.cpp beside Foo.h/.cpp and includes this header; Foo.h
// itself includes no Lua header.
#include "platform/lua/Class.h"
#include "platform/lua/Convert.h"
#include "platform/lua/Errors.h"
#include "platform/lua/Handles.h"
#include "platform/lua/Objects.h"
#include "platform/lua/Ownership.h"
#include "platform/lua/StackGuard.h"
#include "platform/lua/State.h"
