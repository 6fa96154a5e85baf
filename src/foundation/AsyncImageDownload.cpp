/*
 * Fills UI pictures from three levels: sprites in memory, PNG files in a cache folder, and the
 * network. SetAsyncImage hashes the address with CacheKey and takes the first level that has the
 * key. The file and network levels are coroutines that wait for a web request and, on success, end
 * in Show, which sets the sprite, stores it in memory and makes the callback. LoadLocalImage falls
 * back to DownloadImage when the file is unusable; DownloadImage also passes the picture to
 * SaveToCache. Init must run first, as it makes the writer and the path.
 */
#include "foundation/AsyncImageDownload.h"

#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

#include "assetbundles/AssetBundleManager.h"
#include "foundation/CallbackError.h"
#include "foundation/Logger.h"
#include "platform/Engine.h"
#include "platform/bundle/Texture.h"
#include "platform/image/ImageCodec.h"
#include "platform/ui/PictureWidget.h"

namespace quill {

namespace {

// The UTF-16 code units of UTF-8 text. A byte that starts no valid sequence (a stray continuation
// byte, an overlong or cut-short sequence, a surrogate or a value past U+10FFFF) becomes U+FFFD.
std::u16string Utf16Units(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                     : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F
                                                                                   : lead & 0x07;
    bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // Least code point allowed per length, which rejects overlong forms: C0 80 decodes to 0, below
    // the 0x80 needed for two bytes.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && code >= kLeast[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      units.push_back(u'\uFFFD');
      // Only the lead byte is skipped, so the bytes after it are examined again: E2 82 41 gives
      // U+FFFD twice, then 'A'.
      ++i;
      continue;
    }
    // Above U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, which gives 0xD83D
    // and 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
    i += static_cast<size_t>(length);
  }
  return units;
}

bool IsNetworkUrl(std::string_view url) {
  auto startsNoCase = [url](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      // The prefixes are lower case, so only the address is folded. The cast matters because
      // tolower is undefined for negative char values.
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  return startsNoCase("http://") || startsNoCase("https://");
}

// "file://" + the path; a '%' is escaped because file addresses are percent-decoded.
std::string FileUrl(const std::string& file) {
  std::string url = "file://";
  for (char c : file) {
    // A folder named "a%20b" becomes "a%2520b", which decodes back to the real name instead of "a
    // b".
    if (c == '%') {
      url += "%25";
    } else {
      url += c;
    }
  }
  return url;
}

void Notify(const AsyncImageDownload::Callback& callback, platform::PictureWidget& image,
            const std::string& url) {
  if (!callback) return;
  try {
    callback(&image, url);
  } catch (const std::exception& error) {
    Logger::LogError("AsyncImageDownload callback got exception " + DescribeCallbackError(error));
  }
}

}  // namespace

int32_t AsyncImageDownload::CacheKey(std::string_view url) {
  // 1. Two accumulators over the code units taken in pairs; a NUL unit ends the text.
  const std::u16string units = Utf16Units(url);
  uint32_t h1 = 5381;
  uint32_t h2 = 5381;
  // For "abc", h1 takes 'a' and 'c' and h2 takes 'b'. For "a", h1 becomes (5381 * 33) ^ 97 =
  // 177604, h2 stays 5381, and the key is 372029373. The arithmetic is unsigned so that overflow
  // wraps; the final cast can make the key negative.
  for (size_t i = 0; i < units.size() && units[i] != 0; i += 2) {
    h1 = (h1 * 33u) ^ units[i];
    if (i + 1 >= units.size() || units[i + 1] == 0) break;
    h2 = (h2 * 33u) ^ units[i + 1];
  }
  return static_cast<int32_t>(h1 + h2 * 1566083941u);
}

void AsyncImageDownload::Init() {
  // One worker takes the jobs in the order submitted, so two writes of the same cache file cannot
  // overlap. The writer is made before the early return below.
  m_writer = std::make_unique<BackgroundWriter>(1);
  const std::filesystem::path root = GetEngine().GetPaths().persistentRoot;
  if (root.empty()) {
    Logger::LogError("AsyncImageDownload: no persistent folder; pictures are kept in memory only");
    return;
  }
  std::string folder = root.string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // m_path is set only here. While it is empty, SetAsyncImage skips the cache file and SaveToCache
  // returns at once.
  m_path = folder + "/ImageCache/";
  std::error_code error;
  std::filesystem::create_directories(m_path, error);
  if (error) Logger::LogError("AsyncImageDownload: cannot create {0}: {1}", m_path, error.message());
}

std::string AsyncImageDownload::CacheFile(int32_t key) const {
  return m_path + std::to_string(key) + ".txt";
}

