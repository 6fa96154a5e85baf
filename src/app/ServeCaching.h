#pragma once
// How long a cache may keep each answer of the update service: the policy `quill serve` states in
// every answer's Cache-Control header, and the one a CDN in front of the service should follow.
//
//   Android/<module>/<version>/...      immutable: a version's files never change once published
//   <name>.<16 hex>.sig                 immutable: a signature named by the bytes it signs
//   version/version_android_<app>.json  briefly (kListMaxAgeSeconds): the lists say what is new
//     and the "<file>.sig" beside it
//   anything else                       revalidated on every use
//   any answer but 200                  never stored: a file missing now may be published later
//
// Threads: pure functions, any thread.
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace quill::app {

inline constexpr int kListMaxAgeSeconds = 60;

// The Cache-Control value for an answer with `status` to a request for `path` ("/version/...").
std::string CacheControlFor(std::string_view path, int status);

// Makes `server` send CacheControlFor in every answer.
void SendCacheControl(httplib::Server& server);

}  // namespace quill::app
