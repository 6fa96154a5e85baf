#pragma once
// Which sub-game versions started on this device, so that a version whose entry keeps failing is
// rolled back instead of failing at every entry: the sub-games' counterpart of the lobby's launch
// record, with the same rules and the same keep (PreviousContent beside the module folder).
//
// The record ("subgame_launches.json" in the persistent root, one entry per module) is written
// durably before the module's entry callback runs:
//   Starting  before the entry callback: the version is "starting";
//   Started   the callback returned without error: the version is the module's last good one, and
//             the version kept aside for it is dropped;
//   Failed    the callback raised: one more failure in a row, with the reason.
// An entry that finds the last one still "starting" counts it as a failure ("the process ended
// during start"). When the installed version has failed kFailuresBeforeRollback times in a row,
// CheckBeforeEntry rolls it back to the version the switch-over kept aside and marks it bad: the
// download does not fetch a bad version again, and the status does not offer it. A rollback never
// goes below the module's last good version, and that version itself is never rolled back. Every
// failure and the rollback reach the console and the error report with their reason.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace quill {

struct SubgameLaunch {
  std::string version;           // the version of the last entry
  std::string state;             // "starting", "started", "failed" or empty
  int32_t failures = 0;          // failed entries of `version` in a row
  std::string reason;            // why the last of them failed
  std::string good;              // the last version that started
  std::vector<std::string> bad;  // rolled-back versions, newest last
};

class SubgameLaunches {
 public:
  static constexpr const char* kFileName = "subgame_launches.json";
  static constexpr int32_t kFailuresBeforeRollback = 2;
  static constexpr const char* kEndedDuringStart = "the process ended during start";
  static constexpr size_t kMaxBadVersions = 16;

  // Finishes a rollback the last process began; call it before anything reads the module folder.
  static void FinishRollback(const std::string& module);
  // Before the module is entered on `installedVersion`: counts an entry the last process did not
  // finish, and rolls the version back when it has failed too often. True when it rolled back.
  static bool CheckBeforeEntry(const std::string& module, const std::string& installedVersion);
  static void Starting(const std::string& module, const std::string& version);
  static void Started(const std::string& module, const std::string& version);
  static void Failed(const std::string& module, const std::string& version, const std::string& reason);

  static bool IsBad(const std::string& module, const std::string& version);
  static bool HasStarted(const std::string& module, const std::string& version);

  // The module's entry; an empty one when there is none or the record cannot be read (logged).
  static SubgameLaunch Read(const std::string& module);
  // False (logged) when it cannot be written.
  static bool Write(const std::string& module, const SubgameLaunch& launch);
};

}  // namespace quill
