#pragma once
// Objects loaded out of a bundle. Every loaded object derives from Asset and is handed out as a
// std::shared_ptr, so a holder never sees freed memory. Unloading a bundle together with its loaded
// objects destroys them: their content is released and IsDestroyed() becomes true (the engine's
// null test); accessors of a destroyed object return empty values.
//
// Threads: an asset is used by one thread at a time (normally the main thread); Destroy must not
// race with readers.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/bundle/BundleFormat.h"

namespace quill::platform {

class Asset {
 public:
  virtual ~Asset() = default;
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;

  // The engine asset name it was stored under.
  const std::string& Name() const { return name_; }
  AssetType Type() const { return type_; }
  bool IsDestroyed() const { return destroyed_; }

  // Releases the content; harmless to call twice.
  void Destroy();

 protected:
  Asset(std::string name, AssetType type) : name_(std::move(name)), type_(type) {}
  virtual void ReleaseContent() = 0;

 private:
  std::string name_;
  AssetType type_;
  bool destroyed_ = false;
};

// Text or raw bytes exactly as stored. An uncompressed payload is not copied: the asset shares the
// bundle's file bytes (kept alive by `owner`) until it is destroyed.
class BytesAsset final : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Bytes;

  // `bytes` must stay valid while `owner` is alive.
  BytesAsset(std::string name, std::shared_ptr<const void> owner, std::span<const uint8_t> bytes)
      : Asset(std::move(name), kType), owner_(std::move(owner)), bytes_(bytes) {}

  std::span<const uint8_t> Bytes() const { return bytes_; }
  // The bytes as text (UTF-8 by convention; no conversion or trimming).
  std::string_view Text() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

 private:
  void ReleaseContent() override {
    bytes_ = {};
    owner_.reset();
  }

  std::shared_ptr<const void> owner_;
  std::span<const uint8_t> bytes_;
};

}  // namespace quill::platform
