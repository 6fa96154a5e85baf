#pragma once
// One module's download from the update service, the same for the lobby's resource update and for
// every sub-game:
//   - the host manifest "<M>/<V>/<M>_AB" is used only when ContentTrust accepts it (its signature,
//     its module and version, never older than what the device runs);
//   - what an interrupted download already staged, and the host manifest still lists with the same
//     size and SHA-256, is kept (Resume), so only the rest is fetched again;
//   - file passes: files are taken from the end of the list and handed over ahead to the bundle
//     manager, whose lane runs at most five at once; each body goes from the network worker
//     straight to the writer threads, which check its size and SHA-256 against the host manifest
//     and store it in the staging folder, and it keeps its place in the lane until it is stored:
//     so the bodies in flight and on their way to disk are five at most, whatever their sizes, and
//     the next file starts the moment one is stored, between frames (the frames only count what
//     is done and show it); after a failed file no new one starts, the pass ends when nothing is in
//     flight or on its way to disk, and the next pass runs at the next update root, or after the
//     network prompt when every root has failed (or the fault is on the device);
//   - a changed bundle whose host entry lists a patch from the copy the device holds (same size and
//     SHA-256 as the local manifest lists it) is fetched as that patch and rebuilt on a writer
//     thread (BundlePatching.h); when the patch cannot be fetched, does not apply or rebuilds
//     something else, the full bundle is fetched in the same pass, with no prompt;
//   - one marked switch-over (Commit) moves the bundles, then the manifest, then the stamp into the
//     module folder; until then the module folder is as it was.
// Every failure goes to UpdateFailures at once with its real reason.
//
// The owner keeps the fields its callers read (the list, the requests in flight, the counters and
// flags), binds them here with Bind, and calls Step once per frame while `*isDownloading` is set.
// The owner and the bound fields must outlive every routine started here. Main thread only.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "assetbundles/BundlePatching.h"
#include "assetbundles/ContentTrust.h"
#include "assetbundles/Manifest.h"
#include "assetbundles/ResourceWebRequester.h"
#include "assetbundles/UpdateFailures.h"
#include "assetbundles/UpdateStaging.h"
#include "foundation/BackgroundWriter.h"
#include "platform/Routine.h"

namespace quill {

class ModuleDownload {
 public:
  struct Fields {
    std::vector<std::string>* needDownloadList = nullptr;
    std::vector<ResourceWebRequester*>* downloadingRequest = nullptr;
    bool* isDownloading = nullptr;
    bool* hasError = nullptr;
    int32_t* totalDownloadCount = nullptr;
    int32_t* finishedDownloadCount = nullptr;
  };

  // How a failed step waits for the player's answer to the network dialog; `reason` is shown in
  // plain words (empty for a network fault). The start-up installs the dialog; until then a failed
  // step waits for the reconnect back-off (ReconnectBackoff) instead.
  using Prompt = std::function<platform::Routine(std::string reason)>;
  static void SetNetworkPrompt(Prompt prompt);
  static platform::Routine AskToReconnect(std::string reason);
  // After a failure at the update service: the next update root when one has not failed yet (at
  // once), else the prompt.
  static platform::Routine NextRootOrAsk(std::string reason);

  // `module` as the update service names it ("Hall"); its files go to "<module>_AB".
  ModuleDownload(std::string module, const int32_t* maxInFlight);
  ModuleDownload(const ModuleDownload&) = delete;
  ModuleDownload& operator=(const ModuleDownload&) = delete;
  ~ModuleDownload();

  void Bind(Fields fields) { fields_ = fields; }
  // "<module>/<version>/": every remote file of the download lies below it. Set before a fetch.
  void SetPrefix(std::string prefix) { prefix_ = std::move(prefix); }
  const std::string& Prefix() const { return prefix_; }
  const UpdateStaging& Staging() const { return staging_; }
  // The next Commit keeps `runningVersion` aside for a rollback (UpdateStaging::KeepRunningAside).
  void KeepRunningAside(std::string runningVersion) { staging_.KeepRunningAside(std::move(runningVersion)); }
  BackgroundWriter& Writer();
  // The writer threads that check and store what is fetched from now on (a fresh one of twice the
  // download slots until this is called).
  void UseWriter(std::shared_ptr<BackgroundWriter> writer) { writer_ = std::move(writer); }
  // The installed manifest that patches start from; without it, the one the bundle manager set up.
  void UseLocal(std::shared_ptr<const Manifest> local) { installed_ = std::move(local); }

