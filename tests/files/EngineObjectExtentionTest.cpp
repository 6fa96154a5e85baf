// IsNull: the scripts' test for a destroyed engine object.
#include <gtest/gtest.h>

#include "foundation/EngineObjectExtention.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace quill {
namespace {

struct Marker : platform::Component {};

TEST(EngineObjectExtentionTest, NullAndDestroyedObjectsTestNull) {
  platform::Engine engine;
  platform::SceneObject* object = engine.GetScene().CreateObject("o");
  Marker* marker = object->AddComponent<Marker>();
  const platform::Ref<platform::SceneObject> objectRef = object;
  const platform::Ref<Marker> markerRef = marker;

  EXPECT_TRUE(EngineObjectExtention::IsNull(nullptr));
  EXPECT_TRUE(EngineObjectExtention::IsNull(platform::Ref<Marker>()));
  EXPECT_FALSE(EngineObjectExtention::IsNull(objectRef));
  EXPECT_FALSE(EngineObjectExtention::IsNull(markerRef));

  engine.Destroy(object);
  // Null at once, before the memory goes at the end of the frame, and after it.
  EXPECT_TRUE(EngineObjectExtention::IsNull(objectRef));
  EXPECT_TRUE(EngineObjectExtention::IsNull(markerRef));
  engine.RunFrame();
  EXPECT_TRUE(EngineObjectExtention::IsNull(objectRef));
  EXPECT_TRUE(EngineObjectExtention::IsNull(markerRef));
}

}  // namespace
}  // namespace quill
