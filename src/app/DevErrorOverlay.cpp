/*
 * Draws the latest script error as a band over the game, using ordinary scene objects. The band is
 * built on the first Show, then hidden and shown again instead of being rebuilt. Its only state is
 * the reference to the root object, which Show, Clear and Showing all test before use.
 */
#include "app/DevErrorOverlay.h"

#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/TextWidget.h"
#include "platform/ui/UiSurface.h"

namespace quill::app {

namespace {

constexpr int kSortOrder = 32000;  // over every screen of the game
constexpr double kBandHeight = 120;
constexpr size_t kLongestLine = 160;

platform::SceneObject* MakeBand(platform::Scene& scene) {
  platform::SceneObject* root = scene.CreateObject("DevErrorOverlay");
  root->MarkSurviveSceneLoad();
  root->AddComponent<platform::LayoutRect>()->SetSizeDelta({1366, 1024});
  root->AddComponent<platform::UiSurface>()->SetSortOrder(kSortOrder);
  auto* fit = root->AddComponent<platform::ScreenFit>();
  fit->SetReferenceResolution({1366, 1024});
  fit->SetMatch(0.5);
  platform::SceneObject* band = scene.CreateObject("Band", root);
  auto* rect = band->AddComponent<platform::LayoutRect>();
  // Both anchors lie on the top edge, at its left and right ends, so a width delta of 0 means the
  // full width and only the height is a fixed size.
  rect->SetAnchors({0, 1}, {1, 1});
  rect->SetPivot({0.5, 1});
  rect->SetSizeDelta({0, kBandHeight});
  auto* picture = band->AddComponent<platform::PictureWidget>();
  picture->SetColour({0.70, 0.10, 0.12, 0.92});
  picture->SetBlocksPointer(false);  // the game underneath stays playable
  platform::SceneObject* text = scene.CreateObject("Text", band);
  auto* textRect = text->AddComponent<platform::LayoutRect>();
  textRect->SetAnchors({0, 0}, {1, 1});
  textRect->SetSizeDelta({-40, 0});
  text->AddComponent<platform::TextWidget>()->SetFontSize(24);
  return root;
}

}  // namespace

void DevErrorOverlay::Show(platform::Scene& scene, const std::string& error) {
  // Also true when the earlier band has been destroyed, in which case a new one is made.
  if (root_.IsNull()) root_ = MakeBand(scene);
  std::string line = error.substr(0, error.find('\n'));
  // A 200-byte line keeps its first 157 bytes plus three dots, 160 in all; the "script error: "
  // prefix comes on top of that.
  if (line.size() > kLongestLine) line = line.substr(0, kLongestLine - 3) + "...";
  root_->SetActive(true);
  // The path has to match the object names given in MakeBand.
  if (platform::SceneObject* text = root_->FindChild("Band/Text")) {
    text->GetComponent<platform::TextWidget>()->SetText("script error: " + line);
  }
}

void DevErrorOverlay::Clear() {
  if (!root_.IsNull()) root_->SetActive(false);
}

bool DevErrorOverlay::Showing() const { return !root_.IsNull() && root_->ActiveSelf(); }

}  // namespace quill::app
