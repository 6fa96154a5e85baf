/*
 * Builds the objects the launch runs on: a UI root scaled to the screen, a layer below it, and the
 * launch component. The root comes first because the layer needs it as parent; GameLaunch is added
 * last, when the UI tree already exists.
 */
#include "startup/StartScene.h"

#include "platform/SceneObject.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/UiSurface.h"
#include "startup/GameLaunch.h"

namespace quill {

platform::SceneObject* BuildUiRoot(platform::Scene& scene) {
  platform::SceneObject* uiRoot = scene.CreateObject("UIRoot");
  uiRoot->AddComponent<platform::LayoutRect>()->SetSizeDelta(kUiReferenceResolution);
  uiRoot->AddComponent<platform::UiSurface>();
  auto* fit = uiRoot->AddComponent<platform::ScreenFit>();
  fit->SetReferenceResolution(kUiReferenceResolution);
  fit->SetMatch(kUiMatch);
  return uiRoot;
}

void BuildStartScene(platform::Scene& scene) {
  platform::SceneObject* uiRoot = BuildUiRoot(scene);
  platform::SceneObject* layer = scene.CreateObject("LuanchLayer", uiRoot);
  auto* rect = layer->AddComponent<platform::LayoutRect>();
  // Anchors in opposite corners stretch the layer with UIRoot, whatever size the canvas takes.
  rect->SetAnchorMin({0, 0});
  rect->SetAnchorMax({1, 1});
  scene.CreateObject("GameLaunch")->AddComponent<GameLaunch>();
}

}  // namespace quill
