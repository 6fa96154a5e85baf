// Registering classes: members of every kind, overloads, out parameters, inheritance, identity.
#include <memory>
#include <string>
#include <tuple>

#include "LuaFixture.h"

namespace quill::platform::lua::testing {
namespace {

// Offers members for the kinds of binding the fixture registers. State persists in total and
// label, so a result depends on the calls made before it.
struct Counter {
  Counter() = default;
  explicit Counter(int start) : total(start) {}
  Counter(const std::string& name, int start) : total(start), label(name) {}

  int Add(int v) { return total += v; }
  int AddTwo(int a, int b) { return total += a + b; }
  std::string AddText(const std::string& s) { return label += s; }
  int Total() const { return total; }
  void SetTotal(int t) { total = t; }
  bool TryDivide(int by, int& quotient, std::string& note) const {
    if (by == 0) {
      note = "division by zero";
      return false;
    }
    quotient = total / by;
    note = "ok";
    return true;
  }
  std::tuple<int, std::string> Both() const { return {total, label}; }
  static int Sum(int a, int b) { return a + b; }

  int total = 0;
  std::string label;
  // Being const makes the bound field read-only in Lua. It also rules out copy assignment, but
  // copy construction, which the Copy test uses, still works.
  const int id = 42;
  static int created;
};
int Counter::created = 0;

// A process-wide service seen through X.Instance.
struct Service {
  // The static lives until the process ends, so calls carries over between tests unless a test
  // resets it.
  static Service& Instance() {
    static Service service;
    return service;
  }
  int calls = 0;
  int Call() { return ++calls; }
};

// A shared hierarchy: objects pushed through a base pointer show their own class.
struct Shape : std::enable_shared_from_this<Shape> {
  virtual ~Shape() = default;
  virtual std::string Kind() const { return "shape"; }
  int corners = 0;
};
struct Square : Shape {
  std::string Kind() const override { return "square"; }
  int Side() const { return 3; }
};

}  // namespace
}  // namespace quill::platform::lua::testing

// Stated at global scope, hence the closed namespaces and full names. Service is a static object
// that Lua must not delete, so it is borrowed; shapes are handed out in shared_ptr, so Lua holds a
// share.
QUILL_LUA_OWNERSHIP(quill::platform::lua::testing::Service, Borrowed);
QUILL_LUA_OWNERSHIP(quill::platform::lua::testing::Shape, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::lua::testing::Square, Shared);

