#pragma once
// The launch and update progress events ("AppStart_Result" with "Step", "AppUpdate_Result" with
// "Code", "LastTime" and "ResVersion"), handed to the product-analytics service. Until that service
// is installed as the sink the events go to the console as info lines.
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace quill {

using LaunchEventValue = std::variant<int32_t, double, std::string>;
using LaunchEventProperties = std::map<std::string, LaunchEventValue>;
using LaunchEventSink = std::function<void(const std::string& name, const LaunchEventProperties&)>;

void SetLaunchEventSink(LaunchEventSink sink);
void ReportLaunchEvent(const std::string& name, const LaunchEventProperties& properties);

}  // namespace quill
