#include "serve/ServeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/Log.h"
#include "serve/ServeConnections.h"

namespace quill::app {

namespace {

constexpr size_t kWholeFileBytes = 256 * 1024;  // smaller files are read at once, larger streamed
constexpr size_t kChunkBytes = 64 * 1024;

ServedPath Refused(int status, std::string reason) { return {status, {}, std::move(reason)}; }

// True when `path` is `root` or below it (both canonical).
bool Inside(const std::string& root, const std::string& path) {
  if (root == "/") return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// An open file for the life of the answers that stream it.
struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() { ::close(fd); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  const int fd;
};

const char* ContentType(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  if (extension == ".json") return "application/json";
  if (extension == ".txt") return "text/plain";
  if (extension == ".html") return "text/html";
  if (extension == ".png") return "image/png";
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  return "application/octet-stream";
}

bool AnnouncesBody(const httplib::Request& request) {
  if (request.has_header("Transfer-Encoding")) return true;
  const auto [first, end] = request.headers.equal_range("Content-Length");
  return std::any_of(first, end, [](const auto& header) { return header.second != "0"; });
}

// The path for a log line: control characters (a decoded NUL among them) as %XX.
std::string Printable(const std::string& path) {
  std::string text;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      text += c;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      text += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return text;
}

void Answer(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text + "\n", "text/plain");
}

}  // namespace

ServedPath ResolveServedPath(const std::filesystem::path& root, std::string_view path) {
  // 1. The path as the client sent it, decoded: absolute, without NUL, backslash or dot segments.
  if (path.empty() || path.front() != '/') return Refused(400, "the path does not start with /");
  if (path.find('\0') != std::string_view::npos) return Refused(400, "the path holds a NUL character");
  if (path.find('\\') != std::string_view::npos) return Refused(400, "the path holds a backslash");
  std::string relative;
  for (size_t start = 1; start <= path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return Refused(400, "the path holds a . or .. segment");
    if (!segment.empty()) relative.append(relative.empty() ? "" : "/").append(segment);
    start = end + 1;
  }
  // 2. A folder's own page, as a folder is never listed.
  if (path.back() == '/') relative.append(relative.empty() ? "" : "/").append("index.html");
  // 3. The file with every link resolved, inside the folder and regular.
  char resolved[PATH_MAX];
  if (relative.empty() || ::realpath((root / relative).c_str(), resolved) == nullptr) {
    return Refused(404, "no such file");
  }
  if (!Inside(root.native(), resolved)) return Refused(404, "the path leads outside the served folder");
  struct stat status{};
  if (::stat(resolved, &status) != 0 || !S_ISREG(status.st_mode)) return Refused(404, "not a regular file");
  return {200, resolved, {}};
}

httplib::Server::HandlerResponse RefuseUnservable(const httplib::Request& request, httplib::Response& response) {
  using Result = httplib::Server::HandlerResponse;
  if (AnnouncesBody(request)) {
    // The body would follow the head on the connection: it closes once this is sent.
    ConnectionHub::CloseAfterAnswer();
    Answer(response, 413, "this server takes no request body");
    return Result::Handled;
  }
  if (request.method != "GET" && request.method != "HEAD") {
    response.set_header("Allow", "GET, HEAD");
    Answer(response, 405, "this server answers GET and HEAD only");
    return Result::Handled;
  }
  return Result::Unhandled;
}

void AnswerWithFile(const std::filesystem::path& root, const httplib::Request& request,
                    httplib::Response& response) {
  // 1. The file the path names, or why none is served.
  const ServedPath served = ResolveServedPath(root, request.path);
  const int fd = served.status == 200 ? ::open(served.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
  struct stat status{};
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    if (fd >= 0) ::close(fd);
    const ServedPath refused = served.status == 200 ? Refused(404, "the file cannot be opened") : served;
    if (refused.reason != "no such file") {
      platform::LogWarning("quill serve: " + request.method + " " + Printable(request.path) + ": " +
                           std::to_string(refused.status) + ", " + refused.reason);
    }
    return Answer(response, refused.status, refused.reason);
  }
  auto file = std::make_shared<OpenFile>(fd);
  const auto size = static_cast<size_t>(status.st_size);
  // The status stays unset: the library answers 200, or 206 with the range asked for.
  // 2. A small file at once; a large one in chunks as the client takes them.
  if (size <= kWholeFileBytes) {
    std::string bytes(size, '\0');
    const ssize_t got = ::pread(file->fd, bytes.data(), size, 0);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    response.set_content(std::move(bytes), ContentType(served.file));
    return;
  }
  response.set_content_provider(
      size, ContentType(served.file), [file](size_t offset, size_t length, httplib::DataSink& sink) {
        std::string chunk(std::min(length, kChunkBytes), '\0');
        const ssize_t got = ::pread(file->fd, chunk.data(), chunk.size(), static_cast<off_t>(offset));
        // A file that shrank meanwhile ends the answer short of its length: the connection closes.
        return got > 0 && sink.write(chunk.data(), static_cast<size_t>(got));
      });
}

}  // namespace quill::app
