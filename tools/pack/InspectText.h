#pragma once
// `quill-pack inspect` of the text files a build writes: the server list, the size list and the
// version and channel stamps. Each checks the file as the shell will read it.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

namespace quill::pack {

// Which text file `file` is by its name; false when it is none of them.
bool IsInspectableText(const std::filesystem::path& file);

// 0 when the file reads as the shell expects; 1 otherwise, with the reasons on `err`.
int InspectText(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
                std::ostream& out, std::ostream& err);

}  // namespace quill::pack
