/*
 * Hands a batch of file checks to the background writer and suspends the calling routine until all
 * of them are done.
 */
#include "assetbundles/FileChecks.h"

#include <algorithm>
#include <memory>

namespace quill {

platform::Routine CheckFilesOnWriter(BackgroundWriter& writer, std::vector<FileCheck> files,
                                     std::vector<std::string>* reasons) {
  std::vector<std::shared_ptr<const BackgroundWriter::Ticket>> tickets;
  tickets.reserve(files.size());
  for (FileCheck& file : files) tickets.push_back(writer.SubmitCheck(std::move(file.path), std::move(file.check)));
  co_await platform::WaitUntil{[&tickets] {
    return std::all_of(tickets.begin(), tickets.end(), [](const auto& ticket) { return ticket->IsDone(); });
  }};
  // Filled in submission order, so reasons[i] belongs to files[i]. `reasons` must stay valid until
  // the routine ends.
  reasons->clear();
  for (const auto& ticket : tickets) reasons->push_back(ticket->Error());
}

}  // namespace quill
