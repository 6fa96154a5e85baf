#pragma once
// Where a web request reads from, worked out from the text a caller gives:
//   http://… and https://…   a network location (scheme matched without regard to case)
//   file://…                 a local file; the path is percent-decoded, the host empty or
//                            "localhost"; a space is accepted as it stands
//   /absolute/path           a local file named exactly so (how the packaged root is given here)
// Anything else is refused with a text saying why.
#include <string>
#include <string_view>
#include <variant>

namespace quill::platform {

struct NetworkLocation {
  std::string url;   // normalised, as handed to the HTTP client
  std::string host;  // for error texts
};

struct FileLocation {
  std::string path;  // file-system path, decoded
};

using Location = std::variant<NetworkLocation, FileLocation>;

// The location, or the error text (a std::string) when `text` names nothing we can read.
std::variant<Location, std::string> ParseLocation(std::string_view text);

}  // namespace quill::platform
