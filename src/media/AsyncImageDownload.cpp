/*
 * Shows a remote picture in a widget by trying memory first, then the cache file, then the
 * network. SetAsyncImage picks the route and starts LoadLocalImage or DownloadImage; each claims
 * the address in m_loading, and the local route falls through to FetchAndShow, which DownloadImage
 * uses too, when the file gives a miss. The routines wait while m_decoder decodes, and a picture
 * that arrives either way ends in Show, which sets the sprite, remembers it and calls back. Init
 * must run before the first request, because it creates the decoder, the writer and the cache
 * path. OnFrame collects the writes that SaveToCache queued.
 */
#include "media/AsyncImageDownload.h"

#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

#include "assetbundles/AssetBundleManager.h"
#include "foundation/CallbackError.h"
#include "foundation/Logger.h"
#include "platform/Engine.h"
#include "platform/Log.h"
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
    // The top bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
    // continuation byte such as 0x80 matches no pattern and gets 0, which marks it invalid.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                     : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F
                                                                                   : lead & 0x07;
    // This bound must hold before the loop below runs, since the loop reads up to length - 1 bytes
    // past the lead.
    bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length: the least code that needs that many bytes. C0 80 decodes to 0 with length
    // 2, which is below 0x80, so it is rejected as overlong.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && code >= kLeast[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      units.push_back(u'\uFFFD');
      // Only one byte is skipped, so the bytes after it are judged on their own: a text ending in
      // E2 82 yields two U+FFFD.
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // Split into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and
      // whose lower ten bits 0x200 give DE00.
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
  // Only the address is lowered, so a prefix must be passed in lower case. The cast to unsigned
  // char is needed because std::tolower is undefined for negative values other than EOF.
  auto startsNoCase = [url](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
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
    if (c == '%') {
      url += "%25";
    } else {
      url += c;
    }
  }
  return url;
}

// A std::exception from the callback ends here as a log line, so a waiting routine still gets to
// remove its address from m_loading.
void Notify(const AsyncImageDownload::Callback& callback, platform::PictureWidget& image,
            const std::string& url) {
  if (!callback) return;
  try {
    callback(&image, url);
  } catch (const std::exception& error) {
    Logger::LogError("AsyncImageDownload callback got exception " + DescribeCallbackError(error));
  }
}

// The wait for a decode. The condition holds a plain pointer: the routine's frame keeps the ticket.
platform::WaitUntil DecodeDone(const PictureDecoder::Ticket& ticket) {
  return platform::WaitUntil{[done = &ticket] { return done->IsDone(); }};
}

}  // namespace

int32_t AsyncImageDownload::CacheKey(std::string_view url) {
  // 1. Two accumulators over the code units taken in pairs; a NUL unit ends the text.
  const std::u16string units = Utf16Units(url);
  // Unsigned, so overflow wraps by definition. For "ab", 5381 * 33 is 177573; h1 becomes 177573 ^
  // 97 = 177604 and h2 becomes 177573 ^ 98 = 177607.
  uint32_t h1 = 5381;
  uint32_t h2 = 5381;
  for (size_t i = 0; i < units.size() && units[i] != 0; i += 2) {
    h1 = (h1 * 33u) ^ units[i];
    // With an odd number of units the last one enters h1 only. Stopping here also keeps the step
    // of two from jumping over a NUL in the second place of a pair.
    if (i + 1 >= units.size() || units[i + 1] == 0) break;
    h2 = (h2 * 33u) ^ units[i + 1];
  }
  return static_cast<int32_t>(h1 + h2 * 1566083941u);
}

void AsyncImageDownload::Init() {
  // Both workers are made before the early return below, because pictures are still downloaded and
  // decoded without a cache folder.
  m_decoder = std::make_unique<PictureDecoder>();
  m_writer = std::make_unique<BackgroundWriter>(1);
  const std::filesystem::path root = GetEngine().GetPaths().persistentRoot;
  if (root.empty()) {
    Logger::LogError("AsyncImageDownload: no persistent folder; pictures are kept in memory only");
    return;
  }
  std::string folder = root.string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  m_path = folder + "/ImageCache/";
  // The error code form reports failure without throwing. m_path stays set even then, so saves are
  // still attempted and OnFrame logs those that fail.
  std::error_code error;
  std::filesystem::create_directories(m_path, error);
  if (error) Logger::LogError("AsyncImageDownload: cannot create {0}: {1}", m_path, error.message());
}

// The key is signed, so key -5 gives a name ending in "/ImageCache/-5.txt". Without a cache folder
// only the bare file name would come back, which is why SetAsyncImage tests m_path first.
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
  // 2.2 From memory, within the call: only an entry of this very address.
  const int32_t key = CacheKey(url);
  if (std::shared_ptr<platform::TextureAsset> cached = Cached(key, url)) {
    image->SetSprite(cached);
    Notify(callback, *image, url);
    return;
  }
  // 2.3 From the cache file, or from the network.
  std::error_code error;
  // A failed file query counts as no file, so the request goes to the network.
  if (!m_path.empty() && std::filesystem::is_regular_file(CacheFile(key), error)) {
    StartRoutine(LoadLocalImage(url, key, std::move(image), std::move(callback)));
  } else {
    StartRoutine(DownloadImage(url, key, std::move(image), std::move(callback)));
  }
}

