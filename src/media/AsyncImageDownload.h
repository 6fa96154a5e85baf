#pragma once
// Remote pictures (avatars, as a rule) shown in UI pictures, fetched once per device and decoded
// once per run. A picture is downloaded from its http or https address through the bundle
// manager's web requests, shown, re-encoded as PNG into the cache folder under its cache key, and
// kept in memory as one shared sprite; later requests are served from memory within the call, or
// after a restart from the cache file through a "file://" request.
//
// Cache key: a 32-bit signed hash of the address's UTF-16 code units (CacheKey). Files cached by
// earlier runs are found by it, so it never changes. Cache file: path() + key in decimal + ".txt"
// (the file holds a PNG whatever its extension). Because different addresses can share a key, an
// entry keeps its address (in memory beside the sprite; in the file as a note inside the PNG, so
// picture and address are written and replaced together), and an entry of another address is a
// miss: the picture is fetched and takes the key's place. A cache file without an address (from an
// older shell) is a miss the same way.
//
// Memory: sprites are kept up to MAX_CACHED_BYTES of pixels (SetMemoryBudget changes it); past it
// the entry used longest ago goes first. A sprite still shown stays alive in its pictures.
//
// Pictures are decoded on a worker (PictureDecoder), never in a frame, and a picture that declares
// more than 4096 x 4096 pixels is refused before it is decoded ("too large: 30000×30000 ...").
//
// Outcomes: a failed download, a body that is no PNG or JPEG picture or is too large, a body
// longer than MAX_IMAGE_BYTES, an address that is not http or https, or a picture whose UI element
// was destroyed meanwhile leave the picture unchanged, write nothing, make no callback, and log
// why. A cache file that cannot be read, is no PNG or does not decode is deleted and the picture
// fetched again. A second request for an address already being fetched or decoded is dropped
// without a callback. Cache files are written on a worker thread, replacing the old file only once
// the new one is complete.
//
// A singleton component (MonoSingleton). Main thread only.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/MonoSingleton.h"
#include "foundation/BackgroundWriter.h"
#include "foundation/PictureDecoder.h"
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
  // Pixels kept in memory: some 2,000 avatars of 128 x 128, or two pictures at the full budget.
  static constexpr int64_t MAX_CACHED_BYTES = int64_t{128} << 20;

  static int32_t CacheKey(std::string_view url);

  // Puts the picture of `url` into `image`, at once or later, then calls `callback(image, url)`
  // if given. An empty url or a null image does nothing.
  void SetAsyncImage(const std::string& url, platform::Ref<platform::PictureWidget> image,
                     Callback callback);

  // The cache folder: the persistent root followed by "/ImageCache/". Empty (memory only) when the
  // engine has no persistent root.
  const std::string& path() const { return m_path; }
  std::string CacheFile(int32_t key) const;

  // Cache files still being written; sprites held in memory and their pixel bytes.
  size_t PendingWrites() const { return m_writes.size(); }
  size_t CachedCount() const { return m_dicHeadSpr.size(); }
  int64_t CachedBytes() const { return m_cachedBytes; }
  // The most pixel bytes kept in memory; entries used longest ago go until the rest fit.
  void SetMemoryBudget(int64_t bytes);

  // Collects finished cache writes (a failed one is logged).
  void OnFrame() override;

 protected:
  void Init() override;

 private:
  struct CachedSprite {
    std::string url;
    std::shared_ptr<platform::TextureAsset> sprite;
    std::list<int32_t>::iterator use;  // its place in m_uses
  };
  enum class FileOutcome { Shown, Skipped, Miss };

  platform::Routine LoadLocalImage(std::string url, int32_t key,
                                   platform::Ref<platform::PictureWidget> image, Callback callback);
  platform::Routine DownloadImage(std::string url, int32_t key,
                                  platform::Ref<platform::PictureWidget> image, Callback callback);
  platform::Routine ReadCacheFile(const std::string& url, int32_t key,
                                  const platform::Ref<platform::PictureWidget>& image,
                                  const Callback& callback, FileOutcome* outcome);
  platform::Routine FetchAndShow(const std::string& url, int32_t key,
                                 const platform::Ref<platform::PictureWidget>& image,
                                 const Callback& callback);
  // The picture of `url` under `key`, or null (an entry of another address is none).
  std::shared_ptr<platform::TextureAsset> Cached(int32_t key, const std::string& url);
  void Show(int32_t key, const std::string& url, std::shared_ptr<platform::TextureAsset> sprite,
            platform::PictureWidget& image, const Callback& callback);
  void Remember(int32_t key, const std::string& url, std::shared_ptr<platform::TextureAsset> sprite);
  void Forget(std::map<int32_t, CachedSprite>::iterator entry);
  void KeepWithinBudget();
  void SaveToCache(int32_t key, std::string png);

  std::map<int32_t, CachedSprite> m_dicHeadSpr;
  std::list<int32_t> m_uses;  // keys, used longest ago first
  int64_t m_cachedBytes = 0;
  int64_t m_memoryBudget = MAX_CACHED_BYTES;
  std::set<std::string, std::less<>> m_loading;  // addresses being fetched or decoded
  std::string m_path;
  std::unique_ptr<PictureDecoder> m_decoder;
  std::unique_ptr<BackgroundWriter> m_writer;
  std::vector<std::pair<std::string, std::shared_ptr<const BackgroundWriter::Ticket>>> m_writes;
};

}  // namespace quill
