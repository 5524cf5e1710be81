// The interface part of the world step: the end of a pending wait and of the scene preload it
// covers, the dispatch of key and controller-button events to the displays with key repeat, and
// the stepping of the displays that lie over the game, in their fixed order. World members; main
// thread only.
//
// Not here yet: the chat channels and voice of a network session, which join this step with the
// chat displays.

#include "app/input/devices/device_frame.hpp"
#include "app/input/input.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "ingame_ui/abstract_ui.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "ui/framework/display.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/stepping/world_action_shortcuts.hpp"
#include "world/world.hpp"
#include "world/time/world_times.hpp"

namespace {
// The chat list closes once the last message is older than this (interface milliseconds).
constexpr int32_t kChatListKeepMs = 3000;
// The time the readiness query of a plain wait may take per frame (seconds).
constexpr float kWaitPreloadBudget = 0.045f;
// Controller buttons reach the displays with this code added.
constexpr int kControllerKeyBase = 0x50000;

// Keys that the game still sees after a display took them: both Controls, Shifts and Alts.
bool StaysVisibleToGame(int key) {
  return key == 29 || key == 157 || key == 42 || key == 54 || key == 56 || key == 184;
}
// Buttons that are never handed to the displays.
bool NeverDispatched(int button) { return button == 24 || button == 25; }
// Buttons of which two held together reach no display.
bool InCombinationSet(int button) {
  switch (button) {
    case 4: case 5: case 6: case 7: case 16: case 17: case 20: case 21: return true;
    default: return false;
  }
}
// Ticks wrap: a moment has come once the signed distance to it is not positive.
bool Reached(uint32_t now, uint32_t moment) { return static_cast<int32_t>(moment - now) <= 0; }

// A key a display took is hidden from the game's actions until it is released.
void ConsumeKey(Input& input, int key) {
  if (StaysVisibleToGame(key)) return;
  input.state.keys[key].value = 0.0f;
  input.SwallowKey(key);
}
}  // namespace

void World::RunPreloadFinishedHandler() {
  const RStringCT& text = Frame().onPreloadFinished;
  if (text.GetLength() == 0) return;
  GameState& state = GGameState();
  GameVarSpace vars;
  state.BeginContext(&vars);
  state.Execute(text.CStr(), EvalOptions(), GetMissionNamespace());
  state.EndContext();
}

void World::DispatchKeyEvents() {
  Input& input = GInput();
  InputDeviceFrame& device = GInputDeviceFrame();
  WorldFrameState& frame = Frame();
  const uint32_t now = GInputDeviceFunctions->Now();
  const uint32_t delay = input.keyRepeatDelayMs, interval = input.keyRepeatIntervalMs;
  for (int key = 0; key < 256; key++) {
    InputKeyState& state = input.state.keys[key];
    KeyFrameState& held = device.keys[key];
    uint32_t& lastRepeat = frame.keyLastRepeat[key];
    if (state.pressed) {
      // A new press starts the repeat over.
      lastRepeat = 0;
      if (OnKeyDown(key)) ConsumeKey(input, key);
    } else if (held.held) {
      const uint32_t next = lastRepeat != 0 ? lastRepeat + interval : held.downTime + delay;
      if (Reached(now, next)) {
        if (OnKeyDown(key)) ConsumeKey(input, key);
        // 0 means "no repeat yet"; a repeat that falls on tick 0 counts from the next tick.
        lastRepeat = next != 0 ? next : 1;
      }
    } else {
      lastRepeat = 0;
    }
    if (held.released) OnKeyUp(key);
  }

  if (!input.IsGameControllerEnabled()) return;
  int comboHeld = 0;
  for (int button = 0; button < 32; button++) {
    if (InCombinationSet(button) && input.state.controllerPressed[button]) comboHeld++;
  }
  for (int button = 0; button < 32; button++) {
    if (NeverDispatched(button)) continue;
    const bool down = input.state.controllerPressed[button];
    const bool blocked = InCombinationSet(button) && comboHeld >= 2;
    if (input.state.controllerNew[button] && !blocked && OnKeyDown(kControllerKeyBase + button)) {
      input.state.controllerNew[button] = false;
    }
    if (frame.controllerHeld[button] && !down) OnKeyUp(kControllerKeyBase + button);
    frame.controllerHeld[button] = down;
  }
}

void World::StepInterface(float step) {
  // 1. A pending wait ends once the scene it covers is loaded or its tick count is reached. The
  // multiplayer preload runs one step per frame meanwhile; a plain wait asks whether the scene
  // around the camera is ready.
  if (waitUntil_ != 0) {
    WorldFrameState& frame = Frame();
    PreloadWait* wait = preloadWait_ ? frame.preloadWait : nullptr;
    const bool complete = wait ? PreloadSceneStep(*wait) : IsPreloadDone(kWaitPreloadBudget);
    if (complete || static_cast<int32_t>(AppTickCount() - waitUntil_) >= 0) {
      mapShown_ = 0;
      waitUntil_ = 0;
      SetOverlayDisplay(nullptr);
      const bool runHandler = wait && wait->runFinishedHandler;
      frame.preloadWait = nullptr;
      preloadWait_ = false;
      if (runHandler) RunPreloadFinishedHandler();
    }
  }
  // 2. Nothing else runs under a loading screen.
  if (loadingScreen_) return;

  // 3-4. Key and controller-button events for the displays.
  DispatchKeyEvents();

  // 5. The first queued user-file notice gets the message box once none is open.
  ShowNextFileError();

  // 7. The chat list closes when no chat is being written and the last message is old.
  if (!chatInput_ && !channelDisplay_ && GWorldTimes.uiTime - lastChatTime_ > kChatListKeepMs) chatList_.reset();

  // 8. The displays. A message box runs alone and goes once it has an exit code.
  if (messageBox_) {
    messageBox_->Simulate(nullptr);
    if (messageBox_->GetExitCode() >= 0) messageBox_.reset();
  } else {
    if (channelDisplay_) channelDisplay_->Simulate(nullptr);
    if (chatInput_) chatInput_->Simulate(nullptr);
    // A dialog that closed leaves the stack; the first one left takes the rest of the step
    // from everything under it.
    std::erase_if(dialogs_, [](const UserDialog& d) { return !d.display || d.display->GetExitCode() >= 0; });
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
        } else {
          // The radio menu takes its number keys first; then the action menu; the actions'
          // shortcut keys work beside it unless the interface takes them.
          if (ui_) StepRadioMenu(*this, ui_->GetRadioMenu());
          const bool started = ui_ && StepActionMenu(*this, ui_->GetActionMenu());
          if (!started && (!ui_ || !ui_->HandlesActionShortcuts())) PerformActionShortcuts(*this);
        }
      }
    }
    if (mainDisplay_) mainDisplay_->Simulate(nullptr);
  }

  // 9. The scene overlay advances with the interface.
  if (sceneOverlay_) sceneOverlay_->Simulate(nullptr);
}
