#pragma once
// Reading a small file of the application package (a stamp) through the bundle manager's
// requests, as the launch and the update check do.
#include <string>

#include "platform/Routine.h"

namespace quill {

// Sets `text` to the whole text of the packaged file `path` ("" when it cannot be read); a read
// asked for ahead (AssetBundleManager::RequestStreamingFileAhead) is taken.
platform::Routine ReadPackagedText(std::string path, std::string* text);

}  // namespace quill
