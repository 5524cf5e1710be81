// The display slots over the running game, the gates that tell whether the simulation runs and
// the scene shows, and the routing of keyboard and text input through the displays.

#include <algorithm>
#include <cmath>

#include "app/diagnostics/app_state.hpp"
#include "app/frame_loop.hpp"
#include "app/input/input.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "ui/controls/ui_services.hpp"
#include "ui/framework/display.hpp"
#include "ui/map/display_gear.hpp"
#include "ui/multiplayer/main_display_factory.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

namespace {
// Active overlay displays over all worlds.
int GOverlayDisplayCount = 0;
// The exit code of a main display that leaves the engine to take up its display state again.
constexpr int kExitRestoreEngine = 106;
// The time the script step after a button's action may take (seconds).
constexpr float kButtonScriptBudget = 0.003f;

// A button's action is followed by one pass over the script queue with no time passing.
void StepScriptQueueOfWorld() {
  if (TheWorld) TheWorld->SimulateScripts(0.0f, kButtonScriptBudget);
}
[[maybe_unused]] const bool GScriptQueueStepInstalled = (SetUIScriptQueueStep(StepScriptQueueOfWorld), true);
}  // namespace

bool World::SimulationEnabled() const {
  if (viewerMode_) return true;
  if (mode_ == kModeMultiplayer) {
    INetworkManager* net = GetNetworkManager();
    const int game = net->GetGameState();
    return (game == 7 || game == 8) && net->GetClientState() == 10;
  }
  if (loadingScreen_ || messageBox_ || !simulationAllowed_ || IsAppPaused()) return false;
  if (interruptDisplay_ && !interruptDisplay_->SimulationEnabled()) return false;
  for (const auto& dialog : dialogs_) {
    if (!dialog.display->SimulationEnabled()) return false;
  }
  return mainDisplay_ && mainDisplay_->SimulationEnabled();
}

bool World::GameHasInput() const {
  if (!SimulationEnabled() || !mainDisplay_) return false;
  if (mapShown_) {
    if (map_ && !map_->KeepsScene()) return false;
  } else if (sceneOverlay_ || preloadWait_) {
    return false;
  }
  return mainDisplay_->MissionView();
}

bool World::SceneDrawable() const {
  if (viewerMode_) return true;
  if (sceneHidden_) return false;
  if (mapShown_ && map_ && !map_->KeepsScene()) return false;
  if (IsLoadingProgressCurrent()) return false;
  for (const auto& dialog : dialogs_) {
    if (!dialog.display->KeepsScene()) return false;
  }
  return mainDisplay_ && mainDisplay_->KeepsScene();
}

bool World::SceneVisible() const {
  if (viewerMode_) return true;
  if (loadingScreen_ || !SceneDrawable()) return false;
  if (!mapShown_) return !sceneOverlay_;
  return !map_ || map_->KeepsScene();
}

bool World::IsMapVisible() const { return mapShown_ && map_; }

bool World::IsMapActive() const { return mapShown_ && waitUntil_ == 0; }

bool World::MainDisplayHoldsInput() const { return mainDisplay_ && !mainDisplay_->SimulationEnabled(); }

void World::DisableUserInput(bool disable) {
  if (disable) {
    // Keys and buttons held when the input goes away must not stay held until it comes back.
    if (userInputDisabled_++ == 0) GInput().Reset();
  } else {
    userInputDisabled_--;
  }
}

void World::SetMainDisplay(Display* display) {
  if (display == mainDisplay_.get()) return;
  mainDisplay_.reset(display);
}

void World::CreateMainDisplay() {
  if (!mainDisplay_) mainDisplay_.reset(GetMainDisplayFactory()->CreateMainDisplay());
}

void World::DestroyMainDisplay(int exitCode) {
  mainDisplay_.reset();
  // This exit code asks for the engine's display state to be taken up again: the frame loop's
  // pump restores the engine at its next pass.
  if (exitCode == kExitRestoreEngine) EngineRestoreRequested = true;
}

bool World::SetOverlayDisplay(Display* display) {
  std::unique_ptr<Display> old = std::move(sceneOverlay_);
  if (old.get() == display) {
    sceneOverlay_ = std::move(old);
    return true;
  }
  if (!old && display) GOverlayDisplayCount++;
  if (old && !display) GOverlayDisplayCount--;
  const bool activated = display ? display->Activate() : true;
  const bool deactivated = old ? old->Deactivate() : true;
  sceneOverlay_.reset(display);
  return old ? deactivated : activated;
}

void World::AddUserDialog(Display* display, float z) {
  if (!display) return;
  auto at = std::find_if(dialogs_.begin(), dialogs_.end(), [z](const UserDialog& d) { return d.z >= z; });
  UserDialog entry;
  entry.display.reset(display);
  entry.z = z;
  dialogs_.insert(at, std::move(entry));
}

void World::RemoveUserDialog(Display* display) {
  auto at = std::find_if(dialogs_.begin(), dialogs_.end(),
                         [display](const UserDialog& d) { return d.display.get() == display; });
  if (at != dialogs_.end()) dialogs_.erase(at);
}

Display* World::FindUserDialog(int idd) const {
  for (const auto& dialog : dialogs_) {
    if (dialog.display->GetIDD() == idd) return dialog.display.get();
  }
  return nullptr;
}

