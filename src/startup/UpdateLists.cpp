/*
 * Turns the two downloaded texts into values the update code can use. A server list goes through
 * ParseServerList, then ServerListProblem, then ApplyServerList, which itself checks nothing about
 * the version's form and writes to URLSetting and the caller's ServerVersions. ReadSizeList stands
 * apart and drops or zeroes bad lines instead of failing.
 */
#include "startup/UpdateLists.h"

#include <cctype>
#include <charconv>

#include "assetbundles/ServiceLimits.h"
#include "endpoints/URLSetting.h"
#include "foundation/JsonText.h"
#include "foundation/Logger.h"
#include "platform/BoundedJson.h"
#include "platform/bundle/BundleFormat.h"

namespace quill {

namespace {

std::string_view Trim(std::string_view text) {
  // isspace is undefined for negative values, which a plain char may hold for bytes from 0x80 up,
  // hence the cast.
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<int64_t> ParseSize(std::string_view text) {
  text = Trim(text);
  // from_chars accepts a minus sign but no plus, so " +12 " becomes 12 only with this step.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text left after the digits, as in "12kb", fails, and so does a number too large for int64_t.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<nlohmann::json> ParseServerList(std::string_view body, std::string* why) {
  std::string problem = "no JSON object";
  body = Trim(body);
  auto list = platform::ParseBoundedJson(body, static_cast<size_t>(kMaxServiceListBytes), &problem);
  if (list && list->is_object()) return list;
  // A body that parsed but is an array or a plain value left no parser error, so it gets its own
  // reason.
  if (why != nullptr) *why = list ? "no JSON object" : problem;
  return std::nullopt;
}

std::optional<std::string> ServerListProblem(const nlohmann::json& list) {
  const auto version = JsonMemberText(list, "res_version");
  // A missing or empty version is no problem, because ApplyServerList then keeps the version it
  // already has.
  if (!version || version->empty()) return std::nullopt;
  if (!platform::IsSafeRelativePath(*version) || version->find('/') != std::string::npos) {
    return "res_version \"" + *version + "\" is no safe version text";
  }
  return std::nullopt;
}

void ApplyServerList(const nlohmann::json& list, ServerVersions& versions) {
  if (auto v = JsonMemberText(list, "serverlist")) URLSetting::SERVER_LIST_URL = *v;
  if (auto v = JsonMemberText(list, "verifying")) URLSetting::LOGIN_URL = *v;
  if (auto v = JsonMemberText(list, "logserver")) URLSetting::REPORT_ERROR_URL = *v;
  if (auto v = JsonMemberText(list, "app_version"); v && !v->empty()) versions.appVersion = *v;
  if (auto v = JsonMemberText(list, "res_version"); v && !v->empty()) versions.resVersion = *v;
  if (auto v = JsonMemberText(list, "app_download"); v && !v->empty()) URLSetting::APP_DOWNLOAD_URL = *v;
}

std::map<std::string, int64_t, std::less<>> ReadSizeList(std::string_view text) {
  std::string cleaned;
  for (char c : Trim(text)) {
    if (c != '\r') cleaned += c;
  }
  std::map<std::string, int64_t, std::less<>> sizes;
  size_t start = 0;
  while (start <= cleaned.size()) {
    size_t end = cleaned.find('\n', start);
    if (end == std::string::npos) end = cleaned.size();
    const std::string_view line(cleaned.data() + start, end - start);
    // Moved on before the checks below, since each `continue` would otherwise read the same line
    // forever.
    start = end + 1;
    if (line.empty()) {
      Logger::LogError("line empty!");
      continue;
    }
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
      Logger::LogError("line split err : " + std::string(line));
      continue;
    }
    // In "a,12,x" the commas are at 1 and 4, giving two characters, "12". Without a second comma
    // the length is huge and substr stops at the line's end.
    const std::string_view sizeField = line.substr(comma + 1, line.find(',', comma + 1) - comma - 1);
    auto size = ParseSize(sizeField);
    if (!size) Logger::LogError("size TryParse err : " + std::string(line));
    if (size && (*size < 0 || *size > kMaxListedBundleSize)) {
      Logger::LogError("size out of range : " + std::string(line));
      continue;
    }
    // emplace keeps the first entry of a repeated name: "a,5" followed by "a,9" leaves 5.
    sizes.emplace(std::string(line.substr(0, comma)), size.value_or(0));
  }
  return sizes;
}

}  // namespace quill
