/*
 * Ties the engine's frame callbacks to the renderer: one view shows frames in a window and feeds
 * its input to the UI, the other saves frames as PNG files at set times. Both draw in the late
 * callback from the scene's current state. ScreenshotView keeps its timed shots sorted, with next_
 * marking the first one not yet taken, and holds the shots for the end apart until Finish.
 */
#include "platform/render/Views.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/render/DrawList.h"
#include "platform/render/Screenshot.h"

namespace quill::platform::render {

void WindowView::OnCreate() { input_ = std::make_unique<PointerInput>(GetEngine().GetScene()); }

void WindowView::OnFrame() {
  // The screen takes the window's size before the pointer events go out, as their positions are
  // flipped with the window's height.
  SetScreen(window_->Size());
  window_->HandleEvents(*input_, GetEngine());
}

void WindowView::OnLateFrame() {
  const ScreenSize screen = CurrentScreen();
  if (!renderer_.Draw(CollectDrawList(GetEngine().GetScene(), screen), screen, kBackground)) {
    LogError("the window cannot be drawn: " + renderer_.Error());
    return;
  }
  window_->Present(renderer_.Surface());
}

ScreenshotView::ScreenshotView(std::vector<Screenshot> shots, bool quitAfterLast)
    : quitAfterLast_(quitAfterLast) {
  for (Screenshot& shot : shots) (shot.at == kAtEnd ? atEnd_ : shots_).push_back(std::move(shot));
  // Stable, so shots with the same time are saved in the order given.
  std::stable_sort(shots_.begin(), shots_.end(),
                   [](const Screenshot& a, const Screenshot& b) { return a.at < b.at; });
}

std::vector<Screenshot> ScreenshotView::Pending() const {
  std::vector<Screenshot> pending(shots_.begin() + static_cast<std::ptrdiff_t>(next_), shots_.end());
  pending.insert(pending.end(), atEnd_.begin(), atEnd_.end());
  return pending;
}

void ScreenshotView::OnLateFrame() {
  const double now = GetEngine().GetTime().unscaledTime;
  // Shots that fell due since the last frame share one drawing: with times 1.0, 1.1 and 2.0 and
  // the clock at 1.2, next_ goes from 0 to 2 and two files show the same frame.
  const size_t from = next_;
  while (next_ < shots_.size() && shots_[next_].at <= now) ++next_;
  if (next_ > from) {
    Take({shots_.begin() + static_cast<std::ptrdiff_t>(from), shots_.begin() + static_cast<std::ptrdiff_t>(next_)});
  }
  // Shots for the end block this quit, since Finish has yet to take them.
  if (quitAfterLast_ && atEnd_.empty() && next_ == shots_.size()) GetEngine().RequestQuit();
}

void ScreenshotView::Finish() {
  if (atEnd_.empty()) return;
  Take(atEnd_);
  // Emptied so that a second Finish saves nothing again and Pending no longer lists them.
  atEnd_.clear();
}

void ScreenshotView::Take(const std::vector<Screenshot>& shots) {
  const double now = GetEngine().GetTime().unscaledTime;
  const ScreenSize screen = CurrentScreen();
  // Drawn once for the whole batch; if that fails, the same error is recorded for each shot in it.
  const bool drawn = renderer_.Draw(CollectDrawList(GetEngine().GetScene(), screen), screen, kBackground);
  for (const Screenshot& shot : shots) {
    std::optional<std::string> error;
    if (!drawn) {
      error = renderer_.Error();
    } else {
      error = SavePng(shot.file, renderer_.Width(), renderer_.Height(), renderer_.Pixels());
    }
    if (error) {
      failures_.push_back(shot.file.string() + ": " + *error);
      LogError("screenshot " + shot.file.string() + " not saved: " + *error);
    } else {
      saved_.push_back(shot.file);
      Log("screenshot at " + std::to_string(now) + " s saved to " + shot.file.string());
    }
  }
}

}  // namespace quill::platform::render