void AsyncImageDownload::SetAsyncImage(const std::string& url,
                                       platform::Ref<platform::PictureWidget> image,
                                       Callback callback) {
  // 2.1
  if (url.empty() || !image) return;
  if (!IsNetworkUrl(url)) {
    Logger::LogError("AsyncImageDownload: {0} is not an http or https address", url);
    return;
  }
  // 2.2 From memory, within the call.
  const int32_t key = CacheKey(url);
  // On a hit the callback runs before SetAsyncImage returns, so callers must be ready for it by
  // then.
  if (auto cached = m_dicHeadSpr.find(key); cached != m_dicHeadSpr.end()) {
    image->SetSprite(cached->second);
    Notify(callback, *image, url);
    return;
  }
  // 2.3 From the cache file, or from the network.
  std::error_code error;
  // The error_code overload does not throw; if the file cannot be examined the result is false and
  // the picture is downloaded.
  if (!m_path.empty() && std::filesystem::is_regular_file(CacheFile(key), error)) {
    StartRoutine(LoadLocalImage(url, key, std::move(image), std::move(callback)));
  } else {
    StartRoutine(DownloadImage(url, key, std::move(image), std::move(callback)));
  }
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references to the caller's strings could dangle after the first wait.
platform::Routine AsyncImageDownload::LoadLocalImage(std::string url, int32_t key,
                                                     platform::Ref<platform::PictureWidget> image,
                                                     Callback callback) {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  const std::string file = CacheFile(key);
  const std::string fileUrl = FileUrl(file);
  // 3.1
  if (manager.CheckWebRequesterExist(url) || manager.CheckWebRequesterExist(fileUrl)) co_return;
  // 3.2
  ResourceWebRequester* request = manager.DownloadWebResourceAsync(fileUrl);
  if (request == nullptr) co_return;
  request->SetMaxBodyBytes(MAX_IMAGE_BYTES);
  co_await request;
  // 3.3 Only a PNG that decodes is a cache file; anything else is dropped and fetched again.
  std::string damage;
  std::shared_ptr<platform::TextureAsset> texture;
  // The order matters: the bytes are examined only when the request had no error, and decoded only
  // when they are PNG. The texture is held by its own shared_ptr, so it outlives Dispose.
  if (auto error = request->error()) {
    damage = *error;
  } else if (!platform::IsPng(request->bytes())) {
    damage = "not a PNG";
  } else if (texture = request->texture(); texture == nullptr) {
    damage = "the PNG does not decode";
  }
  // 3.4
  request->Dispose();
  // The element may have been destroyed during the wait, so the handle is tested again before it
  // is dereferenced.
  if (texture) {
    if (image) Show(key, std::move(texture), *image, url, callback);
    co_return;
  }
  Logger::LogError("AsyncImageDownload: cache file {0} of {1} is unusable ({2}); it is dropped",
                   file, url, damage);
  std::error_code removeError;
  // The file is removed even when the element is gone; otherwise the next request for this key
  // would pick the same unusable file again.
  std::filesystem::remove(file, removeError);
  if (image) co_await DownloadImage(std::move(url), key, std::move(image), std::move(callback));
}

platform::Routine AsyncImageDownload::DownloadImage(std::string url, int32_t key,
                                                    platform::Ref<platform::PictureWidget> image,
                                                    Callback callback) {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  // 4.1
  if (manager.CheckWebRequesterExist(url)) co_return;
  // 4.2
  ResourceWebRequester* request = manager.DownloadWebResourceAsync(url);
  if (request == nullptr) co_return;
  request->SetMaxBodyBytes(MAX_IMAGE_BYTES);
  co_await request;
  // 4.3
  std::optional<std::string> error = request->error();
  // Error and texture are both copied out before Dispose, after which the request is not touched.
  std::shared_ptr<platform::TextureAsset> texture = error ? nullptr : request->texture();
  // 4.4
  request->Dispose();
  if (error) {
    Logger::LogError("AsyncImageDownload: {0} failed: {1}", url, *error);
    co_return;
  }
  if (!texture) {
    Logger::LogError("AsyncImageDownload: {0} is not a PNG or JPEG picture", url);
    co_return;
  }
  if (!image) co_return;
  // Saving comes before Show because the call to Show moves the texture away.
  SaveToCache(key, *texture);
  Show(key, std::move(texture), *image, url, callback);
}

void AsyncImageDownload::Show(int32_t key, std::shared_ptr<platform::TextureAsset> sprite,
                              platform::PictureWidget& image, const std::string& url,
                              const Callback& callback) {
  image.SetSprite(sprite);
  // Stored before the callback runs, so a callback that asks for the same address again is served
  // from memory. An existing entry under the key is replaced.
  m_dicHeadSpr[key] = std::move(sprite);
  Notify(callback, image, url);
}

// Encoding runs on the calling thread; only the file write goes to the worker.
void AsyncImageDownload::SaveToCache(int32_t key, const platform::TextureAsset& texture) {
  if (m_path.empty()) return;
  auto png = platform::EncodePng(texture.Width(), texture.Height(), texture.Pixels());
  if (!png) {
    Logger::LogError("AsyncImageDownload: cannot encode {0} as PNG: {1}", texture.Name(),
                     png.Error().ToString());
    return;
  }
  // LoadLocalImage applies the same limit when reading, so a larger file would be rejected and
  // deleted on its next use.
  if (static_cast<int64_t>(png->size()) > MAX_IMAGE_BYTES) {
    Logger::LogError("AsyncImageDownload: {0} is not cached: its PNG is larger than {1} bytes",
                     texture.Name(), MAX_IMAGE_BYTES);
    return;
  }
  const std::string file = CacheFile(key);
  m_writes.emplace_back(file, m_writer->Submit({file, std::string(png->begin(), png->end()), {}}));
}

void AsyncImageDownload::OnFrame() {
  // Error may be read only once IsDone is true; unfinished tickets stay in the list for a later
  // frame.
  std::erase_if(m_writes, [](const auto& write) {
    if (!write.second->IsDone()) return false;
    if (!write.second->Error().empty()) {
      Logger::LogError("AsyncImageDownload: cannot write {0}: {1}", write.first,
                       write.second->Error());
    }
    return true;
  });
}

}  // namespace quill
