// The interface part of the world step: the end of a pending wait and the stepping of the
// displays that lie over the game, in their fixed order. World members; main thread only.
//
// Not here yet: the dispatch of waiting key and controller-button events with key repeat (the
// input layer keeps no waiting presses, releases or repeat ticks so far), the chat channels and
// voice of a network session, and the preload-wait step and readiness query of the scene
// preloading; each joins this step with its own subsystem.

#include "core/diagnostics/app_frame_functions.hpp"
#include "ui/display.hpp"
#include "world/world.hpp"
#include "world/world_times.hpp"

namespace {
// The chat list closes once the last message is older than this (interface milliseconds).
constexpr int32_t kChatListKeepMs = 3000;
}  // namespace

void World::StepInterface(float step) {
  // 1. A pending wait ends when its tick count is reached.
  if (waitUntil_ != 0 && static_cast<int32_t>(AppTickCount() - waitUntil_) >= 0) {
    mapShown_ = 0;
    waitUntil_ = 0;
    SetOverlayDisplay(nullptr);
    preloadWait_ = false;
  }
  // 2. Nothing else runs under a loading screen.
  if (loadingScreen_) return;

  // 7. The chat list closes when no chat is being written and the last message is old.
  if (!chatInput_ && !channelDisplay_ && GWorldTimes.uiTime - lastChatTime_ > kChatListKeepMs) chatList_.reset();

  // 8. The displays. A message box runs alone and goes once it has an exit code.
  if (messageBox_) {
    messageBox_->Simulate(nullptr);
    if (messageBox_->GetExitCode() >= 0) messageBox_.reset();
    return;
  }
  if (channelDisplay_) channelDisplay_->Simulate(nullptr);
  if (chatInput_) chatInput_->Simulate(nullptr);
  // The first dialog of the stack takes the step from everything under it.
  for (auto& dialog : dialogs_) {
    if (dialog.display) {
      dialog.display->Simulate(nullptr);
      return;
    }
  }
  if (!MainDisplayHoldsInput()) {
    if (Object* object = cameraOn_.GetLink()) {
      Entity* entity = dynamic_cast<Entity*>(object);
      if (interruptDisplay_) {
        interruptDisplay_->Simulate(entity);
      } else if (map_ && mapShown_ && waitUntil_ == 0) {
        map_->Simulate(entity);
      }
    }
  }
  if (mainDisplay_) mainDisplay_->Simulate(nullptr);
}
