// Fuzz target: arbitrary bytes as the server list and its detached signature (the input up to the
// first NUL is the signature text, the rest the list; without a NUL the whole input is the list).
// The list goes through the signature check with a key configured, then, as a build without a key
// takes it, through parsing, the version check and the application to the endpoints.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assetbundles/ContentTrust.h"
#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"
#include "platform/BuildSettings.h"
#include "startup/UpdateLists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const quill::ContentTrust keyed(quill::platform::BuildSettings(nlohmann::json{
      {"update", {{"manifestPublicKey", std::string(64, 'a')}}}}));
  std::string_view input(reinterpret_cast<const char*>(data), size);
  quill::ContentTrust::ServiceSignature signature;
  signature.file = "version/version_android_1.0.0.json.sig";
  if (const size_t nul = input.find('\0'); nul != std::string_view::npos) {
    signature.text = std::string(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  } else {
    signature.answer = "HTTP 404";
  }
  const std::span<const uint8_t> body(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  (void)keyed.AcceptServiceFile("version/version_android_1.0.0.json", body, signature);
  if (auto list = quill::ParseServerList(input); list && !quill::ServerListProblem(*list)) {
    quill::ServerVersions versions{"1.0.0", "1.0.0"};
    quill::ApplyServerList(*list, versions);
    (void)quill::ContentTrust::IsOlderVersion(versions.resVersion, "1.0.0");
  }
  quill::URLSetting::ResetRuntimeAddresses();
  quill::LoggerInspection::Reset();
  return 0;
}
