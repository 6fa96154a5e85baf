#include "assetbundles/ManifestArrival.h"

#include <utility>

namespace quill {

namespace {

// The check, the decode and the difference, into `arrived`.
void Open(const ContentTrust& trust, const std::string& file, const ContentTrust::HostManifestWanted& wanted,
          const std::shared_ptr<platform::BundleManifest>& local, ArrivedManifest& arrived) {
  // 1. Trusted, or the refusal.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  arrived.manifest = trust.OpenHostManifest(bytes, wanted, &arrived.why, &arrived.settled);
  if (!arrived.manifest) return;
  // 2. The bytes for the switch-over, and what to fetch.
  arrived.bytes.assign(bytes.begin(), bytes.end());
  Manifest host(wanted.module), mine(wanted.module);
  host.manifest = arrived.manifest;
  mine.manifest = local;
  arrived.changes = local ? mine.CompareTo(&host) : host.CompareTo(nullptr);
}

}  // namespace

platform::Routine OpenArrivedManifest(BackgroundWriter& writer, const ContentTrust& trust, std::string bundleFile,
                                      ContentTrust::HostManifestWanted wanted, const Manifest* local,
                                      ArrivedManifest* out) {
  *out = {};
  std::shared_ptr<platform::BundleManifest> localData = local ? local->manifest : nullptr;
  if (bundleFile.size() <= kInlineManifestBytes) {
    Open(trust, bundleFile, wanted, localData, *out);
    co_return;
  }
  // The work owns what it reads: the local manifest may be replaced, and the routine may end,
  // while it runs.
  auto arrived = std::make_shared<ArrivedManifest>();
  auto ticket = writer.SubmitWork([arrived, trust, localData, file = std::move(bundleFile), wanted] {
    Open(trust, file, wanted, localData, *arrived);
    return std::string();
  });
  co_await BackgroundWriter::Await(ticket);
  *out = std::move(*arrived);
}

}  // namespace quill
