#pragma once
// Remote pictures (avatars, as a rule) shown in UI pictures, fetched once per device and decoded
// once per run. A picture is downloaded from its http or https address through the bundle
// manager's web requests, shown, re-encoded as PNG into the cache folder under its cache key, and
// kept in memory as one shared sprite; later requests are served from memory within the call, or
// after a restart from the cache file through a "file://" request.
//
// Cache key: a 32-bit signed hash of the address's UTF-16 code units (CacheKey). Files cached by
// earlier runs are found by it, so it never changes. Cache file: path() + key in decimal + ".txt"
// (the file holds a PNG whatever its extension). Two addresses with the same key share an entry.
//
// Outcomes: a failed download, a body that is no PNG or JPEG picture, a body longer than
// MAX_IMAGE_BYTES, an address that is not http or https, or a picture whose UI element was destroyed
// meanwhile leave the picture unchanged, write nothing, make no callback, and log why. A cache file
// that cannot be read, is no PNG or does not decode is deleted and the picture fetched again. A
// second request for an address already in flight is dropped without a callback. Cache files are
// written on a worker thread, replacing the old file only once the new one is complete.
//
// A singleton component (MonoSingleton). Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/MonoSingleton.h"
#include "foundation/BackgroundWriter.h"
#include "platform/Ref.h"
#include "platform/Routine.h"

namespace quill {

namespace platform {
class PictureWidget;
class TextureAsset;
}  // namespace platform

class AsyncImageDownload : public MonoSingleton<AsyncImageDownload> {
 public:
  // The picture and the address it was asked for. May throw: the error is logged.
  using Callback = std::function<void(platform::PictureWidget* image, const std::string& url)>;

  // Largest download or cache file accepted.
  static constexpr int64_t MAX_IMAGE_BYTES = int64_t{8} << 20;

  static int32_t CacheKey(std::string_view url);

  // Puts the picture of `url` into `image`, at once or later, then calls `callback(image, url)`
  // if given. An empty url or a null image does nothing.
  void SetAsyncImage(const std::string& url, platform::Ref<platform::PictureWidget> image,
                     Callback callback);

  // The cache folder: the persistent root followed by "/ImageCache/". Empty (memory only) when the
  // engine has no persistent root.
  const std::string& path() const { return m_path; }
  std::string CacheFile(int32_t key) const;

  // Cache files still being written; sprites held in memory.
  size_t PendingWrites() const { return m_writes.size(); }
  size_t CachedCount() const { return m_dicHeadSpr.size(); }

  // Collects finished cache writes (a failed one is logged).
  void OnFrame() override;

 protected:
  void Init() override;

 private:
  platform::Routine LoadLocalImage(std::string url, int32_t key,
                                   platform::Ref<platform::PictureWidget> image, Callback callback);
  platform::Routine DownloadImage(std::string url, int32_t key,
                                  platform::Ref<platform::PictureWidget> image, Callback callback);
  void Show(int32_t key, std::shared_ptr<platform::TextureAsset> sprite,
            platform::PictureWidget& image, const std::string& url, const Callback& callback);
  void SaveToCache(int32_t key, const platform::TextureAsset& texture);

  std::map<int32_t, std::shared_ptr<platform::TextureAsset>> m_dicHeadSpr;
  std::string m_path;
  std::unique_ptr<BackgroundWriter> m_writer;
  std::vector<std::pair<std::string, std::shared_ptr<const BackgroundWriter::Ticket>>> m_writes;
};

}  // namespace quill
