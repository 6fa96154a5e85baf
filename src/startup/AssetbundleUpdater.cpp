// The update check: local versions, the server list and the decision.
#include "startup/AssetbundleUpdater.h"

#include <chrono>

#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/AssetBundleUtility.h"
#include "assetbundles/ServiceLimits.h"
#include "assetbundles/UpdateFailures.h"
#include "channel/ChannelManager.h"
#include "endpoints/URLSetting.h"
#include "foundation/BackgroundWriterRecords.h"
#include "foundation/GameUtility.h"
#include "foundation/JsonText.h"
#include "foundation/Logger.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Timeline.h"
#include "platform/bundle/DetachedSignature.h"
#include "startup/BuildUtils.h"
#include "startup/ContentLaunches.h"
#include "startup/LaunchEvents.h"
#include "startup/ListSequence.h"
#include "startup/PackagedFile.h"
#include "startup/Rollout.h"
#include "startup/UIDownloadTip.h"
#include "startup/UINetworkTip.h"
#include "startup/UpdateLists.h"

namespace quill {

using platform::Routine;

namespace {

// The server list out of a finished request, or nullopt with the reason in `problem` (and in plain
// words in `reason` when the network is not the cause).
std::optional<nlohmann::json> TrustedServerList(std::string_view servicePath, ResourceWebRequester& request,
                                                const ContentTrust::ServiceSignature& signature,
                                                std::string* problem, std::string* reason) {
  if (request.bytes().empty()) {
    *problem = "the answer is empty";
    *reason = "the update service's server list is empty";
    return std::nullopt;
  }
  std::string refusal;
  if (!ContentTrust(platform::BuildSettings::Current())
           .AcceptServiceFile(servicePath, request.bytes(), signature, &refusal)) {
    *problem = "refused: " + refusal;
    *reason = refusal;
    return std::nullopt;
  }
  std::string unreadable;
  auto list = ParseServerList(request.text(), &unreadable);
  if (!list) {
    *problem = "the answer is " + unreadable;
    *reason = "the update service's server list cannot be read";
    return std::nullopt;
  }
  if (auto refused = ServerListProblem(*list)) {
    *problem = *refused;
    *reason = "the update service's server list names an unusable resource version";
    return std::nullopt;
  }
  return list;
}

// A trusted list older than the newest this device verified (a caching edge's older copy, an old
// list served again). Only signed lists are numbered for certain.
bool IsOlderCopy(const std::string& servicePath, const nlohmann::json& list) {
  return ContentTrust(platform::BuildSettings::Current()).SignaturesRequired() &&
         ListSequence::IsOlderThanVerified(servicePath, list);
}

}  // namespace

void AssetbundleUpdater::OnCreate() {
  BindDownload();
  platform::SceneObject& root = Object();
  if (platform::SceneObject* bar = root.FindChild("ContentRoot/SliderBar")) {
    slider = bar->GetComponent<platform::SliderWidget>();
  }
  if (slider) {
    slider->Object().SetActive(true);
    slider->SetValue(0);
  }
  for (int i = 0; i < 3; ++i) {
    platform::SceneObject* dot = root.FindChild("ContentRoot/UpdateImg/UpdateD" + std::to_string(i));
    points.emplace_back(dot != nullptr ? dot->GetComponent<platform::PictureWidget>() : nullptr);
    ShowPoint(i, false);
  }
}

void AssetbundleUpdater::OnStart() {
  resVersionPath = AssetBundleUtility::GetPersistentDataPath(std::string(BuildUtils::ManifestBundleName) +
                                                             "/" + BuildUtils::ResVersionFileName)
                       .value_or("");
  timeStamp = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
}

void AssetbundleUpdater::StartCheckUpdate() {
  StartRoutine(CheckUpdateOrDownloadGame());
  StartRoutine(AniTimer());
}

Routine AssetbundleUpdater::CheckUpdateOrDownloadGame() {
  // 1. The local versions.
  co_await InitLocalVersion();
  // 2. An internal build checks its resources every time.
  const bool isInternal = GameChannel::ChannelManager::Instance().IsInternalVersion();
  // 3. The server offers what we have unless its list says otherwise.
  serverAppVersion = clientAppVersion;
  serverResVersion = clientResVersion;
  // 4. The server list.
  co_await GetUrlListAndCheckUpdate(isInternal);
  // 5. A new package, new resources, or the game at once. (The stamp written in step 1 is waited
  //    for where the next stamp could follow it, in the switch-over, or at the game start.)
  if (needDownloadGame && URLSetting::APP_DOWNLOAD_URL && !URLSetting::APP_DOWNLOAD_URL->empty()) {
    co_await ResStampWritten();
    DropUpdateFilesAhead();
    UIDownloadTip::Instance().Show(1);
    co_await UIDownloadTip::Instance().WaitForResponse();
  } else if (needUpdateGame) {
    co_await CheckGameUpdate(isInternal);
    co_await StartGame();
  } else {
    co_await StartGame();
  }
}

Routine AssetbundleUpdater::InitLocalVersion() {
  // 1. The version the launch read from the package.
  clientAppVersion = GameChannel::ChannelManager::Instance().appVersion.value_or("");
  // 2. The packaged resource stamp.
  const std::string stamp = std::string(BuildUtils::ManifestBundleName) + "/" + BuildUtils::ResVersionFileName;
  std::string packaged;
  co_await ReadPackagedText(stamp, &packaged);
  // 3. The persistent stamp wins when it holds text.
  const std::string persistent = GameUtility::SafeReadAllText(resVersionPath).value_or("");
  clientResVersion = persistent.empty() ? packaged : persistent;
  // 4. Remember it, and write it back (on a writer thread, while the server list comes).
  clientResVersionOld = clientResVersion;
  resStampWritten = DurableRecords::Write(resVersionPath, clientResVersion);
}

Routine AssetbundleUpdater::ResStampWritten() {
  if (!resStampWritten) co_return;
  const auto ticket = std::move(resStampWritten);
  co_await BackgroundWriter::Await(ticket);
  if (!ticket->Error().empty()) {
    // The launch goes on with what it has; an update could not be stored either.
    UpdateFailures::Report({"cannot write the resource stamp " + resVersionPath,
                            "the persistent folder cannot be written, so no update can be stored"});
  }
}

Routine AssetbundleUpdater::GetUrlListAndCheckUpdate(bool isInternal) {
  co_await OutnetGetUrlList();
  ReportLaunchEvent("AppStart_Result", {{"Step", int32_t{3}}});
  needDownloadGame = BuildUtils::CheckIsNewVersion(clientAppVersion, serverAppVersion);
  needUpdateGame = isInternal || clientResVersion != serverResVersion;
}

namespace {

// The text of the signature at `url` into `signature`, or the reason in `problem`; `*missing` when
// the service has no such file (its answer in `problem`).
Routine FetchSignatureFile(std::string url, std::optional<std::string>* signature, std::string* problem,
                           bool* missing) {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  ResourceWebRequester* request = manager.TakeAhead(url);
  if (request == nullptr && (request = manager.DownloadWebResourceAsync(url)) != nullptr) {
    request->SetMaxBodyBytes(kMaxServiceListBytes);
  }
  if (request == nullptr) {
    *problem = "no signature (the request for " + url + " was refused)";
    co_return;
  }
  co_await *request;
  if (request->error()) {
    *missing = request->notFound();
    *problem = *missing ? *request->error() : "no signature (" + url + ": " + *request->error() + ")";
  } else {
    *signature = std::string(request->text());
  }
  request->Dispose();
}

}  // namespace

Routine AssetbundleUpdater::FetchSignature(std::string url, std::span<const uint8_t> file,
                                           ContentTrust::ServiceSignature* signature, std::string* problem) {
  *signature = {};
  if (!ContentTrust(platform::BuildSettings::Current()).SignaturesRequired()) co_return;
  // 1. The signature of exactly these bytes.
  bool missing = false;
  std::string named = platform::ContentNamedSignaturePath(url, file);
  co_await FetchSignatureFile(named, &signature->text, problem, &missing);
  if (!missing) {
    signature->file = named;
    signature->namedForBytes = true;
    co_return;
  }
  // 2. A service without content-named signatures: the one beside the file.
  problem->clear();
  std::string beside = url + std::string(platform::kSignatureSuffix);
  co_await FetchSignatureFile(beside, &signature->text, problem, &missing);
  signature->file = beside;
  if (!missing) co_return;
  // 3. Neither: the list is not signed, which is no network fault.
  signature->file = named + " and " + beside;
  signature->answer = *problem;
  problem->clear();
}

std::string AssetbundleUpdater::ServerListPath(const std::string& appVersion) {
  return "version/version_android_" + appVersion + ".json";
}

void AssetbundleUpdater::RequestServerListAhead(const std::string& appVersion) {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  const std::string url = URLSetting::START_UP_URL() + ServerListPath(appVersion);
  manager.DownloadWebResourceAhead(url, kMaxServiceListBytes);
  listReadAhead.clear();
  // Its answer names the version to fetch: that version's host manifest and size list are asked
  // for as soon as it comes, while the launch goes on.
  manager.StartRoutine(ReadServerListAhead(url));
}

namespace {

bool Arrived(const ResourceWebRequester* request) { return request == nullptr || request->IsDone(); }

}  // namespace

Routine AssetbundleUpdater::ReadServerListAhead(std::string url) {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  // The list as it came, unless the update check took it first (and read it then).
  platform::WaitUntil listArrived{[&] { return Arrived(manager.PeekAhead(url)); }};
  co_await listArrived;
  if (const ResourceWebRequester* request = manager.PeekAhead(url)) RequestWhatTheListNames(url, *request);
}

void AssetbundleUpdater::RequestWhatTheListNames(const std::string& url, const ResourceWebRequester& request) {
  // Once per launch, by whoever sees the list first.
  if (request.error() || listReadAhead == url) return;
  listReadAhead = url;
  // 1. The list's signature.
  RequestSignatureAhead(url, request.bytes());
  const auto list = ParseServerList(request.text());
  if (!list || ServerListProblem(*list)) return;
  // 2. The version the update check will take from it, as far as it can be told before the list
  //    is trusted. A guess that turns out wrong costs requests that are dropped.
  AssetBundleManager& manager = AssetBundleManager::Instance();
  const std::string stamp = std::string(BuildUtils::ManifestBundleName) + "/" + BuildUtils::ResVersionFileName;
  const auto persistentStamp = AssetBundleUtility::GetPersistentDataPath(stamp);
  std::string running = persistentStamp ? GameUtility::SafeReadAllText(*persistentStamp).value_or("") : "";
  if (running.empty()) {
    const ResourceWebRequester* packaged = manager.PeekStreamingFileAhead(stamp);
    if (packaged != nullptr && packaged->IsDone() && !packaged->error()) running = std::string(packaged->text());
  }
  const std::string listed = JsonMemberText(*list, "res_version").value_or("");
  const std::string version =
      ChooseRolloutVersion(*list, DeviceId(), listed.empty() ? running : listed, running, true);
  if (version.empty() || version == running || ContentTrust::IsOlderVersion(version, running) ||
      ContentLaunches::IsBad(version)) {
    return;
  }
  // 3. What the update check asks for next, and the size list's signature once it has come.
  RequestUpdateFilesAhead("Hall/" + version + "/");
  manager.StartRoutine(SignSizeListAhead("Hall/" + version + "/" + BuildUtils::AssetBundlesSizeFileName));
}

Routine AssetbundleUpdater::SignSizeListAhead(std::string path) {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  platform::WaitUntil sizesArrived{[&] { return Arrived(manager.PeekAhead(path)); }};
  co_await sizesArrived;
  const ResourceWebRequester* sizes = manager.PeekAhead(path);
  if (sizes != nullptr && !sizes->error()) RequestSignatureAhead(sizes->url(), sizes->bytes());
}

void AssetbundleUpdater::RequestSignatureAhead(const std::string& url, std::span<const uint8_t> file) {
  if (!ContentTrust(platform::BuildSettings::Current()).SignaturesRequired()) return;
  const std::string signature = platform::ContentNamedSignaturePath(url, file);
  AssetBundleManager::Instance().DownloadWebResourceAhead(signature, kMaxServiceListBytes);
  keysAhead.push_back(signature);
}

void AssetbundleUpdater::RequestUpdateFilesAhead(const std::string& prefix) {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  // Under the resource root the update check sets from the same start-up address.
  const std::string root = URLSetting::START_UP_URL() + "Android/";
  manager.DownloadAssetFileAhead(root, prefix + "Hall_AB", kMaxHostManifestBytes);
  manager.DownloadAssetFileAhead(root, prefix + BuildUtils::AssetBundlesSizeFileName, kMaxServiceListBytes);
  keysAhead.push_back(prefix + "Hall_AB");
  keysAhead.push_back(prefix + BuildUtils::AssetBundlesSizeFileName);
}

void AssetbundleUpdater::DropUpdateFilesAhead() {
  for (const std::string& key : keysAhead) {
    if (ResourceWebRequester* request = AssetBundleManager::Instance().TakeAhead(key)) request->Dispose();
  }
  keysAhead.clear();
}

Routine AssetbundleUpdater::OutnetGetUrlList() {
  bool olderCopySeen = false;  // a root answered with an older copy than this device verified
  for (bool first = true;; first = false) {
    // 1-2. The list's address, and the resource root before anything can fail.
    const std::string servicePath = ServerListPath(clientAppVersion);
    const std::string url = URLSetting::START_UP_URL() + servicePath;
    URLSetting::SERVER_RESOURCE_URL = URLSetting::START_UP_URL() + "Android/";
    // 3. The request (the first try takes what the launch asked for ahead), then the signature of
    //    what it brought when the build wants signed lists.
    AssetBundleManager& manager = AssetBundleManager::Instance();
    ResourceWebRequester* request = first ? manager.TakeAhead(url) : nullptr;
    if (request == nullptr && (request = manager.DownloadWebResourceAsync(url)) != nullptr) {
      request->SetMaxBodyBytes(kMaxServiceListBytes);
    }
    platform::MarkTimeline("update: server list requested");
    std::string problem = "the request was refused";
    std::string reason;  // a cause other than the network, in plain words
    if (request != nullptr) {
      co_await *request;
      platform::MarkTimeline("update: server list answered");
      // What the list names is asked for now, while its signature comes.
      if (first) RequestWhatTheListNames(url, *request);
      problem.clear();
      ContentTrust::ServiceSignature signature;
      if (request->error()) {
        problem = *request->error();
        reason = ServiceFileReason("server list", kMaxServiceListBytes, problem);
      } else {
        co_await FetchSignature(url, request->bytes(), &signature, &problem);
      }
      // 4-6. A readable, trusted list is applied.
      std::optional<nlohmann::json> list;
      if (problem.empty()) list = TrustedServerList(servicePath, *request, signature, &problem, &reason);
      if (list && IsOlderCopy(servicePath, *list)) {
        request->Dispose();
        // Another update root may be current: asked at once. With none left, nothing new: the
        // server versions stay the device's own.
        const std::string behind = URLSetting::START_UP_URL();
        olderCopySeen = true;
        if (URLSetting::NextStartUpUrl()) {
          platform::Log("update root " + behind + " is behind; asking " + URLSetting::START_UP_URL());
          continue;
        }
        UpdateFailures::Succeeded();
        co_return;
      }
      if (list) {
        ServerVersions versions{serverAppVersion, serverResVersion};
        ApplyServerList(*list, versions);
        serverAppVersion = versions.appVersion;
        serverResVersion = ChooseRolloutVersion(*list, DeviceId(), versions.resVersion, clientResVersion);
        KeepRunningVersionOverOlder();
        SkipBadVersion();
        AssetBundleManager::Instance().ParseSubgameResVersion(*list);
        UpdateFailures::Succeeded();
        platform::MarkTimeline("update: server list trusted");
        // 7. Done.
        request->Dispose();
        co_return;
      }
    }
    // The console and the error report hear why at once; the dialog tells the player.
    UpdateFailures::Report({"server list " + url + ": " + problem, reason});
    // Another update root may serve it: tried at once, before anyone is asked. A root that was
    // only behind has answered for all of them: nothing new.
    if (request != nullptr) request->Dispose();
    if (UpdateFailures::NextRoot()) continue;
    if (olderCopySeen) {
      platform::Log("no update root is ahead of the lists this device verified; nothing new");
      UpdateFailures::Succeeded();
      co_return;
    }
    // 8. The network dialog, then the whole request again (nothing asked for ahead is of use
    //    after it).
    DropUpdateFilesAhead();
    UINetworkTip::Instance().Show();
    UINetworkTip::Instance().ShowReason(reason);
    co_await UINetworkTip::Instance().WaitForResponse();
  }
}

std::string AssetbundleUpdater::DeviceId() {
  try {
    return GameUtility::GetAccount();
  } catch (const NativeCallError& e) {
    platform::LogWarning(std::string("no device id for the rollout (") + e.what() +
                         "); this device takes the bucket of an empty id");
    return {};
  }
}

void AssetbundleUpdater::SkipBadVersion() {
  // A version rolled back on this device is not fetched again; a newer one is.
  if (serverResVersion == clientResVersion || !ContentLaunches::IsBad(serverResVersion)) return;
  platform::LogWarning("resource version " + serverResVersion +
                       " failed to start on this device and was rolled back; staying on " + clientResVersion +
                       " until a newer version is published");
  serverResVersion = clientResVersion;
}

void AssetbundleUpdater::KeepRunningVersionOverOlder() {
  // A list that announces older resources than the device runs is an old list served again (or a
  // roll-back, which the service makes with a new version): the device stays where it is.
  if (!ContentTrust::IsOlderVersion(serverResVersion, clientResVersion)) return;
  platform::LogWarning("server list announces resource version " + serverResVersion +
                       ", older than the running " + clientResVersion + "; staying on " + clientResVersion);
  serverResVersion = clientResVersion;
}

}  // namespace quill
