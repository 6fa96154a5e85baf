/*
 * Works on files, folders and paths, and answers a few questions about the device, its account and
 * the clock. New file contents go through ReplaceFile: CreateTemporaryBeside opens a file in the
 * target's folder, a callback fills it, and it is flushed, closed and renamed over the target. The
 * Safe functions work inside Guarded, which turns an exception into a log line and a failure
 * value; errors that come back as text are logged or thrown by whoever called. CheckedPath stands
 * between a caller's text and the file system. The state kept here is the temporary-name counter
 * and the installed debug source.
 */
#include "foundation/GameUtility.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>

#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "platform/BuildSettings.h"
#include "platform/Device.h"
#include "platform/Engine.h"
#include "platform/OpenUrl.h"
#include "platform/native/NativeSide.h"

namespace quill {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// --- paths ----------------------------------------------------------------------------------

// The OS would cut a path at a NUL and act on a different file than the one named, so such a path
// is refused outright.
fs::path CheckedPath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    throw fs::filesystem_error("path contains a NUL character", std::string(path),
                               std::make_error_code(std::errc::invalid_argument));
  }
  return fs::path(std::string(path));
}

// Throws the error in errno, read before anything else can change it.
[[noreturn]] void ThrowErrno(const char* what, const fs::path& path) {
  const std::error_code error(errno, std::generic_category());
  throw fs::filesystem_error(what, path, error);
}

// Changes only A to Z, without the locale, so the bytes of non-ASCII UTF-8 characters pass through
// unchanged.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A star first takes nothing; each later mismatch returns to the latest star and lets it take one
// more character. With "a.b.c" and "*.c" the star grows to "a.b" before the rest fits. Returning
// to the latest star is enough, because it can take whatever an earlier one could.
bool WildcardMatch(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++, starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1, n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over after its trailing stars means the name was too short, as "ab" is for "ab?".
  return p == pattern.size();
}

// Every regular file under `root` (links to files included, folder links not entered), sorted.
std::vector<std::string> ListFiles(std::string_view root,
                                   const std::function<bool(const fs::path&)>& keep) {
  std::vector<std::string> files;
  // The iterator throws when the root is missing or a folder cannot be opened, so a caller never
  // gets a listing that silently lacks a folder.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(CheckedPath(root))) {
    if (entry.is_regular_file() && keep(entry.path()))
      files.push_back(entry.path().generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Lifts a read-only mode so the file can be replaced or deleted like any other. Best effort: on
// this platform a file's own mode never blocks replacing or deleting it, so a file we may not
// chmod (someone else's) is still handled by the step that follows.
void ClearAttributes(const fs::path& file) {
  // The error_code overload reports instead of throwing, and perm_options::add leaves the other
  // mode bits alone. The change goes through links to their target, so the deleting callers first
  // make sure that the entry itself is a regular file.
  std::error_code ignored;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                  ignored);
}

// --- writing through a temporary file -------------------------------------------------------

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  // Two copies would both close the same number, and the second close could hit a file opened in
  // between.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Close(); }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // 0, or the errno of a failed close (which can be a late write error).
  int Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    // The number is forgotten even when close fails: the system may already have released it, and
    // a second close could then hit another file that was given the same number.
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::string ErrorText(std::string_view what, int error) {
  return std::string(what) + ": " + std::generic_category().message(error);
}

// Loops because write may take only part of the data: if it takes 4 of 10 bytes, the next turn
// offers the remaining 6. EINTR means a signal came before anything was written, so the call is
// repeated. The result is the error text, empty on success, as ReplaceFile expects from its
// callback.
std::string WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return ErrorText("write failed", errno);
    data.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

// Copies from the current position of `from` until read returns 0, in pieces of at most 262144
// bytes, so memory use does not grow with the file.
std::string CopyAll(int from, int to) {
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ErrorText("read failed", errno);
    if (got == 0) return {};
    if (std::string error = WriteAll(to, {buffer.data(), static_cast<size_t>(got)});
        !error.empty()) {
      return error;
    }
  }
}

