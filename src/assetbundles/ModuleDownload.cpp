#include "assetbundles/ModuleDownload.h"

#include "assetbundles/ManifestArrival.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/ReconnectBackoff.h"
#include "assetbundles/ServiceLimits.h"
#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Timeline.h"

namespace quill {

using platform::Routine;

namespace {

ModuleDownload::Prompt& InstalledPrompt() {
  static ModuleDownload::Prompt prompt;
  return prompt;
}

// True when the writer refused a file because it is not what the host manifest lists (the
// service's fault), not because it could not be stored.
bool IsCheckFailure(const std::string& error) {
  for (const char* check : {"size ", "SHA-256", "the bundle is not in"}) {
    if (error.starts_with(check)) return true;
  }
  return false;
}

// Why a file the writer refused or could not store did not arrive, in plain words.
std::string StoreFailureReason(const std::string& bundleName, const std::string& error) {
  if (IsCheckFailure(error)) {
    return bundleName + " from the update service does not match its host manifest (" + error + ")";
  }
  if (error.find(std::strerror(ENOSPC)) != std::string::npos) {
    return "no space left on the device while storing " + bundleName;
  }
  return "cannot store " + bundleName + " in the persistent folder (" + error + ")";
}

// A file that came larger than its host manifest lists, or that the service answered with an HTTP
// error, in plain words; empty for a network fault.
std::string BundleOversizeReason(const std::string& bundleName, const std::string& error) {
  if (!platform::IsResponseTooLarge(error)) return HttpAnswerReason(bundleName, error);
  const size_t digits = error.find_first_of("0123456789");  // "more than <n> bytes"
  const std::string size = digits == std::string::npos ? error : error.substr(digits);
  return bundleName + " from the update service is larger than its host manifest says (" + size + ")";
}

std::string Describe(const char* what, const std::string& name, const std::string& url,
                     const std::string& error) {
  return std::string(what) + name + "\n from url : " + url + "\n err : " + error;
}

// The same for a request that may have been refused before it started (null): then `path` is what
// was asked for, relative to the resource root.
std::string Describe(const char* what, ResourceWebRequester* r, const std::string& path,
                     const std::string& problem) {
  if (r != nullptr) return Describe(what, r->assetbundleName(), r->url(), problem);
  return Describe(what, path, URLSetting::SERVER_RESOURCE_URL.value_or("") + path, problem);
}

}  // namespace

void ModuleDownload::SetNetworkPrompt(Prompt prompt) { InstalledPrompt() = std::move(prompt); }

Routine ModuleDownload::AskToReconnect(std::string reason) {
  if (const Prompt& prompt = InstalledPrompt()) {
    co_await prompt(std::move(reason));
    co_return;
  }
  // Nobody to ask: an automatic reconnect after the back-off.
  const platform::Time& time = platform::Engine::Current().GetTime();
  const double until = time.unscaledTime + ReconnectBackoff::NextDelay();
  co_await platform::WaitUntil{[&time, until] { return time.unscaledTime >= until; }};
}

Routine ModuleDownload::NextRootOrAsk(std::string reason) {
  if (UpdateFailures::NextRoot()) co_return;
  co_await AskToReconnect(std::move(reason));
}

ModuleDownload::ModuleDownload(std::string module, const int32_t* maxInFlight)
    : module_(std::move(module)), maxInFlight_(maxInFlight), staging_(module_ + "_AB") {}

ModuleDownload::~ModuleDownload() = default;

BackgroundWriter& ModuleDownload::Writer() { return *SharedWriter(); }

const std::shared_ptr<BackgroundWriter>& ModuleDownload::SharedWriter() {
  // Flushes to disk scale with how many run at once, so the writer has twice the download slots.
  if (!writer_) writer_ = std::make_shared<BackgroundWriter>(2 * static_cast<size_t>(std::max(*maxInFlight_, 1)));
  return writer_;
}

std::string ModuleDownload::BundleNameOf(const std::string& requestName) {
  size_t cut = requestName.find('/');
  if (cut != std::string::npos) cut = requestName.find('/', cut + 1);
  return cut == std::string::npos ? requestName : requestName.substr(cut + 1);
}

Routine ModuleDownload::FetchHostManifest(std::string path, ContentTrust::HostManifestWanted wanted,
                                          Manifest* host, bool giveUpAfterFailure) {
  hostManifestRefused_ = false;
  hostChanges_.clear();
  for (;;) {
    // 1. The manifest bundle (asked for ahead when its version was known earlier).
    AssetBundleManager& manager = AssetBundleManager::Instance();
    ResourceWebRequester* request = manager.TakeFileAhead(path);
    if (request == nullptr && (request = manager.DownloadAssetBundleAsync(path)) != nullptr) {
      request->SetMaxBodyBytes(kMaxHostManifestBytes);
    }
    platform::MarkTimeline("update: host manifest requested");
    std::string problem = "the request was refused";
    std::string reason;  // a refusal, in plain words
    bool settled = false;
    if (request != nullptr) {
      co_await *request;
      platform::MarkTimeline("update: host manifest answered");
      problem = request->error().value_or("");
      reason = ServiceFileReason("host manifest", kMaxHostManifestBytes, problem);
      // 2. Kept with its raw bytes only when trusted; its signature is checked before it is read.
      //    The check, the decode and the difference from the local manifest run on the writer.
      if (problem.empty()) {
        const ContentTrust trust(platform::BuildSettings::Current());
        const std::shared_ptr<const Manifest> local = installed_ ? installed_ : manager.GetManifest(module_);
        ArrivedManifest arrived;
        if (!decoder_) decoder_ = std::make_unique<BackgroundWriter>(1);
        co_await OpenArrivedManifest(*decoder_, trust, request->TakeBytes(), wanted, local.get(), &arrived);
        platform::MarkTimeline("update: host manifest checked");
        if (arrived.manifest) {
          host->manifest = std::move(arrived.manifest);
          host->SaveBytes(std::move(arrived.bytes));
          hostChanges_ = std::move(arrived.changes);
          request->Dispose();
          UpdateFailures::Succeeded();
          co_return;
        }
        reason = std::move(arrived.why);
        settled = arrived.settled;
        problem = "refused: " + reason;
      }
    }
    // 3. The error at once, then the network prompt.
    ++hostManifestFailures_;
    const std::string record = Describe("Download host manifest :  ", request, path, problem);
    if (request != nullptr) request->Dispose();
    UpdateFailures::Report({record, reason});
    // A trusted manifest built for another shell: no answer to a prompt changes it.
    if (settled) {
      hostManifestRefused_ = true;
      co_return;
    }
    // 4. At the next update root at once; else after the prompt, given up or once more.
    if (UpdateFailures::NextRoot()) continue;
    co_await AskToReconnect(reason);
    if (giveUpAfterFailure) co_return;
  }
}

Routine ModuleDownload::Recover() { co_await staging_.Recover(Writer()); }

Routine ModuleDownload::Resume(const Manifest* host, int* staged) {
  co_await staging_.Recover(Writer());
  co_await staging_.KeepVerified(host, *fields_.needDownloadList, Writer(), staged);
}

std::optional<PatchChoice> ModuleDownload::ChooseFor(const Manifest* host, const std::string& bundleName) const {
  if (fullOnly_.contains(bundleName)) return std::nullopt;
  const Manifest* local = local_.get();
  std::shared_ptr<Manifest> current;
  if (local == nullptr) {
    current = AssetBundleManager::Instance().GetManifest(module_);
    local = current.get();
  }
  return ChoosePatch(host, local, module_ + "_AB", bundleName);
}

std::optional<uint64_t> ModuleDownload::PatchSize(const Manifest* host, const std::string& bundleName) const {
  if (auto choice = ChooseFor(host, bundleName)) return choice->patch.size;
  return std::nullopt;
}

std::optional<uint64_t> ModuleDownload::FetchSize(const Manifest* host, const std::string& bundleName) const {
  if (auto choice = ChooseFor(host, bundleName)) return choice->patch.size;
  if (host == nullptr || !host->assetbundleManifest()) return std::nullopt;
  const auto* entry = host->assetbundleManifest()->Find(bundleName);
  if (entry == nullptr) return std::nullopt;
  return entry->size;
}

Routine ModuleDownload::RunPasses(std::shared_ptr<const Manifest> host) {
  host_ = std::move(host);
  local_ = installed_ ? installed_ : AssetBundleManager::Instance().GetManifest(module_);
  fullOnly_.clear();
  for (;;) {
    // 1. One pass: Step downloads until nothing is in flight.
    fields_.downloadingRequest->clear();
    *fields_.isDownloading = true;
    *fields_.hasError = false;
    passReason_.clear();
    passServiceFault_ = false;
    platform::MarkTimeline("download: pass starts");
    const int32_t finishedBefore = *fields_.finishedDownloadCount;
    passClock_ = std::make_shared<PassClock>();
    // The first files go to the bundle manager now rather than at the next frame's Step: they are
    // on the wire when this frame ends.
    StartDownloads();
    co_await platform::WaitUntil{[this] { return !*fields_.isDownloading; }};
    platform::MarkTimeline("download: pass ended");
    LogPass(*fields_.finishedDownloadCount - finishedBefore);
    // 2-3. Something failed: the prompt (each failure was told when it happened), another pass.
    if (fields_.needDownloadList->empty()) break;
    if (passServiceFault_) {
      co_await NextRootOrAsk(passReason_);
    } else {
      co_await AskToReconnect(passReason_);
    }
  }
  host_.reset();
  local_.reset();
}

void ModuleDownload::LogPass(int32_t stored) const {
  // Timed on the real clock from the start of the pass to the moment the writer finished with the
  // last file, not by the frames that saw them.
  const int64_t last = passClock_->lastStored.load();
  if (stored <= 0 || last == 0) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::duration(last) -
                                                       passClock_->start.time_since_epoch())
                             .count();
  platform::Log("download pass: " + std::to_string(stored) + " files of " + module_ + " stored in " +
                std::to_string(seconds) + " s, from its start to the last file on disk");
}

