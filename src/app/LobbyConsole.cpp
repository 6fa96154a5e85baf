/*
 * Drives the lobby from the frame loop, one action at a time. Step checks that the lobby is on
 * screen, lets it settle, then gets the next action from a person or from a fixed tour and carries
 * it out as a drag, a button press or a quit request. quietFrames_ spaces the actions, and
 * tourStep_ remembers how far the tour has come.
 */
#include "app/LobbyConsole.h"

#include <iostream>
#include <string>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/TextView.h"
#include "platform/ui/UiGeometry.h"
#include "platform/ui/UiSurface.h"

namespace quill::app {

namespace {
// Frames the list and the buttons get to settle (rows refreshed, press animations done) before the
// next action.
constexpr int kSettleFrames = 20;
}  // namespace

LobbyConsole::LobbyConsole(bool interactive) : interactive_(interactive) {}

// Defined here because the header only forward-declares PointerInput, and unique_ptr needs the
// complete type to delete it.
LobbyConsole::~LobbyConsole() = default;

platform::PointerInput& LobbyConsole::Input(platform::Engine& engine) {
  // An input that is already current is preferred; an own one is made only when there is none, and
  // then kept.
  if (platform::PointerInput* current = platform::PointerInput::Current()) return *current;
  if (!ownInput_) ownInput_ = std::make_unique<platform::PointerInput>(engine.GetScene());
  return *ownInput_;
}

void LobbyConsole::Step(platform::Engine& engine, platform::TextView& view) {
  platform::SceneObject* lobby = engine.GetScene().Find("UIRoot/UILobby");
  if (lobby == nullptr || !lobby->ActiveInHierarchy() || engine.QuitRequested()) return;
  // The lobby is away in a sub-game (or on its way there): nothing to press until it is back.
  if (platform::SceneObject* away = lobby->FindChild("SubgamePanel"); away != nullptr && away->ActiveSelf()) {
    quietFrames_ = 0;
    return;
  }
  // The action comes on the 20th counted frame. Opening the sub-game panel starts the count
  // afresh, so the tour's QUIT waits until the lobby is back and has settled.
  if (++quietFrames_ < kSettleFrames) return;
  quietFrames_ = 0;
  int button = 0;
  switch (interactive_ ? AskPerson(button) : NextTourAction(button, view)) {
    case Action::Down:
      Scroll(engine, true);
      break;
    case Action::Up:
      Scroll(engine, false);
      break;
    case Action::Press:
      if (!view.Press(button)) std::cout << "lobby: there is no button " << button << "\n";
      break;
    case Action::Quit:
      engine.RequestQuit();
      break;
    case Action::None:
      break;
  }
}

LobbyConsole::Action LobbyConsole::NextTourAction(int& button, platform::TextView& view) {
  const char* steps[] = {"down", "down", "up", "PLAY", "QUIT"};
  // The bound has to equal the number of steps above; after the last one the tour does nothing
  // more.
  if (tourStep_ >= 5) return Action::None;
  const std::string step = steps[tourStep_++];
  std::cout << "lobby: " << (step == "down" || step == "up" ? "scrolling " + step : "pressing " + step)
            << "\n";
  if (step == "down") return Action::Down;
  if (step == "up") return Action::Up;
  button = view.FindButton(step);
  return Action::Press;
}

// Blocks the frame loop until a line is typed. End of input counts as quit, as otherwise the
// prompt would come back without end. An empty line, other text or a number too large for int
// gives None, and the question is asked again after the settling frames.
LobbyConsole::Action LobbyConsole::AskPerson(int& button) {
  std::cout << "lobby: d = scroll down, u = scroll up, a number = press that button, q = quit: "
            << std::flush;
  std::string line;
  if (!std::getline(std::cin, line) || line.starts_with("q")) return Action::Quit;
  if (line.starts_with("d")) return Action::Down;
  if (line.starts_with("u")) return Action::Up;
  try {
    button = std::stoi(line);
    return Action::Press;
  } catch (const std::exception&) {
    return Action::None;
  }
}

void LobbyConsole::Scroll(platform::Engine& engine, bool down) {
  platform::SceneObject* list = engine.GetScene().Find("UIRoot/UILobby/List");
  const auto* rect = list != nullptr ? list->GetComponent<platform::LayoutRect>() : nullptr;
  if (rect == nullptr) return;
  const platform::UiSurface* surface = platform::UiSurface::Of(*list);
  const platform::ViewCamera* camera = surface != nullptr ? surface->EventCamera() : nullptr;
  // Half the list's height, centred on it, in the list's own units: the same rows at any screen fit.
  const platform::Matrix4 world = rect->WorldMatrix();
  const platform::Vec2 centre = rect->GetRect().Centre();
  auto onScreen = [&](double dy) {
    return platform::UiWorldToScreen(camera, world.TransformPoint(platform::Vec3(centre + platform::Vec2{0, dy})));
  };
  // For a list 800 units tall this is 200: scrolling down drags from 200 below the centre to 200
  // above it, which is half the height.
  const double quarter = rect->Size().y / 4;
  Input(engine).Drag(onScreen(down ? -quarter : quarter), onScreen(down ? quarter : -quarter), 10);
}

}  // namespace quill::app