// A new file beside `target`, unique to this process and call: ".<name>.<pid>.<n>.tmp".
FileDescriptor CreateTemporaryBeside(const fs::path& target, fs::path& temporary) {
  static std::atomic<uint64_t> counter{0};
  // The temporary file must share the target's folder, because a rename works only within one file
  // system. A bare name such as "a.txt" has no parent, so "." stands in.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The cut to 200 bytes leaves room for the dots, process id, counter and suffix within the 255
  // bytes that common file systems allow for a name.
  const std::string base = target.filename().string().substr(0, 200);
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary = folder / ("." + base + "." + std::to_string(::getpid()) + "." +
                          std::to_string(counter.fetch_add(1)) + ".tmp");
    // O_EXCL makes open fail with EEXIST when the name is taken, for example by a file left from
    // an earlier process with the same id; the loop then tries the next counter value. A different
    // error ends it at once, with errno left for ReplaceFile to report.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return FileDescriptor(fd);
  }
  return FileDescriptor(-1);
}

// Makes the rename itself durable. A failure here leaves the new file in place, so it is not one.
void SyncFolderOf(const fs::path& target) {
  GameUtility::SyncDir(target.has_parent_path() ? target.parent_path().string() : ".");
}

// Fills a temporary file with `fill`, flushes it to disk and renames it over `target`. Returns the
// error text, empty on success; the temporary file never outlives a failure.
std::string ReplaceFile(const fs::path& target, const std::function<std::string(int fd)>& fill) {
  fs::path temporary;
  FileDescriptor fd = CreateTemporaryBeside(target, temporary);
  if (!fd.Valid()) return ErrorText("cannot create a temporary file", errno);
  std::string error = fill(fd.Get());
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on a file whose contents were never stored.
  if (error.empty() && ::fsync(fd.Get()) != 0) error = ErrorText("flush failed", errno);
  // Close sits in the initializer, so it runs even when an earlier step failed. Its own error
  // counts only if there was none before, which keeps the first cause in the message.
  if (const int closeError = fd.Close(); error.empty() && closeError != 0) {
    error = ErrorText("close failed", closeError);
  }
  if (error.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) {
    error = ErrorText("cannot replace the file", errno);
  }
  if (!error.empty()) {
    ::unlink(temporary.c_str());
    return error;
  }
  SyncFolderOf(target);
  return {};
}

// --- reading --------------------------------------------------------------------------------

// A path the readers treat as "no file": nothing there, or a folder.
bool IsMissingFile(const fs::path& path) {
  // Links are followed, so a link to nothing counts as missing. Errors other than absence, such as
  // a folder that may not be searched, throw; SafeRead then logs them instead of quietly answering
  // nullopt.
  const fs::file_status status = fs::status(path);
  return !fs::exists(status) || fs::is_directory(status);
}

// Reads until read returns 0 and asks for no size beforehand, so a file that changes length
// meanwhile needs no special case. Failures throw, and the descriptor's destructor closes the file
// on the way out.
std::string ReadFile(const fs::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) ThrowErrno("cannot open", path);
  std::string contents;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowErrno("read failed", path);
    if (got == 0) return contents;
    contents.append(buffer.data(), static_cast<size_t>(got));
  }
}

std::string WithoutByteOrderMark(std::string text) {
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  return text;
}

// Cuts at the first '\r' or '\n' and steps over both bytes of a "\r\n" pair, so "a\r\n\nb\n" gives
// "a", "" and "b". An empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// --- the Safe frame ---------------------------------------------------------------------------

template <class... Args>
void LogFailure(std::string_view format, const Args&... args) noexcept {
  // Building the log text can itself throw, and this runs in the catch handlers of the noexcept
  // Guarded, where an escaping exception would end the process.
  try {
    Logger::LogError(format, args...);
  } catch (...) {  // out of memory while logging: the result still tells the caller
  }
}

