#pragma once
// Base of every process-wide service that is a component.
//
// `class X : public MonoSingleton<X>`. X::Instance() returns the one instance, creating it on first
// use on a new scene object named "X" that is then put under the top-level object "Boot". An X
// placed in the scene before the first access is found and used instead. The instance survives
// scene loads and lives until DestroySelf (or until other code destroys its object).
//
// Derived classes set themselves up in Init and release in Dispose; they must not override
// OnCreate. Main thread only, like the scene.
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Ref.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/TypeName.h"

namespace quill {

inline constexpr const char* kBootObjectName = "Boot";

template <class T>
class MonoSingleton : public platform::Component {
 public:
  static T& Instance() {
    // 1. A live instance is returned as it is.
    if (mInstance) return *mInstance;
    platform::Scene& scene = platform::Engine::Current().GetScene();
    // 2. An active T already in the scene becomes the instance; its creation hook has run.
    if (T* existing = scene.FindComponentOfType<T>()) {
      mInstance = existing;
      return *existing;
    }
    // 3. Otherwise a new object named after the class carries a new T; attaching it runs the
    //    creation hook (and so Init) while the object is still at the top level.
    platform::SceneObject* object = scene.CreateObject(platform::TypeName<T>());
    mInstance = object->AddComponent<T>();
    platform::SceneObject* boot = scene.FindRoot(kBootObjectName, /*includeInactive=*/true);
    if (boot == nullptr) {
      boot = scene.CreateObject(kBootObjectName);
      boot->MarkSurviveSceneLoad();
    }
    object->SetParent(boot);
    return *mInstance;
  }

  // True while a live instance exists; never creates one.
  static bool HasInstance() { return static_cast<bool>(mInstance); }

  // Does nothing: `X::Instance().Startup()` creates X at a chosen moment.
  void Startup() {}

  // Disposes, forgets the instance, and destroys the object carrying this component. The next
  // Instance() creates a fresh one.
  void DestroySelf() {
    Dispose();
    mInstance = nullptr;
    GetEngine().Destroy(&Object());
  }

  // The creation hook, for every T that comes into being.
  void OnCreate() final {
    if (!mInstance) mInstance = static_cast<T*>(this);
    Object().MarkSurviveSceneLoad();
    Init();
  }

  // The release hook of a derived class; DestroySelf calls it.
  virtual void Dispose() {}

 protected:
  MonoSingleton() = default;
  virtual void Init() {}

  inline static platform::Ref<T> mInstance;
};

}  // namespace quill
