#include "foundation/BackgroundWriterRecords.h"

#include <exception>
#include <map>
#include <mutex>

#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/Log.h"

namespace quill {

namespace {

struct Lane {
  BackgroundWriter writer{1};  // one worker: the writes land in their order
  std::mutex mutex;
  // The last text queued for each file whose write is not done yet.
  std::map<std::string, std::pair<std::string, std::shared_ptr<const BackgroundWriter::Ticket>>> pending;
  // What is queued at the end of the process is still written.
  ~Lane() { writer.Drain(); }
};

Lane& TheLane() {
  static Lane lane;
  return lane;
}

}  // namespace

std::shared_ptr<const BackgroundWriter::Ticket> DurableRecords::Write(std::string path, std::string text,
                                                                      std::string consequence) {
  Lane& lane = TheLane();
  auto ticket = lane.writer.SubmitWork([path, text, consequence] {
    GameUtility::WriteResult result;
    try {
      GameUtility::CheckFileAndCreateDirWhenNeeded(path);
      result = GameUtility::ReplaceFileContents(path, text);
    } catch (const std::exception& e) {
      result = {false, e.what()};
    }
    if (!result) {
      const std::string problem =
          "cannot write " + path + ": " + result.error + (consequence.empty() ? "" : "; " + consequence);
      platform::LogWarning(problem);
      Logger::LogErrorToMainThread(problem);
    }
    return result.error;
  }, /*handOffErrors=*/true);
  std::lock_guard lock(lane.mutex);
  lane.pending[path] = {std::move(text), ticket};
  return ticket;
}

std::optional<std::string> DurableRecords::Read(const std::string& path) {
  Lane& lane = TheLane();
  {
    std::lock_guard lock(lane.mutex);
    if (auto it = lane.pending.find(path); it != lane.pending.end()) {
      if (!it->second.second->IsDone()) return it->second.first;
      lane.pending.erase(it);
    }
  }
  return GameUtility::SafeReadAllText(path);
}

std::shared_ptr<const BackgroundWriter::Ticket> DurableRecords::Then(std::function<std::string()> step,
                                                                     bool handOffErrors) {
  return TheLane().writer.SubmitWork(std::move(step), handOffErrors);
}

void DurableRecords::Drain() { TheLane().writer.Drain(); }

}  // namespace quill