// Runs `body`; any exception becomes a log line through `format` ({0} the path, or {0} and {1}
// the two paths, then the error text) and the result `failure`.
template <class Result, class Body, class... Paths>
Result Guarded(Result failure, std::string_view format, Body body, const Paths&... paths) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    // The paths come first and the error text last, so a format needs one placeholder more than it
    // has paths: SafeCopyFile passes two and finds the error at {2}.
    LogFailure(format, paths..., e.what());
  } catch (...) {
    LogFailure(format, paths..., "unknown error");
  }
  return failure;
}

// Creating the folder reports failure by throwing, which Guarded logs; ReplaceFileContents reports
// it in its result, which the body logs. Neither is logged twice.
bool SafeWrite(std::string_view format, std::string_view outFile, std::string_view contents) {
  if (outFile.empty()) return false;
  return Guarded(
      false, format,
      [&] {
        GameUtility::CheckFileAndCreateDirWhenNeeded(outFile);
        const GameUtility::WriteResult result = GameUtility::ReplaceFileContents(outFile, contents);
        if (!result) LogFailure(format, outFile, result.error);
        return result.ok;
      },
      outFile);
}

template <class Result, class Convert>
std::optional<Result> SafeRead(std::string_view format, std::string_view inFile, Convert convert) {
  if (inFile.empty()) return std::nullopt;
  return Guarded(
      std::optional<Result>{}, format,
      [&]() -> std::optional<Result> {
        const fs::path path = CheckedPath(inFile);
        if (IsMissingFile(path)) return std::nullopt;
        // Adds owner read as well, so a file whose mode denies it to its owner can still be
        // opened.
        ClearAttributes(path);
        // The conversion also runs inside Guarded, so running out of memory in it ends in a log
        // line and nullopt, like a read error.
        return convert(ReadFile(path));
      },
      inFile);
}

// Moves `from` over `to` in one step; across file systems, a flushed copy replaces `to` and the
// source goes afterwards.
void MoveFile(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  // Only a move between file systems goes on to the copy below; success and other errors end here.
  if (error != std::errc::cross_device_link) {
    if (error) throw fs::filesystem_error("cannot move", from, to, error);
    return;
  }
  FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source.Valid()) ThrowErrno("cannot open", from);
  if (std::string copyError = ReplaceFile(to, [&](int fd) { return CopyAll(source.Get(), fd); });
      !copyError.empty()) {
    throw fs::filesystem_error(copyError, from, to, std::make_error_code(std::errc::io_error));
  }
  // Reached only once the copy is flushed and in place, so an earlier failure leaves the source
  // whole. If this removal throws, both files exist.
  fs::remove(from);
}

}  // namespace

// --- paths ----------------------------------------------------------------------------------

std::string GameUtility::FormatToEnginePath(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string GameUtility::FormatToSysFilePath(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '/', '\\');
  return result;
}

// With the data folder "/app/data/", the trailing slash is dropped first; "/app/data/UI/a.png"
// then gives "Assets/UI/a.png", and "/app/data" itself gives "Assets". The comparison is on text
// alone: links and ".." are not resolved.
std::optional<std::string> GameUtility::FullPathToAssetPath(std::string_view full_path) {
  std::string data = FormatToEnginePath(platform::Engine::Current().GetPaths().dataFolder.string());
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  const std::string path = FormatToEnginePath(full_path);
  // Only whole folder names count: "<data>Other/x" is not inside "<data>".
  if (data.empty() || !path.starts_with(data)) return std::nullopt;
  if (path.size() > data.size() && path[data.size()] != '/') return std::nullopt;
  return std::string(AssetsFolderName) + path.substr(data.size());
}