void ModuleDownload::Step() {
  if (!*fields_.isDownloading) return;
  // 1. Finished downloads go to the writer, failed ones back on the list.
  CollectDownloads();
  // 2. Files the writer has checked and stored count as finished; refused ones go back.
  CollectStored();
  // 3. New downloads, last name first, while no file of the pass has failed.
  StartDownloads();
  // 4. Nothing downloading or being stored: the pass is over.
  if (fields_.downloadingRequest->empty() && storing_.empty()) *fields_.isDownloading = false;
}

float ModuleDownload::Progress() const {
  const int32_t total = *fields_.totalDownloadCount;
  if (total <= 0) return 1.0f;
  // Each file is one share of the bar: stored ones (and those on their way to disk) whole, those
  // in flight by their own progress. Summed in shares, as (1 / total) x finished + each request's.
  const float share = 1.0f / static_cast<float>(total);
  float p = share * static_cast<float>(*fields_.finishedDownloadCount + static_cast<int32_t>(storing_.size()));
  for (ResourceWebRequester* request : *fields_.downloadingRequest) p += share * request->Progress();
  return std::min(1.0f, p);
}

void ModuleDownload::CollectDownloads() {
  auto& inFlight = *fields_.downloadingRequest;
  for (size_t i = inFlight.size(); i-- > 0;) {
    ResourceWebRequester* request = inFlight[i];
    // Polled here too, so an end is seen in this frame whether or not the bundle manager's turn
    // came first.
    request->Update();
    if (!request->IsDone()) continue;
    auto handed = handed_.extract(request);
    auto patch = patching_.extract(request->assetbundleName());
    const std::optional<PatchChoice> choice = patch ? std::optional(patch.mapped()) : std::nullopt;
    if (request->error()) {
      Failed(*request, choice, *request->error(), true);
    } else {
      // The body went to the writer as it arrived; what is left is to hear how its store went.
      std::shared_ptr<const BackgroundWriter::Ticket> ticket;
      if (handed) {
        std::lock_guard lock(handed.mapped().stored->mutex);
        ticket = handed.mapped().stored->ticket;
      }
      if (ticket == nullptr) {
        Failed(*request, choice, "the request brought no body", false);
      } else {
        const size_t size = handed.mapped().size;
        storingBytes_ += size;
        storing_.push_back({choice ? choice->bundleName : BundleNameOf(request->assetbundleName()),
                            request->assetbundleName(), request->url(), size, choice, std::move(ticket)});
      }
    }
    inFlight.erase(inFlight.begin() + static_cast<std::ptrdiff_t>(i));
    request->Dispose();
  }
}

