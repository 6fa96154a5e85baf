#pragma once
// The screen the UI is laid out for: its size in pixels. There is no window on this headless
// platform; the executable and tests set the size the UI should assume. Main thread only.
namespace quill::platform {

struct ScreenSize {
  int width = 1920;
  int height = 1080;
};

// The current screen (1920 x 1080 until set).
ScreenSize CurrentScreen();
// Sizes below 1 pixel are raised to 1.
void SetScreen(ScreenSize size);

}  // namespace quill::platform
