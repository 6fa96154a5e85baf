#include "channel/LoginRecord.h"

#include <cctype>

#include "platform/BoundedJson.h"

namespace GameChannel {

namespace {

using Json = nlohmann::json;

// A profile answer holds an id, a name and a picture address.
constexpr size_t kMaxProfileAnswerBytes = size_t{1} << 20;

// The library writes \u escapes in lower case; the stored records use upper case.
std::string UpperCaseUnicodeEscapes(std::string text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (text[i + 1] == 'u') {
      for (size_t k = i + 2; k < i + 6 && k < text.size(); ++k) {
        text[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
      }
    }
    ++i;  // the escaped character is never the start of another escape
  }
  return text;
}

std::optional<std::string> TextMember(const Json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  // A number 123 becomes the text "123"; booleans, nulls, arrays and objects count as missing.
  if (it->is_number()) return it->dump();
  return std::nullopt;
}

const Json* ObjectMember(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  // The pointer leads into `object` and is valid just as long as that value lives unchanged.
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

std::string WriteLoginRecord(const nlohmann::ordered_json& record) {
  // The replace handler matters: by default dump throws on invalid UTF-8.
  return UpperCaseUnicodeEscapes(
      record.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::ordered_json::error_handler_t::replace));
}

std::optional<std::string> BuildProfileRecord(std::string_view appId, std::string_view rawAnswer,
                                              std::string* why) {
  std::string unreadable;
  const std::optional<Json> parsed = quill::platform::ParseBoundedJson(rawAnswer, kMaxProfileAnswerBytes, &unreadable);
  if (!parsed) {
    *why = "the profile answer is refused: " + unreadable;
    return std::nullopt;
  }
  const Json& answer = *parsed;
  std::optional<std::string> uid = TextMember(answer, "id");
  std::optional<std::string> name = TextMember(answer, "name");
  const Json* picture = ObjectMember(answer, "picture");
  const Json* data = picture != nullptr ? ObjectMember(*picture, "data") : nullptr;
  std::optional<std::string> url = data != nullptr ? TextMember(*data, "url") : std::nullopt;
  if (!uid || !name || !url) {
    *why = "the profile answer lacks id, name or picture.data.url";
    return std::nullopt;
  }
  nlohmann::ordered_json record;
  record["appid"] = std::string(appId);
  record["uid"] = *uid;
  record["name"] = *name;
  record["picture_url"] = *url;
  return WriteLoginRecord(record);
}

}  // namespace GameChannel
