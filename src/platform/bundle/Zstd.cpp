/*
 * Packs and unpacks single zstd frames, either plain or as a patch against a base. Both
 * compressors record the content size in the frame header, and both decompressors first run
 * ZstdCheckFrame, which needs it there. The compress and decompress calls return one number that
 * is either a byte count or an error code, so it goes through ZSTD_isError before it is used as a
 * size. Plain decompression reuses one context per thread, while the other operations create their
 * own and free it on return.
 */
#include "platform/bundle/Zstd.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_decompressBound
#include <zstd.h>

#include <memory>
#include <string>

namespace quill::platform {

namespace {
struct CCtxDeleter {
  void operator()(ZSTD_CCtx* ctx) const { ZSTD_freeCCtx(ctx); }
};
struct DCtxDeleter {
  void operator()(ZSTD_DCtx* ctx) const { ZSTD_freeDCtx(ctx); }
};

BundleError ZstdError(BundleErrorKind kind, const char* what, size_t code) {
  return MakeBundleError(kind, std::string(what) + ": " + ZSTD_getErrorName(code));
}

// One decompression context per thread: creating one per asset costs more than small assets take
// to decompress.
ZSTD_DCtx* ThreadDCtx() {
  // Created on the thread's first call and freed when the thread ends. It can be null if creation
  // failed, so the caller has to check.
  thread_local std::unique_ptr<ZSTD_DCtx, DCtxDeleter> ctx(ZSTD_createDCtx());
  return ctx.get();
}
}  // namespace

BundleResult<std::vector<uint8_t>> ZstdCompress(std::span<const uint8_t> input, int level) {
  std::unique_ptr<ZSTD_CCtx, CCtxDeleter> ctx(ZSTD_createCCtx());
  if (!ctx) return MakeBundleError(BundleErrorKind::LimitExceeded, "zstd: out of memory");
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, level);
  // Stores a checksum of the content, which the decoder compares after decoding.
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_contentSizeFlag, 1);
  // The bound is the worst case for this input size, so the output cannot run out of room; the
  // resize below cuts it to the bytes written.
  std::vector<uint8_t> out(ZSTD_compressBound(input.size()));
  size_t written = ZSTD_compress2(ctx.get(), out.data(), out.size(), input.data(), input.size());
  if (ZSTD_isError(written)) return ZstdError(BundleErrorKind::BadFormat, "zstd compress", written);
  out.resize(written);
  return out;
}

BundleStatus ZstdCheckFrame(std::span<const uint8_t> frame, uint64_t contentSize) {
  // Reads the header only. The two special results are ruled out before the value is compared as a
  // size.
  unsigned long long declared = ZSTD_getFrameContentSize(frame.data(), frame.size());
  if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN) {
    return MakeBundleError(BundleErrorKind::Corrupt, "zstd frame header damaged or without size");
  }
  if (declared != contentSize) {
    return MakeBundleError(BundleErrorKind::Corrupt, "zstd frame size differs from the index");
  }
  // Walks the block headers without decoding. A 100-byte frame followed by 4 stray bytes gives 100
  // against a span of 104 and is refused.
  size_t frameSize = ZSTD_findFrameCompressedSize(frame.data(), frame.size());
  if (ZSTD_isError(frameSize)) return ZstdError(BundleErrorKind::Corrupt, "zstd frame", frameSize);
  if (frameSize != frame.size()) {
    return MakeBundleError(BundleErrorKind::Corrupt, "bytes after the zstd frame");
  }
  unsigned long long bound = ZSTD_decompressBound(frame.data(), frame.size());
  if (bound == ZSTD_CONTENTSIZE_ERROR || bound < contentSize) {
    return MakeBundleError(BundleErrorKind::Corrupt, "zstd frame too small for its recorded size");
  }
  return {};
}