// Starts at the last dot of the last component: "a.b/c" has no extension, "x.TAR.GZ" gives ".gz",
// and a name such as ".cfg" is all extension.
std::string GameUtility::GetFileExtension(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
  return LowerAscii(std::string(name.substr(dot)));
}

bool GameUtility::IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  // The length 2 is spelled out because a string_view made from the bare literal would end before
  // the NUL and leave it unchecked.
  if (path.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) return false;
  size_t start = 0;
  // Compares whole components, so "a/../b" is refused while "a..b" passes. When no slash is left,
  // min turns npos into the path's size, and the loop ends after that last piece.
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// --- folder listings ------------------------------------------------------------------------

std::optional<std::vector<std::string>> GameUtility::GetSpecifyFilesInFolder(
    std::string_view path, const std::optional<std::vector<std::string>>& extensions,
    bool exclude) {
  if (path.empty()) return std::nullopt;
  // No list and an empty list differ: without one every file is kept, while an empty one keeps
  // nothing, or everything when exclude is true.
  if (!extensions) return ListFiles(path, [](const fs::path&) { return true; });
  return ListFiles(path, [&](const fs::path& file) {
    const std::string extension = GetFileExtension(file.generic_string());
    const bool listed =
        std::find(extensions->begin(), extensions->end(), extension) != extensions->end();
    // With {".png"}, "a.png" is kept when exclude is false and dropped when it is true; "b.txt"
    // goes the other way round.
    return listed != exclude;
  });
}

std::optional<std::vector<std::string>> GameUtility::GetSpecifyFilesInFolder(
    std::string_view path, std::string_view pattern) {
  if (path.empty()) return std::nullopt;
  // WildcardMatch would demand a real dot for "*.*" and drop names such as "README", so this
  // pattern is handled apart.
  const bool everything = pattern == "*.*";
  return ListFiles(path, [&](const fs::path& file) {
    return everything || WildcardMatch(file.filename().string(), pattern);
  });
}

std::optional<std::vector<std::string>> GameUtility::GetAllFilesInFolder(std::string_view path) {
  return GetSpecifyFilesInFolder(path, std::nullopt, false);
}

std::vector<std::string> GameUtility::GetAllDirsInFolder(std::string_view path) {
  std::vector<std::string> folders;
  // An empty path is not answered early as in the file listings; it reaches the iterator, which
  // throws.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(CheckedPath(path))) {
    if (entry.is_directory()) folders.push_back(entry.path().generic_string());
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

// --- ensuring and deleting folders ----------------------------------------------------------

void GameUtility::CheckFileAndCreateDirWhenNeeded(std::string_view filePath) {
  if (filePath.empty()) return;
  const fs::path folder = CheckedPath(filePath).parent_path();
  if (!folder.empty()) fs::create_directories(folder);
}

void GameUtility::CheckDirAndCreateWhenNeeded(std::string_view folderPath) {
  if (folderPath.empty()) return;
  fs::create_directories(CheckedPath(folderPath));
}

// Works from the bottom up, because remove takes a folder only when it is empty. An error stops it
// midway, with the entries deleted so far gone. A missing folder throws when it is listed, so the
// Safe callers test is_directory first.
void GameUtility::DeleteDirectory(std::string_view dirPath) {
  if (dirPath.empty()) return;
  const fs::path dir = CheckedPath(dirPath);
  // A link is removed as a link: following it would delete whatever lies outside the tree.
  if (fs::is_symlink(dir)) {
    fs::remove(dir);
    return;
  }
  // The entries are collected before any is deleted, since it is unspecified whether an iterator
  // shows changes made to its folder during the walk.
  std::vector<fs::directory_entry> entries(fs::directory_iterator(dir), fs::directory_iterator{});
  for (const fs::directory_entry& entry : entries) {
    // This describes a link and not its target, so a link goes straight to the plain remove and
    // the target's mode is not touched.
    const fs::file_status status = entry.symlink_status();
    if (fs::is_directory(status)) {
      DeleteDirectory(entry.path().string());
      continue;
    }
    if (fs::is_regular_file(status)) ClearAttributes(entry.path());
    fs::remove(entry.path());
  }
  fs::remove(dir);
}

// --- the Safe family --------------------------------------------------------------------------

bool GameUtility::SafeWriteAllBytes(std::string_view outFile, std::span<const uint8_t> outBytes) {
  const std::string_view contents(reinterpret_cast<const char*>(outBytes.data()), outBytes.size());
  return SafeWrite("SafeWriteAllBytes failed! path = {0} with err = {1}", outFile, contents);
}

bool GameUtility::SafeWriteAllLines(std::string_view outFile,
                                    const std::vector<std::string>& outLines) {
  constexpr std::string_view format = "SafeWriteAllLines failed! path = {0} with err = {1}";
  if (outFile.empty()) return false;
  // SafeWrite has its own guard, but joining the lines can run out of memory before it is called.
  // An empty list writes an empty file.
  return Guarded(
      false, format,
      [&] {
        std::string contents;
        for (const std::string& line : outLines) contents += line + "\n";
        return SafeWrite(format, outFile, contents);
      },
      outFile);
}

bool GameUtility::SafeWriteAllText(std::string_view outFile, std::string_view text) {
  return SafeWrite("SafeWriteAllText failed! path = {0} with err = {1}", outFile, text);
}

// A leading byte-order mark stays in the result here, unlike in the text readers.
std::optional<std::vector<uint8_t>> GameUtility::SafeReadAllBytes(std::string_view inFile) {
  return SafeRead<std::vector<uint8_t>>(
      "SafeReadAllBytes failed! path = {0} with err = {1}", inFile,
      [](const std::string& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); });
}

