/*
 * Turns the text options for a window or screenshots into a view component on one scene object,
 * and reports on the screenshots once the run is over. CheckViews has to accept the options first,
 * because AttachViews dereferences the parsed size and times without testing them.
 * FinishScreenshots finds the object again by its name, so the engine is all the two calls share.
 */
#include "app/ScreenViews.h"

#include <charconv>
#include <cmath>
#include <ostream>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/render/Views.h"

namespace quill::app {

namespace {

constexpr const char* kViewObject = "ScreenView";

// Returns 0 unless the whole text is one integer, and ParseScreenSize then rejects 0 as too small.
// "720p" stops at the p and gives 0, as does an empty side.
int SideFrom(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// Seconds from 0, or "end"; nullopt for anything else.
std::optional<double> TimeFrom(const std::string& text) {
  if (text == "end") return platform::render::kAtEnd;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also accepts "inf" and "nan", hence the finite check; "1.5s" fails because the s is
  // left over.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<platform::ScreenSize> ParseScreenSize(const std::string& text) {
  // Only the first x splits the text: "1280x720x2" leaves "720x2" as the height, which SideFrom
  // turns into 0.
  const size_t x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  const int width = SideFrom(std::string_view(text).substr(0, x));
  const int height = SideFrom(std::string_view(text).substr(x + 1));
  if (width < 1 || height < 1 || width > 8192 || height > 8192) return std::nullopt;
  return platform::ScreenSize{width, height};
}

std::optional<std::string> CheckViews(const ViewOptions& options) {
  if (!ParseScreenSize(options.size)) {
    return "--size must be WIDTHxHEIGHT, each 1..8192 (got '" + options.size + "')";
  }
  if (options.screenshotFiles.size() != options.screenshotTimes.size()) {
    return "every --screenshot FILE needs its --at SECONDS (" +
           std::to_string(options.screenshotFiles.size()) + " files, " +
           std::to_string(options.screenshotTimes.size()) + " times)";
  }
  for (const std::string& time : options.screenshotTimes) {
    if (!TimeFrom(time)) return "--at takes seconds from 0 or 'end' (got '" + time + "')";
  }
  if (options.window && !options.screenshotFiles.empty()) {
    return "--window and --screenshot do not go together (screenshots are drawn off-screen)";
  }
  return std::nullopt;
}

std::optional<std::string> AttachViews(platform::Engine& engine, const ViewOptions& options) {
  if (!options.Any()) return std::nullopt;
  const platform::ScreenSize size = *ParseScreenSize(options.size);
  platform::SetScreen(size);
  platform::SceneObject* holder = engine.GetScene().CreateObject(kViewObject);
  holder->MarkSurviveSceneLoad();
  if (options.window) {
    auto opened = platform::render::GameWindow::Open("Quill", size);
    if (auto* error = std::get_if<std::string>(&opened)) {
      // The holder already exists when the window fails to open, so it is removed again before the
      // reason is returned.
      engine.Destroy(holder);
      return *error;
    }
    holder->AddComponent<platform::render::WindowView>(
        std::move(std::get<std::unique_ptr<platform::render::GameWindow>>(opened)));
    return std::nullopt;
  }
  std::vector<platform::render::Screenshot> shots;
  for (size_t i = 0; i < options.screenshotFiles.size(); ++i) {
    shots.push_back({*TimeFrom(options.screenshotTimes[i]), options.screenshotFiles[i]});
  }
  holder->AddComponent<platform::render::ScreenshotView>(std::move(shots), true);
  return std::nullopt;
}

bool FinishScreenshots(platform::Engine& engine, std::ostream& out, std::ostream& errors) {
  platform::SceneObject* holder = engine.GetScene().FindRoot(kViewObject);
  auto* view = holder != nullptr ? holder->GetComponent<platform::render::ScreenshotView>() : nullptr;
  // No screenshot view means a window or terminal run, where no shot can be missing.
  if (view == nullptr) return true;
  // Finish has to come before the lists are read, since it takes the shots at "end"; what is still
  // pending afterwards was set for a time the run never reached.
  view->Finish();
  for (const auto& file : view->Saved()) out << "screenshot: " << file.string() << "\n";
  for (const auto& failure : view->Failures()) errors << "quill run: screenshot " << failure << "\n";
  const double ended = engine.GetTime().unscaledTime;
  for (const auto& shot : view->Pending()) {
    errors << "quill run: the run ended at " << ended << " s, before the screenshot "
           << shot.file.string() << " at " << shot.at << " s\n";
  }
  return view->Failures().empty() && view->Pending().empty();
}

}  // namespace quill::app
