// Singleton components under "Boot" and plain singletons.
#include <gtest/gtest.h>

#include "core/MonoSingleton.h"
#include "core/Singleton.h"

namespace quill {
namespace {

using platform::Engine;
using platform::SceneObject;

// Records what its Init saw, to show the order of the creation steps.
class AssetBundleManager : public MonoSingleton<AssetBundleManager> {
 public:
  // The counters belong to the class and not to an instance, so they still count after an instance
  // has been destroyed.
  inline static int inits = 0;
  inline static int disposes = 0;
  bool parentAtInit = false;
  bool survivedAtInit = false;
  bool wasInstanceAtInit = false;

 protected:
  void Init() override {
    ++inits;
    parentAtInit = Object().Parent() != nullptr;
    survivedAtInit = Object().SurvivesSceneLoad();
    // A second component also runs Init while the instance is another object, which is why the
    // pointer is compared with this.
    wasInstanceAtInit = mInstance.Get() == this;
  }
  void Dispose() override { ++disposes; }
};

class SoundManager : public MonoSingleton<SoundManager> {};

class SingletonTest : public ::testing::Test {
 protected:
  // The counters last for the whole process, so without this reset the counts of one test would
  // carry over into the next.
  void SetUp() override { AssetBundleManager::inits = AssetBundleManager::disposes = 0; }
  // Must be declared before scene, which refers into it.
  Engine engine;
  platform::Scene& scene = engine.GetScene();
};

TEST_F(SingletonTest, LazyInstancesShareOneBootObject) {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  SoundManager& sound = SoundManager::Instance();

  EXPECT_EQ(&AssetBundleManager::Instance(), &manager);
  EXPECT_EQ(AssetBundleManager::inits, 1);
  SceneObject* boot = scene.FindRoot("Boot");
  ASSERT_NE(boot, nullptr);
  EXPECT_TRUE(boot->SurvivesSceneLoad());
  EXPECT_EQ(manager.Object().Name(), "AssetBundleManager");
  EXPECT_EQ(manager.Object().Parent(), boot);
  EXPECT_EQ(sound.Object().Parent(), boot);
  // Both singletons have moved below "Boot", so it is the one root left.
  EXPECT_EQ(scene.Roots().size(), 1u);
  // The creation hook ran at the top level, before the move under "Boot".
  EXPECT_FALSE(manager.parentAtInit);
  EXPECT_TRUE(manager.survivedAtInit);
  EXPECT_TRUE(manager.wasInstanceAtInit);
}

TEST_F(SingletonTest, AComponentPlacedInTheSceneIsUsed) {
  SceneObject* placed = scene.CreateObject("Placed");
  auto* existing = placed->AddComponent<AssetBundleManager>();
  EXPECT_EQ(&AssetBundleManager::Instance(), existing);
  // The component was initialised when it was added; being found by Instance does not run Init
  // again.
  EXPECT_EQ(AssetBundleManager::inits, 1);
  // A placed component stays where it is, so no "Boot" object is made for it.
  EXPECT_EQ(scene.FindRoot("Boot"), nullptr);
  EXPECT_EQ(scene.ObjectCount(), 1u);
  EXPECT_TRUE(placed->SurvivesSceneLoad());
}

TEST_F(SingletonTest, ASecondComponentLeavesTheInstanceButStillInitsAndSurvives) {
  AssetBundleManager& first = AssetBundleManager::Instance();
  SceneObject* other = scene.CreateObject("Other");
  auto* second = other->AddComponent<AssetBundleManager>();
  EXPECT_EQ(&AssetBundleManager::Instance(), &first);
  // Init runs per component and not per instance, so code in it must allow for a second run.
  EXPECT_EQ(AssetBundleManager::inits, 2);
  EXPECT_TRUE(other->SurvivesSceneLoad());
  EXPECT_FALSE(second->wasInstanceAtInit);
}

TEST_F(SingletonTest, DestroySelfMakesWayForAFreshInstance) {
  AssetBundleManager& first = AssetBundleManager::Instance();
  // The reference reads as null right after DestroySelf, although the memory is released later.
  platform::Ref<SceneObject> firstObject = &first.Object();
  first.DestroySelf();
  EXPECT_EQ(AssetBundleManager::disposes, 1);
  EXPECT_FALSE(AssetBundleManager::HasInstance());
  EXPECT_TRUE(firstObject.IsNull());

  AssetBundleManager& second = AssetBundleManager::Instance();
  // Comparing addresses is meaningful here because the old object is not freed until the next
  // frame, so the new one cannot have taken its place in memory.
  EXPECT_NE(&second, &first);
  EXPECT_EQ(second.Object().Name(), "AssetBundleManager");
  EXPECT_EQ(second.Object().Parent(), scene.FindRoot("Boot"));
  EXPECT_EQ(AssetBundleManager::inits, 2);
  engine.RunFrame();  // the old object is freed; the new one stays
  EXPECT_EQ(&AssetBundleManager::Instance(), &second);
}

TEST_F(SingletonTest, InstancesSurviveASceneLoad) {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  // An ordinary object as a control: its disappearance proves that the load really cleared the
  // scene.
  scene.CreateObject("LaunchScreen");
  engine.RegisterScene("Game", [](platform::Scene&) {});
  ASSERT_TRUE(engine.LoadScene("Game"));
  // The checks come after a frame, so that the requested load has been carried out.
  engine.RunFrame();
  EXPECT_EQ(&AssetBundleManager::Instance(), &manager);
  EXPECT_EQ(scene.Find("LaunchScreen"), nullptr);
  EXPECT_EQ(scene.Find("Boot/AssetBundleManager"), &manager.Object());
}

class Counter : public Singleton<Counter> {
 public:
  inline static int inits = 0;
  inline static int disposes = 0;
  int value = 0;

 protected:
  void Init() override { ++inits; }
  void Dispose() override { ++disposes; }
};

TEST(PlainSingletonTest, ReleaseForgetsWithoutDisposing) {
  // An instance left by earlier code is dropped before the counters are zeroed, so the next access
  // is sure to create one and count it.
  Counter::Release();
  Counter::inits = Counter::disposes = 0;
  Counter::instance().value = 5;
  EXPECT_EQ(Counter::instance().value, 5);
  EXPECT_EQ(Counter::inits, 1);
  Counter::Release();
  // The value 5 is gone, so this is a new object, and the dispose count further down shows that
  // the old one was let go without Dispose.
  EXPECT_EQ(Counter::instance().value, 0);
  EXPECT_EQ(Counter::inits, 2);
  EXPECT_EQ(Counter::disposes, 0);
  Counter::Release();
  Counter::Release();  // releasing nothing is harmless
  EXPECT_EQ(Counter::disposes, 0);
}

}  // namespace
}  // namespace quill
