#pragma once
// One request through the platform's web requests, reused through a pool: every file read,
// download and bundle load of the content system goes through one.
//
// Use: Get, Init, Start (the bundle manager queues and starts), Update once per frame until
// IsDone, read the results, Dispose (which returns the requester to the pool; do not touch it
// afterwards). Requesters are never destroyed; the pool only grows. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assetbundles/ResourceAsyncOperation.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/Texture.h"
#include "platform/web/WebRequest.h"

#include "assetbundles/OperationPool.h"

namespace quill {

class ResourceWebRequester final : public ResourceAsyncOperation {
 public:
  // The requester released longest ago, or a new one numbered with the next sequence.
  static ResourceWebRequester* Get();
  static void Recycle(ResourceWebRequester* creater);

  void Init(std::string name, std::string url, bool noCache = false);
  // A longer body ends the request with an error (see WebRequestOptions: 0, as Init leaves it, is
  // the default limit of a network request). Set before Start. Returns this requester.
  ResourceWebRequester* SetMaxBodyBytes(int64_t bytes) {
    maxBodyBytes_ = bytes;
    return this;
  }
  // The body of a success goes to `sink` on the network worker thread as the request ends (see
  // WebRequestOptions::bodySink); bytes and text are then empty. Set before Start.
  ResourceWebRequester* SetBodySink(platform::BodySink sink) {
    bodySink_ = std::move(sink);
    return this;
  }
  // Starts the platform request, waiting for its turn in `lane` when one is given.
  void Start(std::shared_ptr<platform::TransferLane> lane = nullptr);

  void Update() override;
  bool IsDone() const override { return isOver; }
  float Progress() const override;
  // Aborts and releases the platform request, then returns this requester to the pool (once the
  // bundle manager no longer holds it). A second Dispose is logged and ignored.
  void Dispose() override;
  // Disposes the requester only if its request has not reached the network yet (not started, or
  // waiting for its lane's turn); true when it did.
  bool Withdraw();

  // The bundle manager holds the requester in its queue or among the running ones; a requester
  // disposed meanwhile goes back to the pool only when the manager lets it go (Untrack).
  void Track() { tracked_ = true; }
  void Untrack();

  int32_t Sequence() const { return sequence_; }
  bool noCache() const { return noCache_; }
  const std::string& assetbundleName() const { return assetbundleName_; }
  const std::string& url() const { return url_; }

  // Results, valid after Start and before Dispose.
  std::span<const uint8_t> bytes() const;
  std::string_view text() const;
  // Moves the body out; bytes, text and the decoders see an empty body afterwards.
  std::string TakeBytes();
  // Decoded from the body on first use; null when the body is no bundle (the reason is logged).
  std::shared_ptr<platform::Bundle> assetbundle();
  // Decoded from the body on first use; null when the body is no PNG or JPEG.
  std::shared_ptr<platform::TextureAsset> texture();
  // The platform's error text, or none when it reports none (or an empty one).
  std::optional<std::string> error() const;
  // The service has no such file: HTTP 404 or 410, or a missing local file.
  bool notFound() const;

  // Requesters ever created (the last sequence number handed out).
  static int32_t CreatedCount() { return pool.Created(); }
  static size_t PooledCount() { return pool.Idle(); }

 private:
  explicit ResourceWebRequester(int32_t number) : sequence_(number) {}

  friend class OperationPool<ResourceWebRequester>;
  inline static OperationPool<ResourceWebRequester> pool;

  const int32_t sequence_;
  std::optional<platform::WebRequest> www;
  bool isOver = false;
  bool tracked_ = false;
  bool noCache_ = false;
  int64_t maxBodyBytes_ = 0;
  platform::BodySink bodySink_;
  std::string assetbundleName_;
  std::string url_;
  std::shared_ptr<platform::Bundle> decodedBundle_;
  std::shared_ptr<platform::TextureAsset> decodedTexture_;
};

}  // namespace quill
