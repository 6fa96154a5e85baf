// The game's launch report: what the scripts say about their start, held for the launch.
#include <utility>

#include "foundation/GameUtility.h"

namespace quill {

namespace {

struct LaunchReport {
  bool held = false;
  bool reported = false;
  std::function<void()> observer;
};

LaunchReport& Current() {
  static LaunchReport report;
  return report;
}

}  // namespace

void GameUtility::HoldLaunchReport() { Current().held = true; }

void GameUtility::ReportGameLaunched() {
  LaunchReport& report = Current();
  if (report.reported) return;
  report.reported = true;
  // The slot is cleared before the call, which may start another report.
  if (auto observer = std::exchange(report.observer, nullptr)) observer();
}

void GameUtility::ResetLaunchReport() { Current() = LaunchReport{}; }

void GameUtility::OnGameLaunchReported(std::function<void()> observer) {
  Current().observer = std::move(observer);
}

bool GameUtility::LaunchReportHeld() { return Current().held; }

bool GameUtility::GameLaunchReported() { return Current().reported; }

}  // namespace quill
