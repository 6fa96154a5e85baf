// Ogg Vorbis clips, read from memory through libvorbisfile.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/bundle/Audio.h"

namespace quill::platform {

namespace {

constexpr int kMaxChannels = 16;
constexpr long kMaxSampleRate = 768000;
// Longest clip decoded whole; a longer one is music to stream, not an effect.
constexpr uint64_t kMaxDecodedFrames = uint64_t{60} * 60 * 192000;

BundleError OggError(BundleErrorKind kind, const std::string& message) {
  return MakeBundleError(kind, "ogg: " + message);
}

struct MemoryFile {
  std::span<const uint8_t> bytes;
  size_t position = 0;
};

// Follows the fread contract that vorbisfile expects: whole items only, and a short or zero count
// at the end of the data. With 10 bytes left, size 4 and count 5, it copies 2 items and moves on
// by 8 bytes.
size_t Read(void* out, size_t size, size_t count, void* source) {
  auto* file = static_cast<MemoryFile*>(source);
  if (size == 0) return 0;
  const size_t items = std::min(count, (file->bytes.size() - file->position) / size);
  std::memcpy(out, file->bytes.data() + file->position, items * size);
  file->position += items * size;
  return items;
}

// SEEK_SET leaves the base at 0. A target equal to the size is accepted, since vorbisfile seeks to
// the end to learn the length. A refused seek leaves the position alone, so it stays within the
// span and the subtraction in Read cannot wrap.
int Seek(void* source, ogg_int64_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(source);
  const auto size = static_cast<ogg_int64_t>(file->bytes.size());
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(file->position);
  if (whence == SEEK_END) base = size;
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > size) return -1;
  file->position = static_cast<size_t>(target);
  return 0;
}

long Tell(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->position); }

const char* Reason(int code) {
  switch (code) {
    case OV_ENOTVORBIS: return "not a Vorbis stream";
    case OV_EBADHEADER: return "damaged Vorbis header";
    case OV_EVERSION: return "unsupported Vorbis version";
    case OV_EREAD: return "read error";
    case OV_EFAULT: return "decoder fault";
    case OV_HOLE: return "damaged or missing data";
    case OV_EBADLINK: return "damaged stream link";
    default: return "cannot be decoded";
  }
}

// An open Vorbis stream over memory; closed with the object.
class OggStream {
 public:
  // Holds a view, not a copy: the bytes must outlive this object.
  explicit OggStream(std::span<const uint8_t> bytes) : file_{bytes} {}
  ~OggStream() {
    if (open_) ov_clear(&vf_);
  }
  // A copy would share the decoder's allocations, which both destructors would then release, and
  // its `vf_` would still point at the first object's `file_`.
  OggStream(const OggStream&) = delete;
  OggStream& operator=(const OggStream&) = delete;

  // Call once, before DecodeAll, which reads from the `vf_` opened here.
  BundleResult<AudioInfo> Open() {
    // No close callback, because the memory belongs to the caller.
    const ov_callbacks callbacks{&Read, &Seek, nullptr, &Tell};
    if (int code = ov_open_callbacks(&file_, &vf_, nullptr, 0, callbacks); code != 0) {
      return OggError(BundleErrorKind::BadFormat, Reason(code));
    }
    // Set only after success: a failed open leaves nothing for ov_clear to release. The early
    // returns below rely on the destructor to close the stream.
    open_ = true;
    const vorbis_info* info = ov_info(&vf_, -1);
    // Each chained link may have its own rate and channel count, while AudioInfo has room for one
    // of each.
    if (ov_streams(&vf_) != 1) return OggError(BundleErrorKind::BadFormat, "chained streams are not supported");
    if (info == nullptr || info->channels <= 0 || info->channels > kMaxChannels) {
      return OggError(BundleErrorKind::BadFormat, "unsupported channel count");
    }
    if (info->rate <= 0 || info->rate > kMaxSampleRate) {
      return OggError(BundleErrorKind::BadFormat, "unsupported sample rate");
    }
    const ogg_int64_t frames = ov_pcm_total(&vf_, -1);
    if (frames < 0) return OggError(BundleErrorKind::Truncated, "the length cannot be read");
    return AudioInfo{AudioCodec::OggVorbis, info->channels, static_cast<int>(info->rate),
                     static_cast<uint64_t>(frames)};
  }

  BundleResult<DecodedAudio> DecodeAll(const AudioInfo& info) {
    if (info.frames > kMaxDecodedFrames) return OggError(BundleErrorKind::LimitExceeded, "clip too long");
    DecodedAudio audio;
    audio.channels = info.channels;
    audio.sampleRate = info.sampleRate;
    // Sized from the length the stream states, which is why the frame limit is tested first.
    audio.samples.reserve(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    for (;;) {
      float** pcm = nullptr;
      int section = 0;
      // Returns at most 4096 frames, often fewer. The `pcm` buffers belong to the decoder and hold
      // only until the next read.
      const long frames = ov_read_float(&vf_, &pcm, 4096, &section);
      if (frames == 0) break;
      // vorbisfile could carry on after a hole, but here a gap fails the whole clip.
      if (frames < 0) return OggError(BundleErrorKind::Corrupt, Reason(static_cast<int>(frames)));
      for (long f = 0; f < frames; ++f) {
        // Turns one array per channel into interleaved samples: stereo comes out as L0 R0 L1 R1.
        for (int c = 0; c < info.channels; ++c) audio.samples.push_back(pcm[c][f]);
      }
      // Stops a stream that runs past its stated length; the inequality below then fails it.
      if (audio.FrameCount() > info.frames) break;
    }
    if (audio.FrameCount() != info.frames) {
      return OggError(BundleErrorKind::Truncated, "the stream ends before its stated length");
    }
    return audio;
  }

 private:
  MemoryFile file_;
  OggVorbis_File vf_{};
  bool open_ = false;
};

}  // namespace

BundleResult<AudioInfo> ReadOggVorbisInfo(std::span<const uint8_t> file) {
  OggStream stream(file);
  return stream.Open();
}

BundleResult<DecodedAudio> DecodeOggVorbis(std::span<const uint8_t> file) {
  OggStream stream(file);
  auto info = stream.Open();
  if (!info) return info.Error();
  return stream.DecodeAll(*info);
}

}  // namespace quill::platform