// The address, image handle and callback are taken by value so that this routine's frame owns
// them; ReadCacheFile and FetchAndShow hold only references to them across their waits.
platform::Routine AsyncImageDownload::LoadLocalImage(std::string url, int32_t key,
                                                     platform::Ref<platform::PictureWidget> image,
                                                     Callback callback) {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  // 3.1
  if (m_loading.contains(url) || manager.CheckWebRequesterExist(url) ||
      manager.CheckWebRequesterExist(FileUrl(CacheFile(key)))) {
    co_return;
  }
  // Claimed before the first wait, so a request that comes in meanwhile finds it. The early exits
  // of both inner routines return here, where the claim is released.
  m_loading.insert(url);
  // 3.2-3.4, then the network when the file is another address's or unusable.
  FileOutcome outcome = FileOutcome::Miss;
  // The outcome stays Miss unless the file's picture decodes, so a refused request, another
  // address's file and a damaged one all lead to the fetch below.
  co_await ReadCacheFile(url, key, image, callback, &outcome);
  if (outcome == FileOutcome::Miss && image) co_await FetchAndShow(url, key, image, callback);
  m_loading.erase(url);
}

platform::Routine AsyncImageDownload::DownloadImage(std::string url, int32_t key,
                                                    platform::Ref<platform::PictureWidget> image,
                                                    Callback callback) {
  // 4.1
  if (m_loading.contains(url) || AssetBundleManager::Instance().CheckWebRequesterExist(url)) co_return;
  // Released after the wait whether or not the fetch succeeded, so an address that failed can be
  // asked for again.
  m_loading.insert(url);
  co_await FetchAndShow(url, key, image, callback);
  m_loading.erase(url);
}

platform::Routine AsyncImageDownload::ReadCacheFile(const std::string& url, int32_t key,
                                                    const platform::Ref<platform::PictureWidget>& image,
                                                    const Callback& callback, FileOutcome* outcome) {
  const std::string file = CacheFile(key);
  // 3.2
  ResourceWebRequester* request = AssetBundleManager::Instance().DownloadWebResourceAsync(FileUrl(file));
  if (request == nullptr) co_return;
  request->SetMaxBodyBytes(MAX_IMAGE_BYTES);
  co_await request;
  // 3.3 Only a PNG that holds this address and decodes is this picture's cache file.
  const std::optional<std::string> error = request->error();
  // The error and the body are taken out before Dispose; the request is not touched after it.
  std::string bytes = error ? std::string() : request->TakeBytes();
  // 3.4
  request->Dispose();
  // A view into bytes, good only until bytes is moved into the decode job. The PNG and address
  // checks therefore come first.
  const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::string damage;
  if (error) {
    damage = *error;
  } else if (!platform::IsPng(data)) {
    damage = "not a PNG";
  } else if (std::optional<std::string> owner = platform::PngNote(data); owner != url) {
    // Another address with the same key, or a file from before addresses were kept: a miss, and
    // the download puts this picture in its place.
    platform::Log("AsyncImageDownload: cache file " + file + " holds " +
                  (owner ? "the picture of another address" : "no address") + "; " + url + " is fetched");
    co_return;
  } else {
    // No address goes with this job, unlike the one in FetchAndShow: the file already is the cache
    // PNG, so none has to be made.
    auto ticket = m_decoder->Submit({std::move(bytes), std::nullopt, 0});
    co_await DecodeDone(*ticket);
    PictureDecoder::Outcome& decoded = ticket->Result();
    if (decoded.image) {
      *outcome = FileOutcome::Skipped;
      // The widget went away during the decode. The outcome is already Skipped, so the caller does
      // not download a picture that has nowhere to go.
      if (!image) co_return;
      *outcome = FileOutcome::Shown;
      Show(key, url, std::make_shared<platform::TextureAsset>(url, std::move(*decoded.image)), *image,
           callback);
      co_return;
    }
    damage = "the PNG does not decode: " + decoded.error.message;
  }
  Logger::LogError("AsyncImageDownload: cache file {0} of {1} is unusable ({2}); it is dropped",
                   file, url, damage);
  // The outcome is still Miss, so a fetch follows if the widget lives. A failed removal is
  // ignored.
  std::error_code removeError;
  std::filesystem::remove(file, removeError);
}

