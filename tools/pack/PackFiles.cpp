/*
 * Reads whole files into memory and moves finished files and folders into place by rename. The
 * text writer is the byte writer behind a view cast, so both take the same path: parent folders,
 * temporary file, rename. The folder swap instead works in two renames, with the previous folder
 * parked under another name until the new one is in.
 */
#include "pack/PackFiles.h"

#include <fstream>
#include <system_error>

namespace quill::pack {

namespace fs = std::filesystem;
using platform::BundleErrorKind;
using platform::MakeBundleError;

BundleStatus PackFailure(std::string message) {
  return MakeBundleError(BundleErrorKind::IoError, std::move(message));
}

// The span shares the text's memory, so the text must outlive it.
std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

BundleResult<std::vector<uint8_t>> ReadFileBytes(const fs::path& path) {
  std::error_code ec;
  // On some systems a folder opens as a stream and fails only on reading, hence the check up
  // front.
  if (fs::is_directory(path, ec)) {
    return MakeBundleError(BundleErrorKind::IoError, path.string() + " is a folder, not a file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return MakeBundleError(BundleErrorKind::IoError, "cannot open " + path.string());
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return MakeBundleError(BundleErrorKind::IoError, "cannot read " + path.string());
  return bytes;
}

BundleStatus WriteFileAtomic(const fs::path& path, std::span<const uint8_t> bytes) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  if (ec) return PackFailure("cannot create " + path.parent_path().string() + ": " + ec.message());
  fs::path temp = path;
  temp += ".tmp";
  {
    // The inner scope closes the stream before the rename, since Windows refuses to rename an open
    // file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Pushes out buffered bytes so that a full disk shows in the stream state tested next.
    out.flush();
    if (!out) return PackFailure("cannot write " + temp.string());
  }
  fs::rename(temp, path, ec);
  if (ec) return PackFailure("cannot rename " + temp.string() + ": " + ec.message());
  return {};
}

BundleStatus WriteTextAtomic(const fs::path& path, std::string_view text) {
  return WriteFileAtomic(path, AsBytes(text));
}

BundleStatus ReplaceDirectory(const fs::path& staged, const fs::path& target) {
  std::error_code ec;
  fs::path old = target;
  old += ".old";
  // A leftover from an interrupted run would block moving the target aside.
  fs::remove_all(old, ec);
  if (fs::exists(target)) {
    fs::rename(target, old, ec);
    if (ec) return PackFailure("cannot move " + target.string() + " aside: " + ec.message());
  }
  fs::rename(staged, target, ec);
  if (ec) {
    // A separate code keeps the reason of the failed rename in `ec` for the message.
    std::error_code restore;
    if (fs::exists(old)) fs::rename(old, target, restore);  // keep the previous build in place
    return PackFailure("cannot move " + staged.string() + " into place: " + ec.message());
  }
  fs::remove_all(old, ec);
  return {};
}

}  // namespace quill::pack
