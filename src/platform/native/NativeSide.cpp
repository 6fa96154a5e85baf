/*
 * Keeps the process's one native side in a function-local static, fills an empty slot with the
 * desktop side on first use, and forwards callbacks as engine messages.
 */
#include "platform/native/NativeSide.h"

#include <utility>

#include "platform/Engine.h"
#include "platform/native/DesktopNativeSide.h"

namespace quill::platform {

namespace {

std::unique_ptr<NativeSide>& Installed() {
  static std::unique_ptr<NativeSide> side;
  return side;
}

}  // namespace

NativeSide& NativeSide::Current() {
  std::unique_ptr<NativeSide>& side = Installed();
  if (!side) side = std::make_unique<DesktopNativeSide>();
  return *side;
}

// Destroys the side held before, so a reference from Current() must not be kept across this call.
void NativeSide::Install(std::unique_ptr<NativeSide> side) { Installed() = std::move(side); }

void SendNativeCallback(Engine& engine, std::string method, std::string message) {
  engine.PostMessage(kNativeListenerObject, std::move(method), std::move(message));
}

}  // namespace quill::platform
