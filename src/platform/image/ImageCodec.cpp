/*
 * Converts between PNG or JPEG bytes and tightly packed 8-bit RGBA rows. DecodeImage picks the
 * decoder by signature and holds the size in the header to the budget; the decoder then checks the
 * size it read itself before it allocates pixels. JPEG work is split in two: an inner routine
 * talks to libjpeg and may be left by a long jump, while its caller owns the vectors and turns the
 * outcome into a result. The encoders check the sides and the buffer length first, because the
 * libraries receive a bare pointer without a length.
 */
#include "platform/image/ImageCodec.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <jpeglib.h>

#include <cstdlib>
#include <string>

namespace quill::platform {

namespace {
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
// The decoder's working memory beyond the pixels (progressive JPEG coefficients, PNG rows).
constexpr long kJpegWorkMemory = 256L * 1024 * 1024;

template <size_t N>
bool StartsWith(std::span<const uint8_t> data, const uint8_t (&prefix)[N]) {
  // The size test comes first, so a file shorter than the prefix is refused without memcmp reading
  // past its end.
  return data.size() >= N && std::memcmp(data.data(), prefix, N) == 0;
}

bool SideFits(int side) { return side > 0 && side <= kMaxTextureSide; }

BundleError SizeError(long width, long height) {
  return MakeBundleError(BundleErrorKind::LimitExceeded,
                         "image of " + std::to_string(width) + "x" + std::to_string(height));
}

BundleError TooLarge(ImageSize size) {
  return MakeBundleError(BundleErrorKind::LimitExceeded, TooLargeText(size));
}

// FitsImageBudget accepts a side of zero, so zero is refused here.
bool Fits(uint32_t width, uint32_t height) {
  return width > 0 && height > 0 && FitsImageBudget({width, height});
}

BundleResult<DecodedImage> DecodePng(std::span<const uint8_t> file) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  // libpng's simplified API expects a zeroed struct with the version filled in before the first
  // call.
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, file.data(), file.size()) == 0) {
    return MakeBundleError(BundleErrorKind::Corrupt, std::string("image header: ") + png.message);
  }
  if (!Fits(png.width, png.height)) {
    const BundleError error = TooLarge({png.width, png.height});
    // libpng releases its read state itself when either read call fails and when the read
    // finishes. Leaving between the two calls is the one path that has to free it by hand.
    png_image_free(&png);
    return error;
  }
  png.format = PNG_FORMAT_RGBA;
  DecodedImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  // PNG_IMAGE_SIZE depends on the format, so the format is set first: 100 x 50 in RGBA gives 100 *
  // 4 * 50 = 20000 bytes.
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
    return MakeBundleError(BundleErrorKind::Corrupt, std::string("image data: ") + png.message);
  }
  return image;
}

// libjpeg reports errors through a callback that must not return; it jumps back to the decode
// routine, whose frame holds only plain C objects so the jump skips no destructor.
struct JpegError {
  // Must stay the first member: OnJpegError gets a pointer to it and casts that to the whole
  // JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  // The text is formatted before the jump, because the landing point destroys the libjpeg object
  // it is taken from.
  std::longjmp(error->jump, 1);
}

// Keeps libjpeg from printing to stderr. Warnings are still counted in the manager, and
// DecodeJpegInto reads that count at the end.
void IgnoreJpegMessage(j_common_ptr) {}

enum class JpegOutcome { Decoded, Damaged, TooLarge };

// Fills `image` (the caller's object, so no local needs unwinding); on failure `error.message`
// says why, and on TooLarge image.width/height hold the declared size.
JpegOutcome DecodeJpegInto(std::span<const uint8_t> file, JpegError& error, DecodedImage& image) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&error.manager);
  // jpeg_std_error fills in the default callbacks, so these overrides have to come after it.
  error.manager.error_exit = OnJpegError;
  error.manager.output_message = IgnoreJpegMessage;
  // Set before the first libjpeg call that can fail, since OnJpegError needs a valid place to jump
  // to.
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return JpegOutcome::Damaged;
  }
  jpeg_create_decompress(&info);
  // info.mem exists only after jpeg_create_decompress, so the limit cannot be set earlier.
  info.mem->max_memory_to_use = kJpegWorkMemory;
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  image.width = static_cast<int>(info.image_width);
  image.height = static_cast<int>(info.image_height);
  if (!Fits(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return JpegOutcome::TooLarge;
  }
  // The output format must be chosen after the header is read and before decoding starts. JPEG has
  // no alpha; libjpeg-turbo fills that byte with 255, opaque.
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  const size_t stride = static_cast<size_t>(image.width) * 4;
  image.rgba.resize(stride * static_cast<size_t>(image.height));
  while (info.output_scanline < info.output_height) {
    // libjpeg advances output_scanline with the rows it delivers, so it also gives the place to
    // write: with a width of 100, row 3 starts at byte 1200.
    JSAMPROW row = image.rgba.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // libjpeg only warns on data cut short or damaged (it pads with grey); a picture with holes is
  // damaged, so a warning fails the decode.
  if (error.manager.num_warnings > 0) {
    std::snprintf(error.message, sizeof error.message, "%s", "damaged or cut-short JPEG data");
    return JpegOutcome::Damaged;
  }
  return JpegOutcome::Decoded;
}

BundleResult<DecodedImage> DecodeJpeg(std::span<const uint8_t> file) {
  JpegError error{};
  DecodedImage image;
  switch (DecodeJpegInto(file, error, image)) {
    case JpegOutcome::Decoded:
      return image;
    case JpegOutcome::TooLarge:
      return TooLarge({static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height)});
    case JpegOutcome::Damaged:
      // Pixels decoded before the failure are dropped with the local image.
      break;
  }
  return MakeBundleError(BundleErrorKind::Corrupt, std::string("image data: ") + error.message);
}

