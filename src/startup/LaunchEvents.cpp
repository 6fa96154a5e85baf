/*
 * Passes each event to the installed sink, or writes it as one log line while the sink is empty.
 */
#include "startup/LaunchEvents.h"

#include "foundation/Logger.h"

namespace quill {

namespace {
// A function-local static is constructed at first use, so static initialisation order does not
// matter.
LaunchEventSink& Sink() {
  static LaunchEventSink sink;
  return sink;
}

std::string Text(const LaunchEventValue& value) {
  if (const auto* i = std::get_if<int32_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return std::to_string(*d);
  return std::get<std::string>(value);
}
}  // namespace

void SetLaunchEventSink(LaunchEventSink sink) { Sink() = std::move(sink); }

void ReportLaunchEvent(const std::string& name, const LaunchEventProperties& properties) {
  if (Sink()) {
    Sink()(name, properties);
    return;
  }
  std::string line = name;
  // The map sorts by key; step 1 reads "AppStart_Result Step=1".
  for (const auto& [key, value] : properties) line += " " + key + "=" + Text(value);
  Logger::Log(line);
}

}  // namespace quill