void ModuleDownload::Failed(const ResourceWebRequester& request, const std::optional<PatchChoice>& patch,
                            const std::string& error, bool serviceFault) {
  if (patch) {
    PatchFailed(*patch, error);
    return;
  }
  const std::string bundleName = BundleNameOf(request.assetbundleName());
  DownloadFailed(bundleName,
                 {Describe("Error when downloading file : ", request.assetbundleName(), request.url(), error),
                  BundleOversizeReason(bundleName, error)},
                 serviceFault);
}

platform::BodySink ModuleDownload::StoreOnArrival(BackgroundWriter::Job job, std::shared_ptr<Arrival> arrival) {
  // Runs on the network worker: the body goes to the writer at once, and keeps its place in the
  // lane until the writer is done with it (checked and written; the flush follows without it), so
  // the bodies held are the lane's limit at most and the next request starts as soon as one is
  // written.
  return [writer = SharedWriter(), job = std::move(job), arrival, clock = passClock_](
             std::string body, platform::BodyHold hold) mutable {
    // Let go of (with the time noted) when the writer drops the job, done with the body.
    std::shared_ptr<platform::BodyHold> place(new platform::BodyHold(std::move(hold)), [clock](platform::BodyHold* h) {
      if (clock) clock->lastStored = std::chrono::steady_clock::now().time_since_epoch().count();
      delete h;
    });
    job.contents = std::move(body);
    job.check = [check = std::move(job.check), place](std::string_view contents) {
      return check ? check(contents) : std::string();
    };
    // Out of memory once written: the next file may come while this one is flushed.
    job.written = [place] { place->Release(); };
    auto ticket = writer->Submit(std::move(job));
    std::lock_guard lock(arrival->mutex);
    arrival->ticket = std::move(ticket);
  };
}

