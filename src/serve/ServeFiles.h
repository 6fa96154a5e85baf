#pragma once
// What `quill serve` answers: regular files inside the served folder, by GET or HEAD, nothing else.
// A request path with a NUL, a backslash or a "." or ".." segment (after decoding) is refused with
// 400; a path whose file is missing, is no regular file, or lies outside the folder once its links
// are followed gets 404. Links that stay inside the folder are followed, so a team may link shared
// files into its service folder; nothing that resolves outside it is served, and there is no
// directory listing. A request that announces a body is refused with 413 (a static server needs
// none), any other method than GET and HEAD with 405.
#include <httplib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quill::app {

struct ServedPath {
  int status = 200;               // 200, or 400 or 404 with the reason
  std::filesystem::path file;     // with 200: the file, links resolved
  std::string reason;
};

// The file that the decoded request `path` names below `root` (canonical: no links, absolute).
ServedPath ResolveServedPath(const std::filesystem::path& root, std::string_view path);

// For the pre-routing handler: Handled with a 413 or 405 answer when the request is refused.
httplib::Server::HandlerResponse RefuseUnservable(const httplib::Request& request, httplib::Response& response);

// Answers a GET or HEAD of `request.path` from the folder `root` (canonical).
void AnswerWithFile(const std::filesystem::path& root, const httplib::Request& request,
                    httplib::Response& response);

}  // namespace quill::app