std::optional<std::vector<std::string>> GameUtility::SafeReadAllLines(std::string_view inFile) {
  return SafeRead<std::vector<std::string>>(
      "SafeReadAllLines failed! path = {0} with err = {1}", inFile,
      [](std::string text) { return SplitLines(WithoutByteOrderMark(std::move(text))); });
}

std::optional<std::string> GameUtility::SafeReadAllText(std::string_view inFile) {
  return SafeRead<std::string>(
      "SafeReadAllText failed! path = {0} with err = {1}", inFile,
      [](std::string text) { return WithoutByteOrderMark(std::move(text)); });
}

bool GameUtility::SafeClearDir(std::string_view folderPath) {
  if (folderPath.empty()) return true;
  return Guarded(
      false, "SafeClearDir failed! path = {0} with err = {1}",
      [&] {
        // The test follows links, but DeleteDirectory removes a link itself. Clearing a link to a
        // folder therefore leaves its target alone and puts a real, empty folder in its place.
        if (fs::is_directory(CheckedPath(folderPath))) DeleteDirectory(folderPath);
        fs::create_directories(CheckedPath(folderPath));
        return true;
      },
      folderPath);
}

bool GameUtility::SafeDeleteDir(std::string_view folderPath) {
  if (folderPath.empty()) return true;
  return Guarded(
      false, "SafeDeleteDir failed! path = {0} with err: {1}",
      [&] {
        if (fs::is_directory(CheckedPath(folderPath))) DeleteDirectory(folderPath);
        return true;
      },
      folderPath);
}

bool GameUtility::SafeDeleteFile(std::string_view filePath) {
  if (filePath.empty()) return true;
  return Guarded(
      false, "SafeDeleteFile failed! path = {0} with err: {1}",
      [&] {
        const fs::path path = CheckedPath(filePath);
        // Looks at the entry itself, so a link whose target is gone is still found and removed.
        const fs::file_status status = fs::symlink_status(path);
        if (!fs::exists(status) || fs::is_directory(status)) return true;
        if (fs::is_regular_file(status)) ClearAttributes(path);
        fs::remove(path);
        return true;
      },
      filePath);
}

