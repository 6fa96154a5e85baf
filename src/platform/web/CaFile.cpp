/*
 * Picks the certificate file from the first source that is set, then tests that it can be read. An
 * unreadable file does not pass the choice on to the next source: the result then has an empty
 * file name, with the source and a problem text kept for reporting.
 */
#include "platform/web/CaFile.h"

#include <cstdlib>
#include <fstream>

namespace quill::platform {

namespace {

CaChoice Named(std::string source, std::filesystem::path file, const std::filesystem::path& base) {
  if (file.is_relative()) file = base / file;
  CaChoice choice{file.string(), std::move(source), ""};
  std::ifstream in(file, std::ios::binary);
  // Peeking tries to read a byte, so an empty file, or a path that opens but yields no data,
  // counts as unreadable too.
  if (!in || in.peek() == std::ifstream::traits_type::eof()) {
    choice.problem = choice.source + " names " + choice.file +
                     ", which cannot be read; the system's certificate store is used instead";
    choice.file.clear();
  }
  return choice;
}

}  // namespace

CaChoice ChooseCaFile(std::string_view configured, const std::filesystem::path& base) {
  if (!configured.empty()) return Named("update.caFile", std::filesystem::path(configured), base);
  for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return Named(variable, value, std::filesystem::current_path());
    }
  }
  return {};
}

}  // namespace quill::platform
