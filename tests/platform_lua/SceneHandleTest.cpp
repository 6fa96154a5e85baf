// Scene objects and components cross as weak handles: a destroyed one tests null and refuses
// calls, and each keeps one Lua identity.
#include "LuaFixture.h"
#include "platform/Engine.h"

namespace quill::platform::lua::testing {
namespace {

// The counter goes up only when a call reaches the native component, so a test can tell that a
// script call on a handle ended in this very object.
struct Door : Component {
  int opened = 0;
  void Open() { ++opened; }
};

struct Scene {};  // the class table for the free functions below

class SceneHandleTest : public LuaTest {
 protected:
  SceneHandleTest() {
    Class<SceneObject>(*state, "SceneObject")
        .Property("name", [](const SceneObject& o) { return o.Name(); })
        .Method("GetDoor", [](const SceneObject& o) { return o.GetComponent<Door>(); });
    Class<Component>(*state, "Component")
        .Property("gameObject", [](const Component& c) -> SceneObject& { return c.Object(); });
    // Open is registered on Door, not on Component, so a handle obtained as a Component* can call
    // it only if the binding looks at the object's real class.
    Class<Door>(*state, "Door").Base<Component>().Method("Open", &Door::Open);
    Class<struct Scene>(*state, "Scene")
        .RawStatic("IsNull", &IsNullFunction)
        .Static("Find", [this](const std::string& name) { return engine.GetScene().Find(name); })
        .Static("AnyComponent",
                [this](const std::string& name) -> Component* {
                  SceneObject* o = engine.GetScene().Find(name);
                  // The static type here is Component* although the component is a Door. front()
                  // needs at least one component, which holds for 'Gate' because the fixture adds
                  // a Door to it.
                  return o != nullptr ? o->Components().front().get() : nullptr;
                })
        .Static("Keep", [this](Ref<Door> handle) { kept = handle; });
    SceneObject* object = engine.GetScene().CreateObject("Gate");
    door = object->AddComponent<Door>();
  }

  Engine engine;
  Door* door = nullptr;
  Ref<Door> kept;
};

TEST_F(SceneHandleTest, ComponentsShowTheirOwnClassAndOneIdentity) {
  // The component is reached once as a Component* and once as a Door*. rawequal ignores
  // metamethods, so both routes have to yield the same Lua value, not merely equal ones.
  Run("c = Scene.AnyComponent('Gate') c:Open()");
  EXPECT_EQ(door->opened, 1);
  EXPECT_EQ(Show("{c.gameObject.name, rawequal(c, Scene.Find('Gate'):GetDoor())}"),
            "{1=\"Gate\",2=true}");
}

TEST_F(SceneHandleTest, DestroyedObjectsTestNullAndRefuseCalls) {
  Run("c = Scene.AnyComponent('Gate') o = c.gameObject Scene.Keep(c)");
  EXPECT_EQ(Show("{Scene.IsNull(c), Scene.IsNull(o), Scene.IsNull(nil), Scene.IsNull(1)}"),
            "{1=false,2=false,3=true,4=false}");
  // Handles turn null here, while the memory lasts until the frame ends. After RunFrame below,
  // `door` dangles, and the remaining checks use only what the script holds.
  engine.Destroy(&door->Object());
  EXPECT_TRUE(kept.IsNull());
  // The handle stays a non-nil Lua value, so comparing it with nil gives false; Scene.IsNull is
  // the test that sees the destruction.
  EXPECT_EQ(Show("{Scene.IsNull(c), Scene.IsNull(o), c == nil}"), "{1=true,2=true,3=false}");
  EXPECT_EQ(ErrorOf("c:Open()"), "test:1: calling 'Door:Open' on a destroyed Door");
  EXPECT_EQ(ErrorOf("return o.name"), "test:1: accessing 'SceneObject.name' on a destroyed SceneObject");
  // Still destroyed after the memory is gone at the end of the frame.
  engine.RunFrame();
  EXPECT_EQ(Show("{Scene.IsNull(c), tostring(c)}"), "{1=true,2=\"Door (destroyed)\"}");
  EXPECT_EQ(Show("Scene.Find('Gate')"), "nil");
}

TEST_F(SceneHandleTest, AnObjectDestroyedBeforeItCrossesArrivesAsNil) {
  SceneObject* object = &door->Object();
  engine.Destroy(object);
  // The lambda returns the raw pointer of an object already destroyed. No frame runs in this test,
  // so the memory is still there when the binding looks at it.
  Class<struct Scene>(*state, "Scene").Static("Stale", [object] { return object; });
  EXPECT_EQ(Show("Scene.Stale()"), "nil");
}

}  // namespace
}  // namespace quill::platform::lua::testing