bool GameUtility::SafeRenameFile(std::string_view sourceFileName, std::string_view destFileName) {
  if (sourceFileName.empty()) return false;
  // No delete of the destination first: the rename replaces it in one step, so there is never a
  // moment without either file.
  return Guarded(
      false, "SafeRenameFile failed! path = {0} with err: {1}",
      [&] {
        const fs::path source = CheckedPath(sourceFileName);
        if (!fs::is_regular_file(source)) return true;
        ClearAttributes(source);
        // The destination's folder is not created here, unlike in SafeCopyFile; when it is
        // missing, the move throws, the source stays and the result is false.
        MoveFile(source, CheckedPath(destFileName));
        return true;
      },
      sourceFileName);
}

bool GameUtility::SafeCopyFile(std::string_view fromFile, std::string_view toFile) {
  if (fromFile.empty()) return false;
  // The copy goes to a temporary file renamed over the destination: the destination is never
  // deleted first, which also keeps a file copied onto itself intact.
  return Guarded(
      false, "SafeCopyFile failed! formFile = {0}, toFile = {1}, with err = {2}",
      [&] {
        const fs::path source = CheckedPath(fromFile);
        // A missing source gives false without a log line, whereas SafeRenameFile answers true for
        // it.
        if (!fs::is_regular_file(source)) return false;
        CheckFileAndCreateDirWhenNeeded(toFile);
        FileDescriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        if (!from.Valid()) ThrowErrno("cannot open", source);
        const std::string error =
            ReplaceFile(CheckedPath(toFile), [&](int fd) { return CopyAll(from.Get(), fd); });
        if (!error.empty()) {
          LogFailure("SafeCopyFile failed! formFile = {0}, toFile = {1}, with err = {2}", fromFile,
                     toFile, error);
        }
        return error.empty();
      },
      fromFile, toFile);
}

