/*
 * Holds the one screen size shared by all callers, never below 1 by 1.
 */
#include "platform/ui/Screen.h"

#include <algorithm>

namespace quill::platform {

namespace {
ScreenSize gScreen;
}

ScreenSize CurrentScreen() { return gScreen; }

void SetScreen(ScreenSize size) {
  gScreen = {std::max(size.width, 1), std::max(size.height, 1)};
}

}  // namespace quill::platform