// With both sides at most 8192 the product is at most 268435456 bytes, so it cannot overflow
// size_t. The pixel budget of decoding is not applied here: 8192 x 8192 may be encoded, though
// DecodeImage would refuse it.
bool RgbaFits(int width, int height, std::span<const uint8_t> rgba) {
  return SideFits(width) && SideFits(height) &&
         rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

bool EncodeJpegInto(int width, int height, std::span<const uint8_t> rgba, int quality,
                    JpegError& error, unsigned char*& out, unsigned long& size) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBA;
  // The defaults depend on the input colour space, so that is set before; they also reset the
  // quality, so the caller's quality is set after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = static_cast<size_t>(width) * 4;
  while (info.next_scanline < info.image_height) {
    // libjpeg's row type is not const; it only reads the input rows.
    JSAMPROW row = const_cast<uint8_t*>(rgba.data()) + stride * info.next_scanline;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}
}  // namespace

bool IsPng(std::span<const uint8_t> file) { return StartsWith(file, kPngSignature); }

BundleResult<DecodedImage> DecodeImage(std::span<const uint8_t> file) {
  const bool png = IsPng(file);
  if (!png && !StartsWith(file, kJpegSignature)) {
    return MakeBundleError(BundleErrorKind::BadFormat, "image is neither PNG nor JPEG");
  }
  // The declared size against the budget before a decoder sees the file (the decoders check again
  // what they read).
  if (std::optional<ImageSize> declared = DeclaredImageSize(file); declared && !FitsImageBudget(*declared)) {
    return TooLarge(*declared);
  }
  // A file whose header gave no size gets here too; the decoder then reports the damage or applies
  // the budget to the size it finds.
  return png ? DecodePng(file) : DecodeJpeg(file);
}

BundleResult<std::vector<uint8_t>> EncodePng(int width, int height, std::span<const uint8_t> rgba) {
  if (!RgbaFits(width, height, rgba)) return SizeError(width, height);
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no output buffer libpng only measures, so the picture is compressed twice: once for the
  // size and once for the bytes.
  if (png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr) == 0) {
    return MakeBundleError(BundleErrorKind::IoError, std::string("PNG encoder: ") + png.message);
  }
  std::vector<uint8_t> out(size);
  if (png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr) == 0) {
    return MakeBundleError(BundleErrorKind::IoError, std::string("PNG encoder: ") + png.message);
  }
  // The second call sets size to the bytes it wrote, so the vector ends exactly at the end of the
  // file.
  out.resize(size);
  return out;
}

BundleResult<std::vector<uint8_t>> EncodeJpeg(int width, int height, std::span<const uint8_t> rgba,
                                              int quality) {
  if (!RgbaFits(width, height, rgba)) return SizeError(width, height);
  // Refused here because libjpeg would silently clamp a quality outside the range.
  if (quality < 1 || quality > 100) {
    return MakeBundleError(BundleErrorKind::BadFormat, "JPEG quality " + std::to_string(quality));
  }
  JpegError error{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool encoded = EncodeJpegInto(width, height, rgba, quality, error, buffer, size);
  std::vector<uint8_t> out;
  if (encoded) out.assign(buffer, buffer + size);
  // jpeg_mem_dest allocates with malloc, so the buffer goes back through free, after its bytes
  // have been copied out.
  std::free(buffer);
  if (!encoded) {
    return MakeBundleError(BundleErrorKind::IoError, std::string("JPEG encoder: ") + error.message);
  }
  return out;
}

}  // namespace quill::platform
