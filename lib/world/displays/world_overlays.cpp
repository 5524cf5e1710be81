// The heads-up items over the game (compass, watch, GPS mini map) toggled by their actions, the
// overlay step of the world step, and the slots of the message box, the map displays and the
// cinema border. World members; main thread only.

#include "app/input/input.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "ui/cinema_border_display.hpp"
#include "ui/map/display_map.hpp"
#include "ui/map/display_mini_map.hpp"
#include "ui/msg_box.hpp"
#include "world/stepping/world_player_fire.hpp"
#include "world/world.hpp"

namespace {
// The camera type of the optics (gunner) view: no heads-up items there.
constexpr int kCameraOptics = 1;
// The overlay flags: shown and toggled of each item.
constexpr int kCompassShown = 0, kCompassToggled = 1;
constexpr int kWatchShown = 2, kWatchToggled = 3;
constexpr int kGPSShown = 4, kGPSToggled = 5;
}  // namespace

void World::StepHeadsUpItems() {
  // While the map, a camera effect or a scene overlay covers the view the flags stay as they
  // are, so that the items come back as they were.
  if (mapShown_ || cameraEffect_ || sceneOverlay_) return;
  // The mission's settings come with the map display; a map slot holding no map display
  // allows nothing.
  const DisplayMap* map = dynamic_cast<const DisplayMap*>(map_.get());
  const bool optics = GetCameraType() == kCameraOptics;
  struct Item {
    bool allowed;
    bool carried;
    UserAction hold;
    UserAction toggle;
    int shown;
    int toggled;
  };
  const Item items[] = {
      {map && map->ShowCompass(), PlayerHasCompass(), UACompass, UACompassToggle, kCompassShown, kCompassToggled},
      {map && map->ShowWatch(), PlayerHasWatch(), UAWatch, UAWatchToggle, kWatchShown, kWatchToggled},
      {map && map->ShowGPS(), PlayerHasGPS(), UAMiniMap, UAMiniMapToggle, kGPSShown, kGPSToggled},
  };
  Input& input = GInput();
  for (const Item& item : items) {
    uint8_t& shown = overlayFlags_[item.shown];
    uint8_t& toggled = overlayFlags_[item.toggled];
    if (!item.allowed || optics || !item.carried) {
      shown = 0;
      toggled = 0;
      continue;
    }
    shown = input.GetActionValue(item.hold) > 0.0f ? 1 : 0;
    if (input.IsActionTriggered(item.toggle)) toggled = toggled ? 0 : 1;
    if (toggled) shown = 1;
  }
}

void World::StepOverlays(float deltaT) {
  StepHeadsUpItems();
  StepTitles(deltaT);
  // The in-game interface steps while the game view has the input.
  if (messageBox_ || MainDisplayHoldsInput() || interruptDisplay_ || !ui_) return;
  if (!GetCameraObject() || !GameHasInput() || mode_ == kModeIntro) return;
  // The person the interface shows for a vehicle without a crew view of its own comes with the
  // crewed vehicles; until then the interface follows the camera object alone.
  ui_->Simulate(*scene_.GetCamera(), GetCameraType(), deltaT, nullptr);
  // Its firing: the player's weapon on foot (a vehicle's weapons read their own keys); not
  // under a dialog (the gear display), which has the mouse.
  if (UserDialogCount() == 0) StepPlayerFire(*this);
}

bool World::IsCompassShown() const {
  if (!overlayFlags_[kCompassShown] || mapShown_ || cameraEffect_) return false;
  if (ui_ && ui_->HidesCompass()) return false;
  const AIBrain* brain = GetEffectiveBrain(GetCameraObject());
  return brain && brain->IsAlive();
}

bool World::IsWatchShown() const {
  if (!overlayFlags_[kWatchShown] || mapShown_ || cameraEffect_) return false;
  const AIBrain* brain = GetEffectiveBrain(GetCameraObject());
  return brain && brain->IsAlive();
}

bool World::IsMiniMapShown() const {
  if ((!overlayFlags_[kGPSShown] && !overlayFlags_[kGPSToggled]) || mapShown_ || cameraEffect_) return false;
  const AIBrain* brain = GetEffectiveBrain(GetCameraObject());
  return brain && brain->IsAlive();
}

void World::ShowMessageBox(const char* text) {
  if (!messageBox_) messageBox_ = std::make_unique<MsgBox>(text);
}

void World::RestartMapDisplay() {
  if (!map_) {
    map_ = std::make_unique<DisplayMap>();
    return;
  }
  if (auto* map = dynamic_cast<DisplayMap*>(map_.get())) map->RestartOpening();
}

void World::CreateMiniMaps() {
  auto make = [](const char* resource) {
    auto display = std::make_unique<DisplayMiniMap>(resource);
    if (CStaticMap* map = display->GetCtrl(DisplayMiniMap::kMapControl)) map->SetMiniMap(true);
    return display;
  };
  miniMap_ = make("RscMiniMap");
  miniMapSmall_ = make("RscMiniMapSmall");
}

void World::ShowCinemaBorder(float value) {
  if (auto* border = dynamic_cast<CinemaBorderDisplay*>(cinemaBorder_.get())) border->Show(value);
}
