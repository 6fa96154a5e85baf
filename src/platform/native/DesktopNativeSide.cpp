#include "platform/native/DesktopNativeSide.h"

#include <openssl/rand.h>

#include <array>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/OpenUrl.h"
#include "platform/native/DesktopPackages.h"

namespace quill::platform {

namespace fs = std::filesystem;

namespace {

constexpr size_t kIdBytes = 16;

const std::string* TextOf(const NativeValue& value) { return std::get_if<std::string>(&value); }

bool IsNull(const NativeValue& value) { return std::holds_alternative<std::monostate>(value); }

// A plain file name: it cannot leave the download folder.
bool IsPlainFileName(const std::string& name) {
  // The length 3 is given explicitly because the last character of the set is NUL, where a plain C
  // string would end.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool IsIdentifier(const std::string& text) {
  return text.size() == kIdBytes * 2 &&
         text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::optional<std::string> NewIdentifier() {
  std::array<unsigned char, kIdBytes> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
  static const char* kHex = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    // High half first, so the byte 0xA7 becomes "a7" and 16 bytes give the 32 characters
    // IsIdentifier expects.
    id += kHex[b >> 4];
    id += kHex[b & 0xF];
  }
  return id;
}

// The installation's identifier, made and stored on first use.
std::optional<std::string> InstallationId() {
  const fs::path file = Engine::Current().GetPaths().persistentRoot / "native" / "installation_id";
  std::string stored;
  if (std::ifstream in(file); in) std::getline(in, stored);
  if (IsIdentifier(stored)) return stored;
  std::optional<std::string> id = NewIdentifier();
  if (!id) return std::nullopt;
  // Written in place: a file cut short by a crash is no identifier when read, and a new one is made.
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::trunc);
  out << *id << "\n";
  out.flush();
  if (!out) LogError("getDeviceId: cannot keep the installation id in " + file.string());
  return id;
}

// "native.installCommand" of the build settings: a list of texts, or one text.
std::vector<std::string> InstallCommand() {
  const nlohmann::json& values = BuildSettings::Current().Values();
  auto native = values.find("native");
  if (native == values.end() || !native->is_object()) return {};
  auto command = native->find("installCommand");
  if (command == native->end()) return {};
  if (command->is_string()) return {command->get<std::string>()};
  std::vector<std::string> parts;
  if (!command->is_array()) return {};
  for (const auto& part : *command) {
    // One part that is not text rejects the whole command, so a program is not started with an
    // argument missing.
    if (!part.is_string()) return {};
    parts.push_back(part.get<std::string>());
  }
  if (!parts.empty() && parts.front().empty()) return {};
  return parts;
}

}  // namespace

DesktopNativeSide::DesktopNativeSide() : lastPackage_(std::make_shared<fs::path>()) {}

NativeCallResult DesktopNativeSide::CallActivityMethod(std::string_view method,
                                                       const std::vector<NativeValue>& args) {
  auto textOrNull = [](const NativeValue& v) { return IsNull(v) || TextOf(v) != nullptr; };
  // Null passes this test on purpose of the signature alone; DownloadGame then refuses it and
  // reports through the download callback, not through this call's result.
  if (method == "DownloadGame" && args.size() == 2 && textOrNull(args[0]) && textOrNull(args[1])) {
    DownloadGame(args[0], args[1]);
    return {};
  }
  if (method == "InstallApk" && args.empty()) {
    InstallApk();
    return {};
  }
  return {false, "the activity has no method " + std::string(method) + " taking " +
                     std::to_string(args.size()) + " such arguments"};
}

NativeTextResult DesktopNativeSide::CallStaticWithActivity(std::string_view className,
                                                           std::string_view method) {
  if (className != kNativeUtilClass || method != "getDeviceId") {
    return {false, std::nullopt,
            "no static method " + std::string(method) + " in " + std::string(className)};
  }
  std::optional<std::string> id = InstallationId();
  if (!id) return {false, std::nullopt, "getDeviceId: no random source"};
  return {true, *id + "\n", ""};
}

void DesktopNativeSide::ListenerReady() {
  if (initSent_) return;
  // Set before sending, so a listener that calls back into ListenerReady does not get a second
  // callback.
  initSent_ = true;
  SendNativeCallback(Engine::Current(), "InitCallback", "desktop");
}

void DesktopNativeSide::DownloadGame(const NativeValue& url, const NativeValue& saveName) {
  const std::string* address = TextOf(url);
  const std::string* name = TextOf(saveName);
  // Only web addresses: the address comes from the server list, and a file: address would copy a
  // local file into the download folder for the install command to run on.
  if (address == nullptr || !IsOpenableUrl(*address)) {
    ReportDownloadFailure("DownloadGame: not an http or https address");
    return;
  }
  if (name == nullptr || !IsPlainFileName(*name)) {
    ReportDownloadFailure("DownloadGame: the save name is not a plain file name");
    return;
  }
  const fs::path target = Engine::Current().GetPaths().persistentRoot / "download" / *name;
  // The path object is shared, not copied, so the download can record its result there even after
  // this object is gone.
  StartPackageDownload(*address, target, lastPackage_);
}

void DesktopNativeSide::InstallApk() {
  std::vector<std::string> command = InstallCommand();
  if (command.empty()) {
    ReportInstallFailure("InstallApk: no install command in the build settings");
    return;
  }
  // The path stays empty until a first download succeeds. A later failed download does not clear
  // it, so the install then runs on the earlier package.
  if (lastPackage_->empty()) {
    ReportInstallFailure("InstallApk: no package has been downloaded");
    return;
  }
  command.push_back(lastPackage_->string());
  StartPackageInstall(command);
}

}  // namespace quill::platform
