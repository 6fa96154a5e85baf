#pragma once
// Reading a script's table for the event conversions (EventParams.h). For the Lua faces only.
//
// Entries are visited in the order the runtime's table traversal gives; entries whose key is not a
// string (the array part, boolean or table keys) are skipped. A string value is taken as it is, a
// number as the text Lua itself writes for it ("12", "0.5", "3.0", "1e+20", "inf", "-nan"), and
// any other value as nothing. No metamethod runs. Main thread only.
#include <optional>

#include "platform/lua/Handles.h"
#include "services/EventParams.h"

namespace quill {

// Nothing for a missing table (nil or an empty handle).
std::optional<TableEntries> ReadEventTable(const std::optional<platform::lua::LuaTable>& table);

}  // namespace quill
