// Scene objects, weak handles, destroy now and later, lookups and scene loads.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "support/LogCapture.h"

namespace quill::platform {
namespace {

// Exercises the object tree of an engine's scene: tests build objects with components, then
// destroy, deactivate, reparent or replace them and check what handles and lookups report. The
// fixture gives each test its own engine and log capture, so scene contents, clock and error
// counts start fresh. Destruction shows in two steps: handles and lookups stop seeing an object
// within the Destroy call, while its memory lasts until the frame ends.
struct Marker : Component {
  int id = 0;
  explicit Marker(int i = 0) : id(i) {}
};
struct OtherMarker : Component {};

class SceneTest : public ::testing::Test {
 protected:
  // Constructed before the engine and destroyed after it, so messages logged while the engine
  // starts or shuts down still fall within its lifetime.
  testing::LogCapture log;
  Engine engine;
  // Refers into `engine`. The same Scene object stays in use across LoadScene, which the scene
  // load test relies on.
  Scene& scene = engine.GetScene();
};

TEST_F(SceneTest, HandlesTestNullOnceTheObjectIsDestroyedButMemoryLastsTheFrame) {
  SceneObject* parent = scene.CreateObject("Parent");
  SceneObject* child = scene.CreateObject("Child", parent);
  Marker* marker = child->AddComponent<Marker>(7);
  Ref<SceneObject> parentRef = parent, childRef = child;
  Ref<Marker> markerRef = marker;
  // A handle converted to a base type must follow the same component, so it has to turn null
  // together with markerRef.
  Ref<Component> asComponent = markerRef;
  Ref<Marker> empty;

  EXPECT_TRUE(parentRef && childRef && markerRef && asComponent);
  EXPECT_TRUE(empty == nullptr);
  // Only the parent is destroyed; the child and its Marker must go with it.
  engine.Destroy(parent);
  EXPECT_TRUE(parentRef.IsNull());
  EXPECT_TRUE(childRef.IsNull());
  EXPECT_TRUE(markerRef.IsNull());
  EXPECT_TRUE(asComponent == nullptr);
  EXPECT_EQ(scene.Find("Parent"), nullptr);
  EXPECT_EQ(scene.FindComponentOfType<Marker>(), nullptr);
  // A read through the raw pointer, valid only until the RunFrame below; after that `marker`
  // dangles.
  EXPECT_EQ(marker->id, 7);  // not freed before the end of the frame
  engine.RunFrame();
  EXPECT_EQ(scene.ObjectCount(), 0u);
}

TEST_F(SceneTest, DelayedDestroyWaitsForGameTime) {
  engine.SetTimeScale(1);
  SceneObject* object = scene.CreateObject("Later");
  Ref<SceneObject> ref = object;
  engine.Destroy(object, 0.1);  // six frames of 1/60 s
  int frames = 0;
  // The cap of 100 turns an object that never dies into a failed count instead of an endless loop.
  while (ref && frames < 100) {
    engine.RunFrame();
    ++frames;
  }
  EXPECT_EQ(frames, 6);
  // Six additions of 1/60 need not sum to exactly 0.1 in floating point, hence the tolerance.
  EXPECT_NEAR(engine.GetTime().time, 0.1, 1e-9);
}

TEST_F(SceneTest, DelayedDestroyIsFrozenByTimeScaleZero) {
  SceneObject* object = scene.CreateObject("Frozen");
  Ref<SceneObject> ref = object;
  engine.Destroy(object, 0.05);
  engine.SetTimeScale(0);
  // The delay of 0.05 s is three frames at 1/60 s, so twenty frames would be far more than enough
  // if frozen frames counted.
  engine.RunFrames(20);
  EXPECT_TRUE(ref);
  engine.SetTimeScale(1);
  engine.RunFrames(3);
  EXPECT_FALSE(ref);
}

TEST_F(SceneTest, FindsByNameAndPathSkippingInactiveAndDestroyed) {
  SceneObject* ui = scene.CreateObject("UIRoot");
  SceneObject* layer = scene.CreateObject("LuanchLayer", ui);
  SceneObject* bar = scene.CreateObject("Bar", layer);
  SceneObject* hidden = scene.CreateObject("Hidden", ui);
  hidden->SetActive(false);
  SceneObject* nested = scene.CreateObject("UIRoot", bar);  // same name deeper down

  EXPECT_EQ(scene.Find("UIRoot/LuanchLayer"), layer);
  EXPECT_EQ(scene.Find("UIRoot/LuanchLayer/Bar"), bar);
  // Without a leading slash the first name may match at any depth; with one it must be a top-level
  // object.
  EXPECT_EQ(scene.Find("LuanchLayer/Bar"), bar);
  EXPECT_EQ(scene.Find("/LuanchLayer/Bar"), nullptr);  // not at the top level
  EXPECT_EQ(scene.Find("/UIRoot"), ui);
  EXPECT_EQ(scene.Find("UIRoot/Hidden"), nullptr);
  EXPECT_EQ(ui->FindChild("Hidden"), hidden);          // children are found inactive too
  EXPECT_EQ(scene.Find("UIRoot/Missing"), nullptr);
  EXPECT_EQ(scene.Find(""), nullptr);
  EXPECT_EQ(bar->FindChild("UIRoot"), nested);
  EXPECT_EQ(bar->Path(), "UIRoot/LuanchLayer/Bar");

  engine.Destroy(layer);
  // Destroying the layer also takes Bar and the nested UIRoot below it; the top-level UIRoot
  // stays.
  EXPECT_EQ(scene.Find("UIRoot/LuanchLayer"), nullptr);
  EXPECT_EQ(scene.Find("UIRoot"), ui);
}

TEST_F(SceneTest, FindsComponentsByTypeOnActiveObjects) {
  SceneObject* a = scene.CreateObject("A");
  SceneObject* b = scene.CreateObject("B");
  a->AddComponent<Marker>(1);
  Marker* second = b->AddComponent<Marker>(2);
  b->AddComponent<OtherMarker>();
  a->SetActive(false);

  EXPECT_EQ(scene.FindComponentOfType<Marker>(), second);
  EXPECT_EQ(scene.FindComponentOfType<Marker>(/*includeInactive=*/true)->id, 1);
  // Asking for the base type matches both components on B; the Marker on A is skipped because A is
  // inactive.
  EXPECT_EQ(scene.FindComponentsOfType<Component>().size(), 2u);
  EXPECT_EQ(b->GetComponent<OtherMarker>(), b->GetComponents<OtherMarker>().at(0));
  EXPECT_EQ(a->GetComponent<OtherMarker>(), nullptr);
}

TEST_F(SceneTest, RefusesCyclesAndDestroyedParents) {
  SceneObject* a = scene.CreateObject("A");
  SceneObject* b = scene.CreateObject("B", a);
  // B is already a child of A, so this move would close a loop. It is refused and A stays at the
  // top level.
  a->SetParent(b);
  EXPECT_EQ(a->Parent(), nullptr);
  a->SetParent(a);
  EXPECT_EQ(a->Parent(), nullptr);
  SceneObject* gone = scene.CreateObject("Gone");
  engine.Destroy(gone);
  b->SetParent(gone);
  EXPECT_EQ(b->Parent(), a);
  // One error for each refused move: A under B, A under itself, and B under the destroyed object.
  EXPECT_EQ(log.Count(LogType::Error, "cannot move"), 3u);
  EXPECT_EQ(gone->AddComponent<Marker>(), nullptr);
}

TEST_F(SceneTest, SceneLoadKeepsSurvivorsAndTheirChildren) {
  std::vector<std::string> loaded;
  struct Listener : Component {
    // Borrowed from the test body, so the vector must still exist whenever a scene load notifies
    // this component.
    std::vector<std::string>* seen;
    explicit Listener(std::vector<std::string>* s) : seen(s) {}
    void OnSceneLoaded(const std::string& name) override { seen->push_back(name); }
  };
  SceneObject* keep = scene.CreateObject("Keep");
  keep->MarkSurviveSceneLoad();
  SceneObject* keptChild = scene.CreateObject("KeptChild", keep);
  keptChild->AddComponent<Listener>(&loaded);
  SceneObject* doomed = scene.CreateObject("Doomed");
  SceneObject* rescued = scene.CreateObject("Rescued", doomed);
  // Its parent is not marked, so the load has to detach this object and leave it at the top level.
  rescued->MarkSurviveSceneLoad();
  Ref<SceneObject> doomedRef = doomed;
  engine.RegisterScene("Next", [](Scene& s) { s.CreateObject("Fresh"); });

  // An unknown scene name must fail before anything is torn down, so the doomed object is still
  // alive afterwards.
  EXPECT_FALSE(engine.LoadScene("Nowhere"));
  EXPECT_TRUE(doomedRef);
  ASSERT_TRUE(engine.LoadScene("Next"));
  EXPECT_FALSE(doomedRef);
  EXPECT_EQ(rescued->Parent(), nullptr);
  EXPECT_EQ(scene.Find("Keep/KeptChild"), keptChild);
  EXPECT_NE(scene.Find("Fresh"), nullptr);
  EXPECT_EQ(scene.Name(), "Next");
  EXPECT_EQ(loaded, std::vector<std::string>{"Next"});
  engine.RunFrame();
  // Keep, KeptChild, Rescued and Fresh remain; Doomed is no longer counted once the frame has
  // ended.
  EXPECT_EQ(scene.ObjectCount(), 4u);
}

}  // namespace
}  // namespace quill::platform
