/*
 * Shared helpers for the variants: login results go on to the manager, and download parameters are
 * read with their kind checked before use.
 */
#include "channel/BaseChannel.h"

#include "channel/ChannelErrors.h"
#include "channel/ChannelManager.h"
#include "platform/OpenUrl.h"

namespace GameChannel {

void BaseChannel::ReportLogin(const std::string& msg, const std::optional<std::string>& info) {
  ChannelManager::Instance().OnLogin(msg, info);
}

std::optional<std::string> BaseChannel::TextAt(const ParamList& paramList, size_t index) {
  // The range check has to come first, because operator[] on a vector does not check its index.
  if (index >= paramList.size()) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&paramList[index])) return *text;
  return std::nullopt;
}

void BaseChannel::OpenDownloadPage(const ParamList& paramList) {
  std::optional<std::string> url = TextAt(paramList, 0);
  if (!url) throw NullReferenceError("DownloadGame: no download address in element 0");
  quill::platform::OpenUrl(*url);
}

}  // namespace GameChannel
