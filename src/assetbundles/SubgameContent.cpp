#include "assetbundles/SubgameContent.h"

#include <algorithm>
#include <filesystem>

#include "assetbundles/AssetBundleConfig.h"
#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/AssetBundleUtility.h"
#include "assetbundles/ContentTrust.h"
#include "assetbundles/FileChecks.h"
#include "assetbundles/UpdateStaging.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/Log.h"

namespace quill {

namespace fs = std::filesystem;

namespace {

// On the console and in the error report at once.
void Report(const std::string& text) {
  platform::LogWarning(text);
  Logger::LogError(text);
}

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

SubgameContent::SubgameContent(std::string module) : module_(std::move(module)), folder_(module_ + "_AB") {}

std::string SubgameContent::PersistentPath(const std::string& name) const {
  return AssetBundleUtility::GetPersistentDataPath(folder_ + "/" + name).value_or("");
}

platform::Routine SubgameContent::Read() {
  persistent_ = nullptr;
  packaged_ = nullptr;
  persistentUnusable_ = false;
  // 1. The persistent manifest, when there is one, must be this module's.
  const std::string path = PersistentPath(folder_);
  std::error_code error;
  if (!path.empty() && fs::exists(path, error)) {
    const auto bytes = GameUtility::SafeReadAllBytes(path);
    persistent_ = bytes ? DecodeManifestFile(*bytes) : nullptr;
    if (persistent_ && persistent_->Module() != module_) persistent_ = nullptr;
    persistentUnusable_ = persistent_ == nullptr;
  }
  // 2. The packaged one.
  if (ResourceWebRequester* request =
          AssetBundleManager::Instance().RequestAssetFileAsync(folder_ + "/" + folder_, true)) {
    co_await *request;
    if (!request->error()) {
      packaged_ = DecodeManifestFile(request->bytes());
      if (packaged_ && packaged_->Module() != module_) packaged_ = nullptr;
    }
    request->Dispose();
  }
}

std::shared_ptr<Manifest> SubgameContent::Installed() const {
  const auto& chosen = persistent_ ? persistent_ : packaged_;
  if (!chosen) return nullptr;
  auto manifest = std::make_shared<Manifest>(module_);
  manifest->manifest = chosen;
  return manifest;
}

std::string SubgameContent::InstalledVersion() const {
  const auto& chosen = persistent_ ? persistent_ : packaged_;
  return chosen ? chosen->ResVersion() : std::string();
}

void SubgameContent::RepairStamp() const {
  if (!persistent_ || persistent_->ResVersion().empty()) return;
  const std::string stampPath = PersistentPath(AssetBundleConfig::ResVersionFileName);
  const std::string stamp = GameUtility::SafeReadAllText(stampPath).value_or("");
  if (stamp == persistent_->ResVersion()) return;
  Report("sub-game " + module_ + ": the stamp says \"" + stamp + "\" but the installed manifest is version " +
         persistent_->ResVersion() + "; the stamp is repaired from the manifest");
  GameUtility::SafeWriteAllText(stampPath, persistent_->ResVersion());
}

bool SubgameContent::PackagedCopyFits(const platform::ManifestEntry& entry) const {
  const platform::ManifestEntry* packaged = packaged_ ? packaged_->Find(entry.name) : nullptr;
  return packaged != nullptr && packaged->size == entry.size && packaged->sha256 == entry.sha256;
}

bool SubgameContent::IsMissing(const std::string& bundleName) const {
  if (!persistent_) return false;  // the packaged content is the package's own
  const platform::ManifestEntry* entry = persistent_->Find(bundleName);
  if (entry == nullptr) return false;
  std::error_code error;
  return !fs::exists(PersistentPath(entry->name), error) && !PackagedCopyFits(*entry);
}

std::vector<std::string> SubgameContent::Missing() const {
  std::vector<std::string> missing;
  if (!persistent_) return missing;
  for (const platform::ManifestEntry& entry : persistent_->Entries()) {
    if (IsMissing(entry.name)) missing.push_back(entry.name);
  }
  return missing;
}

void SubgameContent::SetAside(const std::string& why) {
  // The manifest and the stamp first: without them the module is not installed. Every other file
  // goes to the staging, whose next download keeps what its host manifest still lists as it is.
  Report("sub-game " + module_ + ": " + why + "; it is set aside and fetched again");
  GameUtility::SafeDeleteFile(PersistentPath(folder_));
  GameUtility::SafeDeleteFile(PersistentPath(AssetBundleConfig::ResVersionFileName));
  const fs::path root = AssetBundleUtility::GetPersistentDataPath(folder_).value_or("");
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files.push_back(it->path().lexically_relative(root).generic_string());
  }
  const UpdateStaging staging(folder_);
  for (const std::string& file : files) staging.Adopt(file);
}

platform::Routine SubgameContent::Check(BackgroundWriter& writer, std::string* failure) {
  failure->clear();
  co_await Read();
  // 1. A manifest that cannot be used, or a stamp without any manifest: the module is not whole.
  if (persistentUnusable_) {
    *failure = "its installed manifest " + folder_ + "/" + folder_ + " cannot be used";
    SetAside(*failure);
    co_return;
  }
  if (!persistent_ && !packaged_) {
    // Not installed, the set-up finds that out itself; a stamp without a manifest is no install.
    const std::string stampPath = PersistentPath(AssetBundleConfig::ResVersionFileName);
    std::error_code error;
    if (!stampPath.empty() && fs::exists(stampPath, error)) {
      *failure = "it has a stamp but no manifest on the device";
      SetAside(*failure);
    }
    co_return;
  }
  if (!persistent_) co_return;  // the packaged content, as the package has it
  RepairStamp();
  // 2. Each listed bundle: the persistent copy is hashed; without one the packaged copy must fit.
  std::vector<const platform::ManifestEntry*> stored;
  std::vector<FileCheck> checks;
  std::vector<std::string> damaged;
  for (const platform::ManifestEntry& entry : persistent_->Entries()) {
    const std::string path = PersistentPath(entry.name);
    std::error_code error;
    if (fs::exists(path, error)) {
      stored.push_back(&entry);
      checks.push_back({path, ContentTrust::BundleFileCheck(&entry, "installed manifest")});
    } else if (!PackagedCopyFits(entry)) {
      Report("sub-game " + module_ + ": " + folder_ + "/" + entry.name + " is missing");
      damaged.push_back(entry.name);
    }
  }
  std::vector<std::string> reasons;
  co_await CheckFilesOnWriter(writer, std::move(checks), &reasons);
  // 3. A damaged copy goes: the module reports "new_version" and its download fetches it again.
  for (size_t i = 0; i < stored.size(); ++i) {
    if (reasons[i].empty()) continue;
    Report("sub-game " + module_ + ": " + folder_ + "/" + stored[i]->name + " is damaged (" + reasons[i] +
           "); dropped");
    GameUtility::SafeDeleteFile(PersistentPath(stored[i]->name));
    if (!PackagedCopyFits(*stored[i])) damaged.push_back(stored[i]->name);
  }
  if (!damaged.empty()) {
    std::sort(damaged.begin(), damaged.end());
    *failure = "bundle(s) damaged or missing on the device: " + Listed(damaged) + "; download it again";
  }
}

}  // namespace quill
