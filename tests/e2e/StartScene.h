#pragma once
// The application's start as the tests run it: an engine on the virtual clock over root/package
// and root/persistent, and the start scene ("UIRoot/LuanchLayer" and the launch component).
#include <filesystem>
#include <memory>

#include "platform/Engine.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/UiSurface.h"
#include "startup/GameLaunch.h"

namespace quill::testing {

struct Started {
  std::unique_ptr<platform::Engine> engine;
  GameLaunch* launch = nullptr;
};

inline Started StartApplication(const std::filesystem::path& root) {
  platform::Paths paths;
  paths.packagedRoot = root / "package";
  paths.persistentRoot = root / "persistent";
  Started started{std::make_unique<platform::Engine>(nullptr, paths)};
  platform::Scene& scene = started.engine->GetScene();
  platform::SceneObject* uiRoot = scene.CreateObject("UIRoot");
  uiRoot->AddComponent<platform::LayoutRect>()->SetSizeDelta({1366, 1024});
  uiRoot->AddComponent<platform::UiSurface>();
  scene.CreateObject("LuanchLayer", uiRoot)->AddComponent<platform::LayoutRect>();
  started.launch = scene.CreateObject("GameLaunch")->AddComponent<GameLaunch>();
  return started;
}

}  // namespace quill::testing
