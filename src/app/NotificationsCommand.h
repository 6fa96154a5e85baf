#pragma once
// `quill notifications`: the local notifications the game scheduled, as kept in the persistent
// root's settings store.
#include <string>

namespace quill::cli {
class Tool;
}

namespace quill::app {

void AddNotificationsCommand(cli::Tool& tool, const std::string& executable);

}  // namespace quill::app
