#pragma once
// Which certificate authorities the web requests trust: a private CA (a company CA in front of the
// CDN, or a throw-away one for a local `quill serve --cert`) or the system's store. TLS is verified
// either way; this only says against what.
#include <filesystem>
#include <string>
#include <string_view>

namespace quill::platform {

struct CaChoice {
  std::string file;     // the PEM file to trust instead of the system's store; empty: the store
  std::string source;   // where the choice came from: "update.caFile", "CURL_CA_BUNDLE", ...
  std::string problem;  // why a named file is not used (it cannot be read); empty when all is well
};

// `configured` (a path, relative ones taken from `base`) when not empty; otherwise the file named by
// the environment's CURL_CA_BUNDLE, then SSL_CERT_FILE (relative to the working folder); otherwise
// the system's store. The build setting comes first: it is what the game was built to trust. A named file
// that cannot be read is not used, and `problem` says why.
CaChoice ChooseCaFile(std::string_view configured, const std::filesystem::path& base);

}  // namespace quill::platform
