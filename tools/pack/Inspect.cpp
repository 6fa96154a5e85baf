#include "pack/Inspect.h"

#include <cstring>

#include "pack/PackFiles.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleManifest.h"

namespace quill::pack {

using platform::Bundle;
using platform::BundleManifest;

namespace {

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// False when a key was given and the signature does not verify.
bool PrintManifest(const BundleManifest& manifest, const InspectOptions& options, std::ostream& out) {
  out << "manifest " << manifest.Name() << ": module " << manifest.Module() << ", ";
  if (!manifest.ResVersion().empty()) out << "resources " << manifest.ResVersion() << ", ";
  if (!manifest.AppVersion().empty()) out << "application " << manifest.AppVersion() << ", ";
  out << manifest.Entries().size() << " bundles, signature ";
  bool ok = true;
  if (!manifest.IsSigned()) {
    out << (options.publicKey ? "none (FAILED: a public key was given)" : "none");
    ok = !options.publicKey;
  } else if (!options.publicKey) {
    out << "ed25519 (not checked: no public key given)";
  } else if (auto status = manifest.VerifySignature(*options.publicKey); status) {
    out << "ed25519 (verified)";
  } else {
    out << "ed25519 (FAILED: " << status.Error().message << ")";
    ok = false;
  }
  out << "\n";
  for (const auto& entry : manifest.Entries()) {
    out << "  " << entry.name << "\n    hash " << entry.hash.ToHex() << "  size " << entry.size
        << "\n    sha256 " << platform::ToHex(entry.sha256) << "\n";
    if (!entry.dependencies.empty()) out << "    dependencies " << Join(entry.dependencies) << "\n";
    if (!entry.variant.empty()) out << "    variant " << entry.variant << "\n";
  }
  return ok;
}

int InspectBundle(Bundle& bundle, const InspectOptions& options, std::ostream& out, std::ostream& err) {
  out << options.file.string() << ": bundle format " << platform::bundle_format::kVersion << ", "
      << bundle.Entries().size() << " assets, " << bundle.FileSize() << " bytes\n";
  for (const auto& entry : bundle.Entries()) {
    out << "  " << platform::AssetTypeName(entry.type) << " " << platform::CompressionName(entry.compression)
        << " " << entry.storedSize << " -> " << entry.rawSize << "  " << entry.name << "\n";
  }
  int code = 0;
  for (const auto& entry : bundle.Entries()) {
    if (entry.type == platform::AssetType::Manifest) {
      auto manifest = bundle.Load<BundleManifest>(entry.name);
      if (!manifest) {
        err << entry.name << ": " << manifest.Error().ToString() << "\n";
        code = 1;
      } else if (!PrintManifest(**manifest, options, out)) {
        code = 1;
      }
    } else if (auto loaded = bundle.Load(entry.name); !loaded) {
      err << entry.name << ": " << loaded.Error().ToString() << "\n";
      code = 1;
    }
  }
  return code;
}

int Dump(const Bundle& bundle, const std::string& name, std::ostream& out, std::ostream& err) {
  auto payload = bundle.ReadPayload(name);
  if (!payload) {
    err << payload.Error().ToString() << "\n";
    return 1;
  }
  out.write(reinterpret_cast<const char*>(payload->data()), static_cast<std::streamsize>(payload->size()));
  return 0;
}

}  // namespace

int RunInspect(const InspectOptions& options, std::ostream& out, std::ostream& err) {
  auto bytes = ReadFileBytes(options.file);
  if (!bytes) {
    err << bytes.Error().ToString() << "\n";
    return 1;
  }
  const auto& magic = platform::manifest_format::kMagic;
  if (bytes->size() >= magic.size() && std::memcmp(bytes->data(), magic.data(), magic.size()) == 0) {
    auto manifest = BundleManifest::Decode(options.file.filename().string(), *bytes);
    if (!manifest) {
      err << manifest.Error().ToString() << "\n";
      return 1;
    }
    return PrintManifest(**manifest, options, out) ? 0 : 1;
  }
  auto bundle = Bundle::Decode(std::move(*bytes));
  if (!bundle) {
    err << options.file.string() << ": " << bundle.Error().ToString() << "\n";
    return 1;
  }
  if (options.dumpAsset) return Dump(**bundle, *options.dumpAsset, out, err);
  return InspectBundle(**bundle, options, out, err);
}

}  // namespace quill::pack