platform::Routine AsyncImageDownload::FetchAndShow(const std::string& url, int32_t key,
                                                   const platform::Ref<platform::PictureWidget>& image,
                                                   const Callback& callback) {
  // 4.2
  ResourceWebRequester* request = AssetBundleManager::Instance().DownloadWebResourceAsync(url);
  if (request == nullptr) co_return;
  request->SetMaxBodyBytes(MAX_IMAGE_BYTES);
  co_await request;
  // 4.3 The body decoded, and its PNG with the address made for the cache, on the decoder's worker.
  const std::optional<std::string> error = request->error();
  std::string body = error ? std::string() : request->TakeBytes();
  // 4.4
  request->Dispose();
  if (error) {
    Logger::LogError("AsyncImageDownload: {0} failed: {1}", url, *error);
    co_return;
  }
  // The address goes with the job only when there is a folder to save to; the same flag later
  // tells a failed cache PNG from one that was not asked for.
  const bool cache = !m_path.empty();
  auto ticket = m_decoder->Submit({std::move(body), cache ? std::optional(url) : std::nullopt, MAX_IMAGE_BYTES});
  co_await DecodeDone(*ticket);
  PictureDecoder::Outcome& decoded = ticket->Result();
  if (!decoded.image) {
    if (decoded.error.kind == platform::BundleErrorKind::BadFormat) {
      Logger::LogError("AsyncImageDownload: {0} is not a PNG or JPEG picture", url);
    } else {
      Logger::LogError("AsyncImageDownload: {0} is refused: {1}", url, decoded.error.message);
    }
    co_return;
  }
  // The widget may have been destroyed during either wait. Leaving before the save means that its
  // picture is neither written nor remembered.
  if (!image) co_return;
  if (!decoded.cachePng.empty()) {
    SaveToCache(key, std::move(decoded.cachePng));
  } else if (cache) {
    // Failing to make the cache PNG costs only the file; the picture is still shown and kept in
    // memory.
    Logger::LogError("AsyncImageDownload: {0} is not cached: {1}", url, decoded.cacheError);
  }
  Show(key, url, std::make_shared<platform::TextureAsset>(url, std::move(*decoded.image)), *image, callback);
}

std::shared_ptr<platform::TextureAsset> AsyncImageDownload::Cached(int32_t key, const std::string& url) {
  auto entry = m_dicHeadSpr.find(key);
  if (entry == m_dicHeadSpr.end() || entry->second.url != url) return nullptr;
  // splice relinks the node without invalidating iterators, so the entry's stored place in m_uses
  // stays correct.
  m_uses.splice(m_uses.end(), m_uses, entry->second.use);  // used now: last to go
  return entry->second.sprite;
}

// The callback comes last, so it sees the sprite in place, and a new request for the address from
// inside it is served from memory if the budget kept the entry.
void AsyncImageDownload::Show(int32_t key, const std::string& url,
                              std::shared_ptr<platform::TextureAsset> sprite,
                              platform::PictureWidget& image, const Callback& callback) {
  image.SetSprite(sprite);
  Remember(key, url, std::move(sprite));
  Notify(callback, image, url);
}

void AsyncImageDownload::Remember(int32_t key, const std::string& url,
                                  std::shared_ptr<platform::TextureAsset> sprite) {
  // The old entry under this key must go first: emplace would not replace it, and its key would
  // stand in m_uses twice.
  if (auto old = m_dicHeadSpr.find(key); old != m_dicHeadSpr.end()) Forget(old);
  // The size is read here because the sprite is moved into the map below.
  m_cachedBytes += static_cast<int64_t>(sprite->Pixels().size());
  m_uses.push_back(key);
  m_dicHeadSpr.emplace(key, CachedSprite{url, std::move(sprite), std::prev(m_uses.end())});
  KeepWithinBudget();
}

// The map entry is erased last, since it supplies both the byte count and the place in m_uses. The
// count balances only if a sprite's pixel size does not change while it is cached.
void AsyncImageDownload::Forget(std::map<int32_t, CachedSprite>::iterator entry) {
  m_cachedBytes -= static_cast<int64_t>(entry->second.sprite->Pixels().size());
  m_uses.erase(entry->second.use);
  m_dicHeadSpr.erase(entry);
}

// With a budget of 100 and sprites of 60 and 50, the older 60 goes and 50 remain. A single sprite
// of 120 is itself dropped and lives on only where it is shown. Each key in m_uses has a map
// entry, so the lookup succeeds.
void AsyncImageDownload::KeepWithinBudget() {
  while (m_cachedBytes > m_memoryBudget && !m_uses.empty()) Forget(m_dicHeadSpr.find(m_uses.front()));
}

void AsyncImageDownload::SetMemoryBudget(int64_t bytes) {
  m_memoryBudget = bytes;
  KeepWithinBudget();
}

void AsyncImageDownload::SaveToCache(int32_t key, std::string png) {
  const std::string file = CacheFile(key);
  // The ticket is kept beside the file name so that OnFrame can report the result and
  // PendingWrites can count it.
  m_writes.emplace_back(file, m_writer->Submit({file, std::move(png), {}}));
}

void AsyncImageDownload::OnFrame() {
  std::erase_if(m_writes, [](const auto& write) {
    // Unfinished writes stay in the list and are looked at again next frame.
    if (!write.second->IsDone()) return false;
    if (!write.second->Error().empty()) {
      Logger::LogError("AsyncImageDownload: cannot write {0}: {1}", write.first,
                       write.second->Error());
    }
    return true;
  });
}

}  // namespace quill
