/*
 * Checks an address and hands it to a handler program in a separate process. OpenUrl first applies
 * IsOpenableUrl, then calls the installed opener if there is one, otherwise SystemOpen. SystemOpen
 * searches PATH for xdg-open and starts it through a double fork.
 */
#include "platform/OpenUrl.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Log.h"

namespace quill::platform {

namespace {

UrlOpener& Opener() {
  static UrlOpener opener;
  return opener;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Only text is lowercased, so prefix must already be lowercase; the cast keeps tolower defined
    // for negative chars.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// With PATH "/usr/bin::/bin" this tries /usr/bin, skips the empty entry, then tries /bin; the last
// entry has no colon and ends the search.
std::optional<std::string> FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    if (!folder.empty()) {
      std::string candidate = folder + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// Starts `program address` in a grandchild that is not waited for: the child forks it and exits at
// once, so the handler never becomes a zombie of ours and we never wait for a browser. Between fork
// and exec only async-signal-safe calls are made; argv is built before forking.
bool SpawnDetached(const std::string& program, const std::string& address) {
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(address.c_str()), nullptr};
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      execv(program.c_str(), argv);
      // _exit skips exit handlers and stdio flushing, which could otherwise repeat output buffered
      // in the parent.
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  // A signal can interrupt the wait, so it is retried; the child exits right after forking, which
  // keeps it short.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool SystemOpen(const std::string& address) {
  const std::optional<std::string> handler = FindOnPath("xdg-open");
  if (!handler) {
    Log("OpenUrl: " + address);
    return true;
  }
  if (!SpawnDetached(*handler, address)) {
    LogError("OpenUrl: could not start " + *handler);
    return false;
  }
  return true;
}

}  // namespace

bool IsOpenableUrl(std::string_view address) {
  // An argv string ends at its first NUL, so the handler would see a shorter address than the one
  // checked.
  if (address.find('\0') != std::string_view::npos) return false;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (StartsWithNoCase(address, scheme) && address.size() > scheme.size()) return true;
  }
  return false;
}

bool OpenUrl(std::string_view address) {
  if (!IsOpenableUrl(address)) {
    LogError("OpenUrl: refused an address that is not http or https: \"" + std::string(address) +
             "\"");
    return false;
  }
  const std::string text(address);
  if (const UrlOpener& opener = Opener()) return opener(text);
  return SystemOpen(text);
}

void SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }

}  // namespace quill::platform