void World::OpenGearDisplay(AIBrain* unit, Entity* container, bool artillery) {
  if (!unit) return;
  Entity* person = unit->GetPerson();
  if (!person || person != GetPlayerPerson()) {
    // Nobody at this machine looks at the screen: the unit is done with his gear at once.
    unit->SetGearClosed(true);
    return;
  }
  if (Display* open = GetGearDisplay()) {
    static_cast<DisplayGear*>(open)->Close(DisplayGear::kAnswerCancel);
    RemoveUserDialog(open);
  }
  unit->SetGearClosed(false);
  const DisplayGear::Kind kind = artillery ? DisplayGear::Kind::kArtilleryComputer : DisplayGear::Kind::kGear;
  auto* display = new DisplayGear(kind, person, container);
  SoftLink<Entity> holder(person);
  display->SetClosingHook([holder, artillery]() {
    auto* soldier = dynamic_cast<EntityAI*>(holder.GetLink());
    if (AIBrain* brain = soldier ? soldier->PersonBrain() : nullptr) brain->SetGearClosed(true);
    LogMessage("%s display closed for %s", artillery ? "Artillery computer" : "Gear",
               soldier ? soldier->GetDebugName().CStr() : "<gone>");
  });
  LogMessage("%s display opened for %s on %s", artillery ? "Artillery computer" : "Gear",
             person->GetDebugName().CStr(), container ? container->GetDebugName().CStr() : "<none>");
  AddUserDialog(display, 0.0f);
}

Display* World::GetGearDisplay() const {
  for (const auto& dialog : dialogs_) {
    if (dynamic_cast<DisplayGear*>(dialog.display.get()) && dialog.display->GetExitCode() < 0) {
      return dialog.display.get();
    }
  }
  return nullptr;
}

template <class Handler>
bool World::RouteInput(Handler&& handler) {
  if (!IsUserInputEnabled()) return false;
  if (messageBox_) {
    // The message box takes every event alone and its answer is the answer; it goes once the
    // event closed it.
    const bool handled = handler(*messageBox_);
    if (messageBox_->GetExitCode() >= 0) messageBox_.reset();
    return handled;
  }
  if (channelDisplay_ && handler(*channelDisplay_)) return true;
  if (chatInput_ && handler(*chatInput_)) return true;
  // By index: a handler may open or close dialogs.
  for (size_t i = 0; i < dialogs_.size(); i++) {
    if (handler(*dialogs_[i].display)) return true;
  }
  if (!MainDisplayHoldsInput()) {
    if (interruptDisplay_) {
      if (handler(*interruptDisplay_)) return true;
    } else if (map_ && mapShown_ && IsMapActive()) {
      if (handler(*map_)) return true;
    }
  }
  return mainDisplay_ && handler(*mainDisplay_);
}

bool World::OnKeyDown(int key) {
  return RouteInput([key](Display& d) { return d.StackKeyDown(key); });
}

bool World::OnKeyUp(int key) {
  return RouteInput([key](Display& d) { return d.StackKeyUp(key); });
}

bool World::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  return RouteInput([=](Display& d) { return d.StackChar(ch, repeat, flags); });
}

bool World::OnIMEChar(unsigned ch, unsigned repeat, unsigned flags) {
  return RouteInput([=](Display& d) { return d.StackIMEChar(ch, repeat, flags); });
}

bool World::OnIMEComposition(unsigned value1, unsigned value2) {
  return RouteInput([=](Display& d) { return d.StackIMEComposition(value1, value2); });
}

void World::StartLoadingScreen(const char* text, const char* resource) {
  auto* screen = new LoadingScreenDisplay(text ? text : "", resource);
  screen->Activate();
  if (loadingScreen_) loadingScreen_->Deactivate();
  loadingScreen_.reset(screen);
  loadingScreen_->Update(0, 0, LoadingScreenDisplay::kProgressTotal);
  loadingScreenStart_ = AppTickCount();
}

void World::SetLoadingProgress(float value) {
  if (!loadingScreen_) return;
  float scaled = value * static_cast<float>(LoadingScreenDisplay::kProgressTotal);
  // A script may pass any number: not-a-number counts as 0 and the range is cut before the
  // conversion, so no value reaches an undefined integer conversion.
  if (!(scaled >= 0.0f)) scaled = 0.0f;
  if (scaled > static_cast<float>(LoadingScreenDisplay::kProgressTotal)) {
    scaled = static_cast<float>(LoadingScreenDisplay::kProgressTotal);
  }
  const int32_t position = static_cast<int32_t>(std::nearbyint(scaled));
  loadingScreen_->Update(AppTickCount() - loadingScreenStart_, position, LoadingScreenDisplay::kProgressTotal);
}

void World::DestroyMapDisplays() {
  map_.reset();
  miniMap_.reset();
  miniMapSmall_.reset();
  SetGPSFlags(false, false);
}

// The chat and voice-channel slots. Least form: plain displays until the multiplayer displays
// ("RscDisplayChat", "RscDisplayChannel") exist.
void World::CreateChatInput() {
  if (!chatInput_) chatInput_ = std::make_unique<Display>();
}

void World::CreateChannelDisplay() {
  if (!channelDisplay_) channelDisplay_ = std::make_unique<Display>();
}

void World::DestroyChatInput() { chatInput_.reset(); }

void World::DestroyChannelDisplay() { channelDisplay_.reset(); }

void World::DestroyChatList() {
  chatList_.reset();
  lastChatTime_ = GWorldTimes.uiTime;
}
