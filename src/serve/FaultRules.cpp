/*
 * Reads a JSON list of fault rules and applies them to HTTP requests: a delay, a forced status, or
 * a file body that is cut short, stalled or altered. Parsed rules enter an injector through Add or
 * Replace; for each request Apply takes one matching rule, waits if told to, then answers itself
 * or leaves the request to the server. The rule list and its use counts are parallel vectors,
 * changed together under one mutex. Waiting and file reading happen outside that mutex, so a slow
 * fault does not hold up other requests.
 */
#include "serve/FaultRules.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/BoundedJson.h"
#include "serve/ServeFiles.h"

namespace quill::app {

namespace {

using nlohmann::json;

// A rules file is written by hand: a few rules of a line each.
constexpr size_t kMaxRulesBytes = size_t{1} << 20;

// Each branch tests a key together with its value's type and range, so a known key with a bad
// value falls through to the same error as an unknown key. `error` is written without a check and
// must not be null.
std::optional<FaultRule> ReadRule(const json& item, std::string* error) {
  const auto fail = [&](const std::string& why) -> std::optional<FaultRule> {
    *error = why + " in rule " + item.dump();
    return std::nullopt;
  };
  if (!item.is_object()) return fail("a rule is no JSON object");
  FaultRule rule;
  for (const auto& [key, value] : item.items()) {
    if (key == "path" && value.is_string() && !value.get<std::string>().empty()) {
      rule.path = value.get<std::string>();
    } else if (key == "status" && value.is_number_integer() && value.get<int>() >= 100 &&
               value.get<int>() <= 599) {
      rule.status = value.get<int>();
    } else if (key == "resetAfter" && value.is_number_unsigned()) {
      rule.resetAfter = value.get<size_t>();
    } else if (key == "stall" && value.is_object() && value.contains("seconds") &&
               value["seconds"].is_number() && value["seconds"].get<double>() >= 0 && value.size() <= 2 &&
               (!value.contains("afterBytes") || value["afterBytes"].is_number_unsigned())) {
      // Without "afterBytes" the stall comes at offset 0, before any of the body is sent.
      rule.stallAfter = value.value("afterBytes", size_t{0});
      rule.stallSeconds = value["seconds"].get<double>();
    } else if (key == "corrupt" && value.is_boolean()) {
      rule.corruptMiddle = value.get<bool>();
    } else if (key == "corrupt" && value.is_array() &&
               std::all_of(value.begin(), value.end(),
                           [](const json& v) { return v.is_number_unsigned(); })) {
      for (const json& offset : value) rule.corrupt.push_back(offset.get<size_t>());
    } else if (key == "delay" && value.is_number() && value.get<double>() >= 0) {
      rule.delaySeconds = value.get<double>();
    } else if (key == "count" && value.is_number_integer() && value.get<int>() >= 1) {
      rule.count = value.get<int>();
    } else {
      return fail("\"" + key + "\" is unknown or has an unusable value");
    }
  }
  if (rule.path.empty()) return fail("no \"path\"");
  return rule;
}

}  // namespace

// All or nothing: one bad rule refuses the whole text. An empty array is valid and gives an empty
// list.
std::optional<std::vector<FaultRule>> ParseFaultRules(const std::string& text, std::string* error) {
  std::string why;
  const json parsed = platform::ParseBoundedJson(text, kMaxRulesBytes, &why).value_or(json());
  if (!why.empty()) {
    *error = "the rules are refused: " + why;
    return std::nullopt;
  }
  const json* items = &parsed;
  // Unwrapped only when "rules" is the sole key; an object with a second key stays an object and
  // fails the array check below.
  if (parsed.is_object() && parsed.size() == 1 && parsed.contains("rules")) items = &parsed["rules"];
  if (!items->is_array()) {
    *error = "a rules file is {\"rules\": [...]} or a JSON array of rules";
    return std::nullopt;
  }
  std::vector<FaultRule> rules;
  for (const json& item : *items) {
    auto rule = ReadRule(item, error);
    if (!rule) return std::nullopt;
    rules.push_back(std::move(*rule));
  }
  return rules;
}

// The pattern must cover the whole path, and "*" stands for any run of characters, "/" and the
// empty run included. With "/a*c" and "/abcbc", the star first takes "b" and "c" matches, but path
// is left over, so the star is widened until the last "c" ends both.
bool FaultPathMatches(const std::string& pattern, const std::string& path) {
  // Greedy matching with one backtrack point, enough for "*" alone.
  size_t p = 0, s = 0, star = std::string::npos, resume = 0;
  while (s < path.size()) {
    // Tested before the literal comparison, so that a "*" occurring in the path cannot use up the
    // pattern's star as a plain character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = s;
    } else if (p < pattern.size() && pattern[p] == path[s]) {
      ++p;
      ++s;
    } else if (star != std::string::npos) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

FaultInjector::FaultInjector(const std::filesystem::path& root) {
  std::error_code error;
  root_ = std::filesystem::weakly_canonical(std::filesystem::absolute(root, error), error);
}

void FaultInjector::Add(FaultRule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(std::move(rule));
  uses_.push_back(0);
}

// Drops every rule with the same pattern text, then appends the new one with a fresh count, so it
// ranks behind the rules that remain.
void FaultInjector::Replace(FaultRule rule) {
  std::lock_guard lock(mutex_);
  // Backwards, so that an erase shifts only entries already visited.
  for (size_t i = rules_.size(); i-- > 0;) {
    if (rules_[i].path != rule.path) continue;
    rules_.erase(rules_.begin() + static_cast<std::ptrdiff_t>(i));
    uses_.erase(uses_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  rules_.push_back(std::move(rule));
  uses_.push_back(0);
}

void FaultInjector::Clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  uses_.clear();
}

// The first matching rule with uses left wins. With a count of 2, the third request finds 2 >= 2
// and passes on to later rules.
std::optional<FaultRule> FaultInjector::Take(const std::string& path) {
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < rules_.size(); ++i) {
    const FaultRule& rule = rules_[i];
    if (!FaultPathMatches(rule.path, path) || (rule.count && uses_[i] >= *rule.count)) continue;
    // The use is spent here, even if Apply then finds no file to alter.
    ++uses_[i];
    return rule;
  }
  return std::nullopt;
}

void FaultInjector::Wait(double seconds) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Sleeps in short slices so that a stop ends a long wait early.
  while (!stopping_ && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

httplib::Server::HandlerResponse FaultInjector::Apply(const httplib::Request& request,
                                                      httplib::Response& response) {
  using Result = httplib::Server::HandlerResponse;
  const std::optional<FaultRule> rule = Take(request.path);
  if (!rule) return Result::Unhandled;
  if (rule->delaySeconds > 0) Wait(rule->delaySeconds);
  // A status takes precedence over body faults in the same rule.
  if (rule->status) {
    response.status = *rule->status;
    response.set_content("injected failure", "text/plain");
    return Result::Handled;
  }
  const bool touchesBody =
      rule->resetAfter || rule->stallAfter || rule->corruptMiddle || !rule->corrupt.empty();
  if (!touchesBody) return Result::Unhandled;
  const ServedPath served = ResolveServedPath(root_, request.path);
  if (served.status != 200) return Result::Unhandled;
  std::ifstream in(served.file, std::ios::binary);
  if (!in) return Result::Unhandled;
  // Shared because the content provider below runs after Apply has returned.
  auto file =
      std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Corrupted bytes.
  std::vector<size_t> offsets = rule->corrupt;
  if (rule->corruptMiddle && !file->empty()) offsets.push_back(file->size() / 2);
  for (size_t offset : offsets) {
    // Flipping all eight bits always changes the byte, 0x41 to 0xBE for instance; offsets past the
    // end are ignored.
    if (offset < file->size()) (*file)[offset] = static_cast<char>((*file)[offset] ^ 0xFF);
  }
  // Where the body stops (a reset) or pauses (a stall); the whole length is announced either way.
  const size_t size = file->size();
  const size_t resetAt = std::min(rule->resetAfter.value_or(size), size);
  const std::optional<size_t> stallAt = rule->stallAfter;
  const double stallSeconds = rule->stallSeconds;
  response.status = 200;
  // Called repeatedly with the offset reached so far. For 100 bytes, a stall at 20 and a reset at
  // 60, it sends 0 to 19, pauses once without writing, sends 20 to 59, then returns false. A stall
  // at or beyond the reset point never happens. The injector must outlive the response, since
  // `this` is captured.
  response.set_content_provider(size, "application/octet-stream",
                                [this, file, resetAt, stallAt, stallSeconds, stalled = false](
                                    size_t offset, size_t, httplib::DataSink& sink) mutable {
                                  size_t end = resetAt;
                                  if (stallAt && !stalled) end = std::min(end, *stallAt);
                                  if (offset < end) {
                                    sink.write(file->data() + offset, end - offset);
                                    return true;
                                  }
                                  if (stallAt && !stalled && offset < resetAt) {
                                    stalled = true;
                                    Wait(stallSeconds);
                                    return !stopping_.load();
                                  }
                                  return false;  // short of the announced length: the connection closes
                                });
  return Result::Handled;
}

}  // namespace quill::app