void ModuleDownload::PatchFailed(const PatchChoice& choice, const std::string& problem) {
  platform::LogWarning("patch " + prefix_ + choice.remoteName + " not used, fetching the full " + choice.bundleName +
                       ": " + problem);
  fullOnly_.insert(choice.bundleName);
  fields_.needDownloadList->push_back(choice.bundleName);
}

void ModuleDownload::CollectStored() {
  std::erase_if(storing_, [this](const Storing& stored) {
    if (!stored.ticket->IsDone()) return false;
    storingBytes_ -= stored.size;
    if (stored.ticket->Error().empty()) {
      ++*fields_.finishedDownloadCount;
      UpdateFailures::Succeeded();
    } else if (stored.patch) {
      PatchFailed(*stored.patch, stored.ticket->Error());
    } else {
      DownloadFailed(stored.bundleName,
                     {Describe("Error when downloading file : ", stored.requestName, stored.url, stored.ticket->Error()),
                      StoreFailureReason(stored.bundleName, stored.ticket->Error())},
                     IsCheckFailure(stored.ticket->Error()));
    }
    return true;
  });
}

void ModuleDownload::StartDownloads() {
  if (*fields_.hasError) {
    WithdrawWaiting();
    return;
  }
  auto& list = *fields_.needDownloadList;
  auto& inFlight = *fields_.downloadingRequest;
  // Many more are handed over than run: the bundle manager's lane runs MAX_DOWNLOAD_NUM at most,
  // counting each body on its way to disk as running until it is stored, and starts the next the
  // moment a place frees, between frames. So the bodies held never pass the limit, whatever the
  // sizes, and the pass runs at the pace of the network and the disk.
  const auto limit = static_cast<size_t>(std::max(*maxInFlight_, 1));
  const auto ahead = std::max(limit, static_cast<size_t>(AssetBundleManager::MAX_DOWNLOAD_AHEAD_NUM));
  while (inFlight.size() < ahead && !list.empty()) {
    const std::string name = list.back();
    list.pop_back();
    const auto patch = ChooseFor(host_.get(), name);
    const std::string remote = prefix_ + (patch ? patch->remoteName : name);
    ResourceWebRequester* request = AssetBundleManager::Instance().DownloadAssetFileAsync(remote);
    if (request == nullptr) {
      if (patch) {
        PatchFailed(*patch, "the download of " + remote + " was refused");
        continue;
      }
      // A refused name: back on the list, the prompt, another pass.
      DownloadFailed(name, {"the download of " + prefix_ + name + " was refused", ""}, false);
      break;
    }
    // No more than the host manifest lists (a name it does not list is refused once stored).
    const uint64_t size = FetchSize(host_.get(), name).value_or(0);
    if (size > 0) request->SetMaxBodyBytes(static_cast<int64_t>(size));
    BackgroundWriter::Job job;
    Handed file{std::make_shared<Arrival>(), size};
    if (patch) {
      job.path = staging_.BundlePath(patch->bundleName);
      job.check = ContentTrust::BundleCheck(host_.get(), patch->bundleName);
      job.transform = ApplyPatch(*patch);
      file.size = patch->targetSize;  // the rebuilt bundle is what the writer holds
      patching_.emplace(remote, *patch);
    } else {
      job.path = staging_.BundlePath(name);
      job.check = ContentTrust::BundleCheck(host_.get(), name);
    }
    request->SetBodySink(StoreOnArrival(std::move(job), file.stored));
    handed_.emplace(request, std::move(file));
    inFlight.push_back(request);
  }
}

