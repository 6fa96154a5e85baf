#pragma once
// A folder of this fuzzing process's own for the decoders that read files, made once in memory
// (/dev/shm, where a durable write costs no disk flush) or else under the system's temporary
// folder, and removed at exit.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quill::fuzz {

inline const std::filesystem::path& ScratchDir() {
  struct Dir {
    std::filesystem::path path;
    Dir() {
      std::error_code error;
      const std::filesystem::path parent = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
      std::string name = (parent / "quill-fuzz-XXXXXX").string();
      if (mkdtemp(name.data()) == nullptr) std::abort();
      path = name;
    }
    ~Dir() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Dir dir;
  return dir.path;
}

}  // namespace quill::fuzz