  // Fetches `path` (relative to the resource root) into `host` until it is trusted: after a failure
  // at the next update root at once, with the network prompt once every root has failed. With
  // `giveUpAfterFailure` a failure at every root ends it instead, and `host` stays without a
  // manifest. A trusted manifest built for another application version ends
  // it at once, without the prompt and without a manifest (HostManifestRefused).
  platform::Routine FetchHostManifest(std::string path, ContentTrust::HostManifestWanted wanted,
                                      Manifest* host, bool giveUpAfterFailure);
  // Failed tries of FetchHostManifest so far (each one followed by the network prompt).
  int HostManifestFailures() const { return hostManifestFailures_; }
  // The last FetchHostManifest ended on a manifest built for another application version.
  bool HostManifestRefused() const { return hostManifestRefused_; }
  // What the last FetchHostManifest found to fetch: the local manifest's CompareTo with the host
  // manifest (the one UseLocal gave, else the bundle manager's), worked out with the decode off the
  // main thread; empty without a host manifest.
  const std::vector<std::string>& HostChanges() const { return hostChanges_; }
  // Finishes (or calls off) a switch-over that an earlier run left marked.
  platform::Routine Recover();
  // Keeps what an interrupted download staged and `host` still lists as it is, and takes those
  // names off the list; `*staged` is how many. `host` must outlive the routine.
  platform::Routine Resume(const Manifest* host, int* staged);
  // File passes over the list until it is empty: each pass waits until Step finds nothing left in
  // flight; a pass with failures is followed by the network prompt and another pass.
  platform::Routine RunPasses(std::shared_ptr<const Manifest> host);
  // The per-frame work of a pass: finished files to the writer, stored ones counted, new ones
  // started, the pass ended when nothing is in flight.
  void Step();
  // The part of the files done: finished / total plus each file in flight by its own progress,
  // over the bound counters (a file on its way to disk counts as finished). A failed file takes
  // its share back. 1 when the total is 0.
  float Progress() const;
  // The bytes fetching `bundleName` takes: its patch's size when one fits the local copy, else the
  // size `host` lists; nothing when `host` does not list it.
  std::optional<uint64_t> FetchSize(const Manifest* host, const std::string& bundleName) const;
  // Bytes of the files on their way to disk (checked and written on the writer threads).
  size_t StoringBytes() const { return storingBytes_; }
  // The size of the patch that fetches `bundleName`, nothing when it comes whole.
  std::optional<uint64_t> PatchSize(const Manifest* host, const std::string& bundleName) const;
  // The switch-over into the module folder, again after the network prompt while a move fails.
  platform::Routine Commit(std::span<const uint8_t> manifestBytes, std::string resVersion);

  // "<module>/<version>/ui/login.bundle" -> "ui/login.bundle".
  static std::string BundleNameOf(const std::string& requestName);

 private:
  // Where the network worker leaves the writer's ticket of a body it handed over.
  struct Arrival {
    std::mutex mutex;
    std::shared_ptr<const BackgroundWriter::Ticket> ticket;  // guarded by mutex
  };
  // A file handed over to the bundle manager.
  struct Handed {
    std::shared_ptr<Arrival> stored;
    uint64_t size = 0;  // as the host manifest lists it (the rebuilt bundle's for a patch)
  };
  // A downloaded file on its way to disk: checked against the host manifest and written on a writer
  // thread, so neither the digest nor the flush holds up a frame.
  struct Storing {
    std::string bundleName;
    std::string requestName;
    std::string url;
    size_t size = 0;      // bytes held in memory until the writer is done
    std::optional<PatchChoice> patch;
    std::shared_ptr<const BackgroundWriter::Ticket> ticket;
  };
  // When a pass started, and when the writer was last done with one of its files.
  struct PassClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::atomic<std::chrono::steady_clock::rep> lastStored{0};
  };
  const std::shared_ptr<BackgroundWriter>& SharedWriter();
  // "download pass: <n> files of <module> stored in <s> s, ..." on the console.
  void LogPass(int32_t stored) const;
  void CollectDownloads();
  // A file that did not arrive (its patch is given up for the full file).
  void Failed(const ResourceWebRequester& request, const std::optional<PatchChoice>& patch,
              const std::string& error, bool serviceFault);
  // What the request does with its body when it arrives: `job` with the body, on the writer.
  platform::BodySink StoreOnArrival(BackgroundWriter::Job job, std::shared_ptr<Arrival> arrival);
  void CollectStored();
  void StartDownloads();
  void WithdrawWaiting();
  void DownloadFailed(const std::string& bundleName, const UpdateFailure& failure, bool serviceFault);
  std::optional<PatchChoice> ChooseFor(const Manifest* host, const std::string& bundleName) const;
  void PatchFailed(const PatchChoice& choice, const std::string& problem);

  std::string module_;
  const int32_t* maxInFlight_;
  Fields fields_;
  std::string prefix_;
  UpdateStaging staging_;
  std::shared_ptr<const Manifest> host_;
  std::vector<Storing> storing_;
  size_t storingBytes_ = 0;
  int hostManifestFailures_ = 0;
  bool hostManifestRefused_ = false;
  std::string passReason_;  // the plain reason of a pass's failure other than the network
  bool passServiceFault_ = false;  // a file of the pass failed at the update service, not here
  std::shared_ptr<BackgroundWriter> writer_;
  // One thread of its own for large host manifests, made on first use: decoding one must not
  // wait behind the writer's flushes, nor hold them up.
  std::unique_ptr<BackgroundWriter> decoder_;
  std::shared_ptr<PassClock> passClock_;
  // Patches: the requests for them by request name, and the bundles given up for the full file.
  std::map<std::string, PatchChoice> patching_;
  std::set<std::string> fullOnly_;
  std::shared_ptr<const Manifest> local_;
  std::shared_ptr<const Manifest> installed_;
  std::vector<std::string> hostChanges_;
  // The files handed over and not seen to end yet.
  std::map<const ResourceWebRequester*, Handed> handed_;
};

}  // namespace quill