void ModuleDownload::WithdrawWaiting() {
  // After a failure no new download starts: requests handed over ahead that have not reached the
  // network go back on the list, the earliest handed over last, so the next pass takes it first.
  auto& inFlight = *fields_.downloadingRequest;
  for (size_t i = inFlight.size(); i-- > 0;) {
    ResourceWebRequester* request = inFlight[i];
    const std::string requestName = request->assetbundleName();
    std::string bundleName = BundleNameOf(requestName);
    if (!request->Withdraw()) continue;
    handed_.erase(request);
    if (auto patch = patching_.extract(requestName)) bundleName = patch.mapped().bundleName;
    fields_.needDownloadList->push_back(bundleName);
    inFlight.erase(inFlight.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void ModuleDownload::DownloadFailed(const std::string& bundleName, const UpdateFailure& failure,
                                    bool serviceFault) {
  UpdateFailures::Report(failure);
  passServiceFault_ = passServiceFault_ || serviceFault;
  if (!failure.reason.empty()) passReason_ = failure.reason;
  *fields_.hasError = true;
  fields_.needDownloadList->push_back(bundleName);
}

Routine ModuleDownload::Commit(std::span<const uint8_t> manifestBytes, std::string resVersion) {
  // The staged files, then the manifest, then the stamp move into place. A failed move keeps the
  // old stamp; the prompt's answer tries again. The moves and flushes run on a writer thread.
  for (;;) {
    bool committed = false;
    std::vector<uint8_t> bytes(manifestBytes.begin(), manifestBytes.end());
    co_await staging_.CommitOn(Writer(), std::move(bytes), resVersion, &committed);
    if (committed) break;
    const std::string reason = "the update cannot be moved into place in the persistent folder";
    UpdateFailures::Report({"update switch-over of " + module_ + " to " + resVersion + " failed", reason});
    co_await AskToReconnect(reason);
  }
}

}  // namespace quill
