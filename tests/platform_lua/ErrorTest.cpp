// Misuse of bindings: ordinary Lua errors that name the class, the operation and the argument;
// native exceptions; and no C++ object skipped by Lua's longjmp on the way.
#include <stdexcept>
#include <string>

#include "LuaFixture.h"

namespace quill::platform::lua::testing {
namespace {

// Counts live instances, so a destructor skipped by a longjmp shows.
struct Tracker {
  Tracker() { ++live; }
  Tracker(const Tracker&) { ++live; }
  ~Tracker() { --live; }
  static inline int live = 0;
};

struct Door {
  int Open(int times, const std::string& who) { return times + static_cast<int>(who.size()); }
  void Fail() { throw std::runtime_error("hinge broken"); }
  void Refuse() { throw ScriptError("the door is locked"); }
  int Knock(Tracker, const std::string&, int) { return 1; }
};

class ErrorTest : public LuaTest {
 protected:
  ErrorTest() {
    Class<Tracker>(*state, "Tracker").Constructor<>();
    Class<Door>(*state, "Game.Door")
        .Constructor<>()
        .Method("Open", &Door::Open)
        .Method("Fail", &Door::Fail)
        .Method("Refuse", &Door::Refuse)
        .Method("Knock", &Door::Knock)
        .Static("Hold", [](const Door&) { return true; });
    Run("door = Game.Door() tracker = Tracker()");
  }
};

TEST_F(ErrorTest, MisuseRaisesLuaErrorsNamingClassOperationAndArgument) {
  const Case cases[] = {
      {"door:Open(1, 2)",
       "test:1: bad argument #2 to 'Game.Door:Open' (string expected, got number 2)"},
      {"door:Open('1', 'x')",
       "test:1: bad argument #1 to 'Game.Door:Open' (int32 expected, got string)"},
      {"door:Open(1)", "test:1: bad argument #2 to 'Game.Door:Open' (string expected, got no value)"},
      {"door.Open(1, 'x')",
       "test:1: calling 'Game.Door:Open' on bad self (Game.Door expected, got number 1)"},
      {"door.Open(tracker, 1, 'x')",
       "test:1: calling 'Game.Door:Open' on bad self (Game.Door expected, got Tracker)"},
      {"Game.Door.Hold(nil)", "test:1: bad argument #1 to 'Game.Door.Hold' (Game.Door expected, got nil)"},
      {"door:Fail()", "test:1: 'Game.Door:Fail' failed: hinge broken"},
      {"door:Refuse()", "test:1: the door is locked"},
      {"door:Knock(tracker, 'x', 'y')",
       "test:1: bad argument #3 to 'Game.Door:Knock' (int32 expected, got string)"},
      {"door:Knock(5, 'x', 1)",
       "test:1: bad argument #1 to 'Game.Door:Knock' (Tracker expected, got number 5)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.expression), c.shown) << c.expression;
}

TEST_F(ErrorTest, ArgumentsConvertedBeforeAFailureAreDestroyed) {
  const int before = Tracker::live;
  // The copy of the tracker and the long string exist when the third argument fails.
  const std::string longText(200, 'x');
  EXPECT_NE(ErrorOf("door:Knock(tracker, '" + longText + "', 'not a number')"), "");
  EXPECT_NE(ErrorOf("for i = 1, 100 do pcall(door.Knock, door, tracker, 'x', {}) end error('x')"),
            "");
  EXPECT_EQ(Tracker::live, before);
}

TEST_F(ErrorTest, NativeExceptionsAreCaughtByTheScript) {
  Run("ok, message = pcall(door.Fail, door)");
  EXPECT_EQ(Show("{ok, message:find(\"'Game.Door:Fail' failed: hinge broken\", 1, true) ~= nil}"),
            "{1=false,2=true}");
  EXPECT_EQ(lua_gettop(state->Raw()), kHandlerSlot);  // only the message handler is left
}

}  // namespace
}  // namespace quill::platform::lua::testing
