#pragma once
// The start scene the launch runs in: "UIRoot", the screen the game's UI lives under, with the
// launch layer "UIRoot/LuanchLayer" below it, and the launch component.
//
// The UI is laid out for a reference screen of 1366 x 1024 units and scaled to the screen it runs
// on by s = (width / 1366)^0.5 * (height / 1024)^0.5: width and height weigh alike, so at 1280 x 720
// a unit is 0.81 pixels and the canvas is 1577 x 887 units. The scale follows the screen as it
// changes (a resized window). Main thread only.
#include "platform/Scene.h"
#include "platform/ui/Vector.h"

namespace quill {

inline constexpr platform::Vec2 kUiReferenceResolution{1366, 1024};
inline constexpr double kUiMatch = 0.5;

// "UIRoot" at the top level of `scene`, fitted to the screen as above.
platform::SceneObject* BuildUiRoot(platform::Scene& scene);

// UIRoot, the launch layer filling it, and the object "GameLaunch" carrying the launch component.
void BuildStartScene(platform::Scene& scene);

}  // namespace quill
