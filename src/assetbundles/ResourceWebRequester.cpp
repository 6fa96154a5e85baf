/*
 * Carries one web request on a pooled object from set-up through polling and decoding to release.
 * Init clears what the previous user left, Start creates the platform request in www, and Update
 * sets isOver, which IsDone, Progress and Withdraw read. The result readers go through www, so
 * they give empty values once Dispose has cleared it. A requester returns to the pool either from
 * Dispose or, while tracked, from Untrack.
 */
#include "assetbundles/ResourceWebRequester.h"

#include "foundation/Logger.h"
#include "platform/Log.h"

namespace quill {

ResourceWebRequester* ResourceWebRequester::Get() { return pool.Get(); }

void ResourceWebRequester::Recycle(ResourceWebRequester* creater) { pool.Recycle(creater); }

// The body limit and sink are reset here, so setting them counts only between Init and Start.
void ResourceWebRequester::Init(std::string name, std::string url, bool noCache) {
  assetbundleName_ = std::move(name);
  url_ = std::move(url);
  noCache_ = noCache;
  maxBodyBytes_ = 0;
  bodySink_ = nullptr;
  www.reset();
  decodedBundle_ = nullptr;
  decodedTexture_ = nullptr;
  isOver = false;
}

void ResourceWebRequester::Start(std::shared_ptr<platform::TransferLane> lane) {
  try {
    platform::WebRequestOptions options;
    options.maxBodyBytes = maxBodyBytes_;
    options.lane = std::move(lane);
    options.bodySink = std::move(bodySink_);
    www.emplace(platform::WebRequest::Get(url_, std::move(options)));
  } catch (const std::exception&) {
    www.reset();
  }
  // A request that could not be created counts as done, otherwise a caller polling IsDone would
  // wait forever.
  if (!www) {
    Logger::LogError("New www failed!!!");
    isOver = true;
  }
}

void ResourceWebRequester::Update() {
  if (isOver || !www) return;
  // An error ends the wait even while the platform still reports the request as running.
  isOver = www->IsDone() || !www->Error().empty();
}

float ResourceWebRequester::Progress() const {
  if (isOver) return 1.0f;
  return www ? www->Progress() : 0.0f;
}

bool ResourceWebRequester::notFound() const {
  if (!www) return false;
  const long status = www->StatusCode();
  // Status 0 means no HTTP answer, so a missing local file is recognized by the start of the
  // platform's error text and depends on that wording.
  return status == 404 || status == 410 || (status == 0 && www->Error().starts_with("missing file: "));
}

void ResourceWebRequester::Dispose() {
  if (!IsAlive()) {
    platform::LogWarning("ResourceWebRequester " + std::to_string(sequence_) +
                         " was already disposed; the second Dispose is ignored");
    return;
  }
  if (www) {
    www->Dispose();
    www.reset();
  }
  decodedBundle_ = nullptr;
  decodedTexture_ = nullptr;
  bodySink_ = nullptr;
  isOver = true;
  // Recycling a tracked requester at once would let Get hand it out again while the manager still
  // holds the pointer.
  if (tracked_) {
    EndLease();  // the manager drops it at its next frame and recycles it then
  } else {
    Recycle(this);
  }
}

bool ResourceWebRequester::Withdraw() {
  if (!IsAlive() || isOver) return false;
  // Without www the request never started and is simply disposed; if the platform refuses, the
  // requester stays alive and keeps running.
  if (www && !www->Withdraw()) return false;
  Dispose();
  return true;
}

// A requester still alive here is not recycled: its later Dispose finds tracked_ false and does
// that itself.
void ResourceWebRequester::Untrack() {
  tracked_ = false;
  if (!IsAlive()) Recycle(this);
}

std::span<const uint8_t> ResourceWebRequester::bytes() const {
  return www ? www->Bytes() : std::span<const uint8_t>();
}

std::string_view ResourceWebRequester::text() const {
  return www ? www->Text() : std::string_view();
}

std::string ResourceWebRequester::TakeBytes() { return www ? www->TakeBody() : std::string(); }

std::shared_ptr<platform::Bundle> ResourceWebRequester::assetbundle() {
  // A decoded bundle is kept and shared by later calls; a failed decode is not remembered, so the
  // next call tries and logs again.
  if (decodedBundle_ || !www || !www->IsDone() || !www->Error().empty()) return decodedBundle_;
  auto decoded = platform::Bundle::Decode(www->Bytes());
  if (!decoded) {
    Logger::LogError("ResourceWebRequester: {0} is no bundle: {1}", url_,
                     decoded.Error().ToString());
    return nullptr;
  }
  decodedBundle_ = std::move(*decoded);
  return decodedBundle_;
}

std::shared_ptr<platform::TextureAsset> ResourceWebRequester::texture() {
  if (decodedTexture_ || !www || !www->IsDone() || !www->Error().empty()) return decodedTexture_;
  auto image = platform::DecodeImage(www->Bytes());
  if (!image) return nullptr;
  decodedTexture_ = std::make_shared<platform::TextureAsset>(url_, std::move(*image));
  return decodedTexture_;
}

std::optional<std::string> ResourceWebRequester::error() const {
  if (!www || www->Error().empty()) return std::nullopt;
  return www->Error();
}

}  // namespace quill
