#pragma once
// How the platform's shared UI values cross into Lua, for every face of this folder that pushes or
// reads them: materials are shared (everything drawn with one changes together).
#include "platform/lua/Ownership.h"
#include "platform/ui/DrawMaterial.h"

QUILL_LUA_OWNERSHIP(quill::platform::DrawMaterial, Shared);
