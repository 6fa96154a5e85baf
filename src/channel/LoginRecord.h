#pragma once
// The sign-in records the channel variants store in the settings store and hand to the login
// callback, as compact JSON text: printable ASCII (32..126) as it is, quotation mark and backslash
// escaped with a backslash, line feed, carriage return, tab, form feed and backspace as \n \r \t \f
// \b, every other character as \u and four upper-case hexadecimal digits of its UTF-16 unit (so
// "é" is \u00E9). Text that is not valid UTF-8 is written with U+FFFD in place of the bad bytes.
//
// The records hold identifiers and, for the Apple record, tokens: they are never written to the log
// by this code except where a caller does so on purpose for the social profile (no token in it).
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace GameChannel {

// Members in insertion order.
std::string WriteLoginRecord(const nlohmann::ordered_json& record);

// The social-login profile record {"appid","uid","name","picture_url"} made from the raw text of
// the profile answer: "id", "name" and "picture"."data"."url" taken as text (a number as its
// digits). nullopt, with the reason in `*why`, when the answer is not JSON or lacks one of them.
std::optional<std::string> BuildProfileRecord(std::string_view appId, std::string_view rawAnswer,
                                              std::string* why);

}  // namespace GameChannel