namespace quill::platform::lua::testing {
namespace {

class ClassTest : public LuaTest {
 protected:
  // Runs for each test, because gtest builds a new fixture object every time. Repeating a method
  // name adds an overload instead of replacing the earlier one, and the overload error lists them
  // in this order.
  ClassTest() {
    Class<Counter>(*state, "Demo.Tools.Counter")
        .Constructor<>()
        .Constructor<int>()
        .Constructor<std::string, int>()
        .Method("Add", &Counter::Add)
        .Method("Add", &Counter::AddTwo)
        .Method("Add", &Counter::AddText)
        .Method("TryDivide", &Counter::TryDivide)
        .Method("Both", &Counter::Both)
        .Method("Describe", [](const Counter& c) { return c.label + ":" + std::to_string(c.total); })
        .Property("Total", &Counter::Total, &Counter::SetTotal)
        .Property("Double", [](const Counter& c) { return c.total * 2; })
        .Field("label", &Counter::label)
        .Field("id", &Counter::id)
        .Static("Sum", &Counter::Sum)
        .StaticField("created", &Counter::created)
        .Constant("MAX", 10);
    Class<Service>(*state, "Service").Singleton(&Service::Instance).Method("Call", &Service::Call);
    // MakeSquare returns a Square typed as Shape, so the class shown in Lua has to come from the
    // object itself.
    Class<Shape>(*state, "Shape")
        .Method("Kind", &Shape::Kind)
        .Field("corners", &Shape::corners)
        .Static("MakeSquare", []() -> std::shared_ptr<Shape> { return std::make_shared<Square>(); })
        .Static("Corners", [](const Shape& s) { return s.corners; });
    Class<Square>(*state, "Square").Base<Shape>().Method("Side", &Square::Side);
  }
};

TEST_F(ClassTest, MembersOfEveryKindAreReachableUnderTheirNames) {
  // Both values outlive a test, so they are set here for the cases below.
  Counter::created = 5;
  Service::Instance().calls = 0;
  // Cases run in order and share native state: created is read as 5 before a later case writes 8.
  // The Service case adds the counts 1 and 2.
  const Case cases[] = {
      {"Demo.Tools.Counter.New().Total", "0"},
      {"Demo.Tools.Counter(4).Total", "4"},
      {"Demo.Tools.Counter('n', 2):Describe()", "\"n:2\""},
      {"(function() local c = Demo.Tools.Counter(1) c.Total = 9 return c.Total end)()", "9"},
      {"Demo.Tools.Counter(3).Double", "6"},
      {"(function() local c = Demo.Tools.Counter() c.label = 'x' return c.label end)()", "\"x\""},
      {"Demo.Tools.Counter().id", "42"},
      {"Demo.Tools.Counter.Sum(2, 3)", "5"},
      {"Demo.Tools.Counter.created", "5"},
      {"(function() Demo.Tools.Counter.created = 8 return Demo.Tools.Counter.created end)()", "8"},
      {"Demo.Tools.Counter.MAX", "10"},
      {"Demo.Tools.Counter().missing", "nil"},
      {"Service.Instance:Call() + Service.Instance:Call()", "3"},
      {"rawequal(Service.Instance, Service.Instance)", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(c.expression), c.shown) << c.expression;
  EXPECT_EQ(Counter::created, 8);
}

TEST_F(ClassTest, OverloadsAreChosenByArgumentCountAndType) {
  // State accumulates through c: total becomes 2, then 2 + 1 + 2 = 5, and label grows from 'a' to
  // 'ab'.
  Run("c = Demo.Tools.Counter('a', 0)");
  EXPECT_EQ(Show("c:Add(2)"), "2");
  EXPECT_EQ(Show("c:Add(1, 2)"), "5");
  EXPECT_EQ(Show("c:Add('b')"), "\"ab\"");
  EXPECT_EQ(ErrorOf("c:Add(true)"),
            "test:1: no overload of 'Demo.Tools.Counter:Add' takes (boolean); it takes (int32), "
            "(int32, int32), (string)");
  // Only one overload takes two arguments: its own check names the argument.
  EXPECT_EQ(ErrorOf("c:Add(1, 'x')"),
            "test:1: bad argument #2 to 'Demo.Tools.Counter:Add' (int32 expected, got string)");
}

TEST_F(ClassTest, OutParametersAndTuplesComeBackAsExtraResults) {
  Run("c = Demo.Tools.Counter(10)");
  // The script does not pass the out parameters; they follow the return value in declaration
  // order. 10 / 3 truncates to 3.
  EXPECT_EQ(Show("{c:TryDivide(3)}"), "{1=true,2=3,3=\"ok\"}");
  // TryDivide leaves quotient unwritten for a zero divisor, so the 0 is the value the binding
  // started it with.
  EXPECT_EQ(Show("{c:TryDivide(0)}"), "{1=false,2=0,3=\"division by zero\"}");
  Run("c.label = 'z'");
  EXPECT_EQ(Show("{c:Both()}"), "{1=10,2=\"z\"}");
}

TEST_F(ClassTest, ValueObjectsAreCopiesOwnedByLua) {
  // Registering under an existing name extends that class: the constructors from the fixture still
  // work below.
  Class<Counter>(*state, "Demo.Tools.Counter")
      .Static("Copy", [](Counter c) {
        // The parameter is a copy, so a stays at 1 while b gets 1 + 100 = 101.
        c.total += 100;
        return c;
      });
  Run("a = Demo.Tools.Counter(1) b = Demo.Tools.Counter.Copy(a)");
  EXPECT_EQ(Show("{a.Total, b.Total, rawequal(a, b)}"), "{1=1,2=101,3=false}");
}

TEST_F(ClassTest, DerivedObjectsShowTheirClassAndPassAsTheirBase) {
  Run("s = Shape.MakeSquare() s.corners = 4");
  EXPECT_EQ(Show("{s:Kind(), s:Side(), Shape.Corners(s), tostring(s):match('^Square') ~= nil}"),
            "{1=\"square\",2=3,3=4,4=true}");
}

TEST_F(ClassTest, OneObjectHasOneLuaIdentity) {
  auto shape = std::make_shared<Square>();
  // Captures the local by reference and copies it on each call, so Same returns the object only
  // until shape is reset below.
  Class<Shape>(*state, "Shape").Static("Same", [&shape] { return std::shared_ptr<Shape>(shape); });
  EXPECT_EQ(Show("rawequal(Shape.Same(), Shape.Same())"), "true");
  // Lua's reference keeps the object alive after native code lets go of it.
  Run("kept = Shape.Same()");
  // Watches without owning, so expired() tells whether Lua still holds a reference.
  std::weak_ptr<Square> watch = shape;
  shape.reset();
  EXPECT_FALSE(watch.expired());
  // Clearing the variable only makes the Lua value garbage; the forced full collection is what
  // releases the object.
  Run("kept = nil collectgarbage()");
  EXPECT_TRUE(watch.expired());
}

TEST_F(ClassTest, AssigningUnknownOrReadOnlyMembersFails) {
  Run("c = Demo.Tools.Counter()");
  // These three are read-only for different reasons: a property without a setter, a const field
  // and a method. Unknown names get their own message, which differs between instance and class
  // access.
  EXPECT_EQ(ErrorOf("c.Double = 1"), "test:1: 'Demo.Tools.Counter.Double' is read-only");
  EXPECT_EQ(ErrorOf("c.id = 1"), "test:1: 'Demo.Tools.Counter.id' is read-only");
  EXPECT_EQ(ErrorOf("c.Add = 1"), "test:1: 'Demo.Tools.Counter.Add' is read-only");
  EXPECT_EQ(ErrorOf("c.nope = 1"), "test:1: 'Demo.Tools.Counter' has no member 'nope'");
  EXPECT_EQ(ErrorOf("Demo.Tools.Counter.nope = 1"),
            "test:1: 'Demo.Tools.Counter' has no static member 'nope'");
  EXPECT_EQ(ErrorOf("Service.Instance = 1"), "test:1: 'Service.Instance' is read-only");
  EXPECT_EQ(ErrorOf("Service()"), "test:1: 'Service' has no constructor");
}

}  // namespace
}  // namespace quill::platform::lua::testing