BundleStatus ZstdDecompressExact(std::span<const uint8_t> frame, std::span<uint8_t> output) {
  // The buffer's size serves as the expected content size, so a mismatch is refused before
  // anything is written.
  if (auto status = ZstdCheckFrame(frame, output.size()); !status) return status;
  ZSTD_DCtx* ctx = ThreadDCtx();
  if (ctx == nullptr) return MakeBundleError(BundleErrorKind::LimitExceeded, "zstd: out of memory");
  size_t produced =
      ZSTD_decompressDCtx(ctx, output.data(), output.size(), frame.data(), frame.size());
  if (ZSTD_isError(produced)) return ZstdError(BundleErrorKind::Corrupt, "zstd", produced);
  if (produced != output.size()) {
    return MakeBundleError(BundleErrorKind::Corrupt, "zstd frame shorter than recorded");
  }
  return {};
}

namespace {
// The smallest window log whose window covers `bytes`, held between the library's minimum and
// kZstdPatchWindowLogMax. For 6 MiB, 2^22 is too small and 2^23 (8 MiB) fits, so it returns 23;
// above 128 MiB it stays at 27.
int PatchWindowLog(size_t bytes) {
  int log = ZSTD_WINDOWLOG_MIN;
  while (log < kZstdPatchWindowLogMax && (size_t{1} << log) < bytes) ++log;
  return log;
}
}  // namespace

BundleResult<std::vector<uint8_t>> ZstdCreatePatch(std::span<const uint8_t> base,
                                                   std::span<const uint8_t> target, int level) {
  std::unique_ptr<ZSTD_CCtx, CCtxDeleter> ctx(ZSTD_createCCtx());
  if (!ctx) return MakeBundleError(BundleErrorKind::LimitExceeded, "zstd: out of memory");
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_contentSizeFlag, 1);
  // The base sits just before the target in the match history, so the window has to span both for
  // late target bytes to reach early base bytes.
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_windowLog, PatchWindowLog(base.size() + target.size()));
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_enableLongDistanceMatching, 1);
  // The base is referenced, not copied, and must stay valid until the compress call returns. It
  // counts for the next frame only. Raw content mode takes it as plain bytes even if it happens to
  // begin like a zstd dictionary.
  size_t status = ZSTD_CCtx_refPrefix_advanced(ctx.get(), base.data(), base.size(), ZSTD_dct_rawContent);
  if (ZSTD_isError(status)) return ZstdError(BundleErrorKind::BadFormat, "zstd patch base", status);
  std::vector<uint8_t> out(ZSTD_compressBound(target.size()));
  size_t written = ZSTD_compress2(ctx.get(), out.data(), out.size(), target.data(), target.size());
  if (ZSTD_isError(written)) return ZstdError(BundleErrorKind::BadFormat, "zstd patch", written);
  out.resize(written);
  return out;
}

BundleStatus ZstdApplyPatch(std::span<const uint8_t> base, std::span<const uint8_t> patch,
                            std::span<uint8_t> output) {
  if (auto status = ZstdCheckFrame(patch, output.size()); !status) return status;
  // A context of its own, since parameters set on the shared per-thread one would outlast this
  // call.
  std::unique_ptr<ZSTD_DCtx, DCtxDeleter> ctx(ZSTD_createDCtx());
  if (!ctx) return MakeBundleError(BundleErrorKind::LimitExceeded, "zstd: out of memory");
  ZSTD_DCtx_setParameter(ctx.get(), ZSTD_d_windowLogMax, kZstdPatchWindowLogMax);
  // Has to mirror ZstdCreatePatch: the same base bytes, in the same raw content mode, set before
  // the frame is decoded.
  size_t status = ZSTD_DCtx_refPrefix_advanced(ctx.get(), base.data(), base.size(), ZSTD_dct_rawContent);
  if (ZSTD_isError(status)) return ZstdError(BundleErrorKind::Corrupt, "zstd patch base", status);
  size_t produced = ZSTD_decompressDCtx(ctx.get(), output.data(), output.size(), patch.data(), patch.size());
  if (ZSTD_isError(produced)) return ZstdError(BundleErrorKind::Corrupt, "zstd patch", produced);
  if (produced != output.size()) {
    return MakeBundleError(BundleErrorKind::Corrupt, "zstd patch shorter than recorded");
  }
  return {};
}

}  // namespace quill::platform
