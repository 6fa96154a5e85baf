#pragma once
// Which content versions started on this device, so that a version whose start keeps failing is
// rolled back instead of failing at every launch.
//
// The record ("launch_record.json" in the persistent root) is written durably (a flushed temporary
// file renamed into place, the folder flushed) before the game's main script runs, so it survives
// the process being killed at any point of the start:
//   Starting  before GameMain starts: the version is "starting";
//   Up        GameMain.Start returned without error, or, when the scripts held the report
//             (GameUtility.HoldLaunchReport), they called GameUtility.ReportGameLaunched: "up"
//             for the crash window (the build setting launch.crashWindowSeconds, 10 s of the
//             shell's clock by default; 0 settles at once);
//   Started   the window passed, or the application ended in order (a quit, the end of the run)
//             within it: the version is the last good one and the version kept aside for it is
//             dropped;
//   Failed    the main script raised: one more failure in a row, with the Lua error and traceback.
//   Quit      the player quit the application while the scripts held the report: "quit", which
//             counts neither way (a quit is no crash).
// A start that finds the last version still "starting" or "up" counts that as a failure with the
// reason "the process ended during start", followed by the fatal signal that ended it when one was
// noted ("launch_signal" in the persistent root, see platform::FatalSignalNote, armed from Starting
// until the start is settled or failed). When the version about to run has failed
// kFailuresBeforeRollback times in a row, CheckAtStart rolls it back to the version kept aside by
// the switch-over (or the packaged content) and marks it bad: the update check does not fetch a bad
// version again; a newer one is fetched as usual. A rollback never goes below the last version that
// started on this device: that version itself is never rolled back (it keeps running, its failures
// reported), and no other is rolled back to anything but that version's copy. Every failure and
// the rollback reach the console and the error report with their reason at once.
//
// Main thread only. The record is written on a writer thread of its own, one write after another
// (DurableRecords): each step that the record must name first (the game's main script, the moves
// of a rollback) waits until it is on disk, polled frame by frame. The scripts may crash within the
// very frame their Start returned in: "up" is noted in the fatal signal note at once (unflushed,
// which a crash or a kill keeps) while its record goes to disk, and after a failed start the
// scripts go on only once the record is on disk.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/BackgroundWriter.h"
#include "platform/Routine.h"

namespace quill {

struct LaunchRecord {
  std::string version;           // the content version of the last start
  std::string state;             // "starting", "started", "failed" or empty
  int32_t failures = 0;          // failed starts of `version` in a row
  std::string reason;            // why the last of them failed
  std::string good;              // the last content version that started
  std::vector<std::string> bad;  // rolled-back versions, newest last

  static constexpr const char* kFileName = "launch_record.json";
  // Beside it: the fatal signal that ended a start, noted by the process that crashed.
  static constexpr const char* kSignalFileName = "launch_signal";
  // The record in the persistent root; an empty one when there is none or it cannot be read
  // (logged).
  static LaunchRecord Read();
  // Queues the record to be written durably (DurableRecords): the ticket is done once it is on
  // disk; a failure is logged there. Null without a persistent root.
  std::shared_ptr<const BackgroundWriter::Ticket> Write() const;
};

class ContentLaunches {
 public:
  static constexpr int32_t kFailuresBeforeRollback = 2;
  static constexpr const char* kEndedDuringStart = "the process ended during start";
  // The crash window after the game is up, unless the build settings say otherwise.
  static constexpr int64_t kCrashWindowSeconds = 10;
  // How many bad versions the record keeps.
  static constexpr size_t kMaxBadVersions = 16;

  // At a start, before any Hall content is read: counts a start the last process did not finish,
  // and rolls `activeVersion` back when it has failed too often. `persistentManifest`: the
  // persistent folder holds a manifest (else the active version is the packaged one, which
  // nothing can replace); `packagedVersion`: the packaged content's version (read when MayRollBack).
  // `*rolledBack` (when given): it rolled back. The record is written, and the rollback's moves
  // made, on the record's writer thread while frames go on.
  static platform::Routine CheckAtStart(std::string activeVersion, bool persistentManifest,
                                        std::string packagedVersion, bool* rolledBack = nullptr);
  // Whether the record lets CheckAtStart roll back at this start.
  static bool MayRollBack();
  // Runs the game's main script (LuaManager::StartGame) on record as `version`, once the record
  // that it is starting is on disk. `recorded`: Starting was called for it already, with this ticket.
  static platform::Routine RunGame(std::string version,
                                   std::shared_ptr<const BackgroundWriter::Ticket> recorded = nullptr);

  // The record says `version` is starting (the ticket: once it is on disk).
  static std::shared_ptr<const BackgroundWriter::Ticket> Starting(const std::string& version);
  // The game is up: started once the crash window has passed.
  static void Up(const std::string& version);
  // The start is settled: on record, then the keep dropped and the start told (in a later frame once
  // the record is on disk, or, `atEnd`, at once after waiting for it).
  static void Started(const std::string& version, bool atEnd = false);
  // The run ends in order (not by a crash): a start still in its crash window is settled.
  static void RunEnded();
  // Returns once every record written so far is on disk (at the end of a run).
  static void Flush();
  static int64_t CrashWindowSeconds();
  static void Failed(const std::string& version, const std::string& reason);
  static void QuitBeforeUp(const std::string& version);

  static bool IsBad(const std::string& version);
  static bool HasStarted(const std::string& version);
};

}  // namespace quill