bool GameUtility::SyncDir(std::string_view folderPath) {
  try {
    // A folder cannot be opened for writing, but a read-only descriptor is enough to flush it.
    // O_DIRECTORY refuses anything else at the path.
    FileDescriptor dir(::open(CheckedPath(folderPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.Valid() && ::fsync(dir.Get()) == 0;
  } catch (...) {
    return false;
  }
}

GameUtility::WriteResult GameUtility::ReplaceFileContents(std::string_view path, std::string&& contents,
                                                          const std::function<void()>& written) {
  try {
    std::string error = ReplaceFile(CheckedPath(path), [&](int fd) {
      std::string failed = WriteAll(fd, contents);
      // Swapping with an empty string frees the storage, where clear may keep it. This step and
      // `written` also run after a failed write, so only the result tells of success. If no
      // temporary file could be created, the callback does not run and `contents` stays as it was.
      std::string().swap(contents);
      if (written) written();
      return failed;
    });
    // Braced initializers are evaluated from left to right, so the emptiness is read before the
    // text is moved away.
    return {error.empty(), std::move(error)};
  } catch (const std::exception& e) {
    return {false, e.what()};
  } catch (...) {
    return {false, "unknown error"};
  }
}

GameUtility::WriteResult GameUtility::ReplaceFileContents(std::string_view path,
                                                          std::string_view contents) {
  try {
    std::string error =
        ReplaceFile(CheckedPath(path), [&](int fd) { return WriteAll(fd, contents); });
    return {error.empty(), std::move(error)};
  } catch (const std::exception& e) {
    return {false, e.what()};
  } catch (...) {
    return {false, "unknown error"};
  }
}

}  // namespace quill

// --- device account, store review, device and clock -------------------------------------------

namespace quill {

namespace {

// Counted after the last character is dropped, so an answer of 47 characters or more gives 46.
constexpr size_t kNativeTextLimit = 46;

constexpr std::string_view kNotchModels[] = {
    "iPhone10,3", "iPhone10,6", "iPhone11,2", "iPhone11,6",
    "iPhone11,8", "iPhone12,1", "iPhone12,3", "iPhone12,5",
};

// A static inside the function is created on first use, so a source can be installed even while
// other globals are still being initialised.
std::function<bool()>& DebugVersionSource() {
  static std::function<bool()> source;
  return source;
}

// Byte offsets at which the UTF-8 characters of `text` start (a stray byte counts as one).
std::vector<size_t> CharacterStarts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are passed over: the bytes C3 A9 21 give
    // the starts 0 and 2. The first byte counts whatever it is, so non-empty text has at least one
    // start, which the subtraction in NativeStringCall relies on.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 || starts.empty()) starts.push_back(i);
  }
  return starts;
}

// Admits a port after the host but no '/', '?', '@' or brace. ReviewUrl puts the host into a
// format string, where a brace could be read as part of a placeholder.
bool IsPlainHost(std::string_view host) {
  return !host.empty() &&
         host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:") ==
             std::string_view::npos;
}

}  // namespace

std::string GameUtility::NativeStringCall(std::string_view methodName) {
  const platform::NativeTextResult answer = platform::NativeSide::Current().CallStaticWithActivity(
      platform::kNativeUtilClass, methodName);
  if (!answer.ok) throw NativeCallError(std::string(methodName) + ": " + answer.error);
  if (!answer.text || answer.text->empty()) {
    throw NativeCallError(std::string(methodName) + ": the native side answered no text");
  }
  const std::string& text = *answer.text;
  const std::vector<size_t> starts = CharacterStarts(text);
  // For "abcde" there are 5 starts, so keep is 4 and the cut at starts[4] leaves "abcd". An answer
  // of a single character becomes empty text without an error.
  const size_t keep = std::min(starts.size() - 1, kNativeTextLimit);
  return text.substr(0, keep < starts.size() ? starts[keep] : text.size());
}

std::string GameUtility::GetAccount() { return NativeStringCall("getDeviceId"); }

void GameUtility::SaveAccount(std::string_view /*imei*/) {}

void GameUtility::DeleteAccount() {
  platform::Engine::Current().Settings().SetString(kImeiAccountKey, "");
}

std::optional<std::string> GameUtility::ReviewUrl() {
  const std::string host = platform::BuildSettings::Current().GetString("store.reviewHost");
  if (!IsPlainHost(host)) return std::nullopt;
  return FormatComposite("https://" + host + "/store/apps/details?id={0}",
                         {std::string(kReviewBundleId)});
}

void GameUtility::GotoReview() {
  std::optional<std::string> url = ReviewUrl();
  if (!url) {
    Logger::LogError("GotoReview: the build settings name no store review host (store.reviewHost)");
    return;
  }
  platform::OpenUrl(*url);
}

bool GameUtility::IsBangSreen() {
  const std::string& model = platform::Device().model;
  // The list is fixed in the program, so a model that is not in it answers false, whatever its
  // screen looks like.
  return std::find(std::begin(kNotchModels), std::end(kNotchModels), model) !=
         std::end(kNotchModels);
}

bool GameUtility::IsDebugVersion() {
  const std::function<bool()>& source = DebugVersionSource();
  return source ? source() : false;
}

void GameUtility::SetDebugVersionSource(std::function<bool()> source) {
  DebugVersionSource() = std::move(source);
}

// An instant 1.9 ms after Epoch gives 1, and one 1.9 ms before it gives -1.
int64_t GameUtility::MillisSinceEpoch(std::chrono::system_clock::time_point time) {
  // duration_cast truncates toward zero, before the epoch as after it.
  return std::chrono::duration_cast<std::chrono::milliseconds>(time - Epoch).count();
}

// Follows the system clock, which can be set back, so a later call may return a smaller number; do
// not rely on it for measuring intervals.
int64_t GameUtility::CurrentTimeMillis() {
  return MillisSinceEpoch(std::chrono::system_clock::now());
}

}  // namespace quill
