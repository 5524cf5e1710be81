// The camera object switch, the release of the player at the end of a mission and the
// camera-view step that turns the view actions into the player's camera type and blends between
// types. World members; main thread only.

#include <cstdint>

#include "app/input/difficulty_settings.hpp"
#include "app/input/input.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "script/fsm/fsm.hpp"
#include "script/sequential/script.hpp"
#include "script/vm/script_vm.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/camera/camera_view_functions.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

namespace {
CameraViewFunctions GDefaultCameraViewFunctions;

// A switch farther than 400 m refreshes the landscape's cell grid around the new object.
constexpr float kRefreshDistance2 = 160000.0f;

UserAction ViewKeyAction(const char* name) {
  // The table never changes, so each name is looked up once per call site.
  return FindUserAction(name);
}
bool ViewTriggered(UserAction action) { return action != kNoUserAction && GInput().IsActionTriggered(action); }
}  // namespace

CameraViewFunctions* GCameraViewFunctions = &GDefaultCameraViewFunctions;

bool CameraViewFunctions::MustUseGunnerView(const Object* object) const {
  const auto* vehicle = DynCast<const Transport>(object);
  const Entity* person = GArmedViewServices().CameraPerson();
  return vehicle && person && vehicle->ContainsPerson(person) && vehicle->SeatForceOptics(person, false);
}

bool CameraViewFunctions::CameraTypeAllowed(const Object* object, int type) const {
  const auto* vehicle = DynCast<const Transport>(object);
  return !vehicle || vehicle->IsCameraModeAllowed(type);
}

bool CameraViewFunctions::HasBrain(const Object* object) const {
  return object && TheWorld && TheWorld->GetEffectiveBrain(object) != nullptr;
}

void World::SwitchCameraTo(Object* object, int type, bool resetLighting) {
  // 1. Whether the object changes, and how far the view jumps.
  Object* previous = cameraOn_.GetLink();
  const bool changed = object != previous;
  const float distance2 = object && previous ? (object->Position() - previous->Position()).SquareSize() : 1e10f;

  // 2. A seat that must use the gunner view turns the internal view into it.
  if (object && type == 0 && GCameraViewFunctions->MustUseGunnerView(object)) type = 1;

  // 3. A new object or type.
  if (changed || type != camType_) {
    cameraOn_ = object;
    camType_ = camTypeCurrent_ = camTypePrevious_ = type;
    camBlend_ = camBlendAlt_ = 1.0f;
    if (type != 0) cameraExternal_ = 1;
    UpdatePlayerRadio();
    if (changed && object && GCameraViewFunctions->IsPerson(object)) {
      Object* player = playerOn_.GetLink();
      GCameraViewFunctions->OnCameraPersonChanged(object, object == player || object == previous);
    }
    scene_.ReleaseCameraLists();
    if (resetLighting) ResetLightingState();
  }

  // 4. The next step redistributes the entity lists around the new camera.
  nearImportanceTime_ = farImportanceTime_ = AddSaturated(GWorldTimes.gameTime, -60.0f);

  // 5. A long jump refreshes the landscape around the new object: its cell grid, then the
  // terrain and the object lists the view there needs.
  if (object && changed && distance2 > kRefreshDistance2 && TheLandscape) {
    TheLandscape->RefreshAround(object->Position());
    PreloadLandscapeAround(object->Position());
  }
}

void World::ReleasePlayer() {
  // 1. The player-dependent interface state and the interrupt display.
  GCameraViewFunctions->ForgetPlayerInterface();
  interruptDisplay_.reset();
  // 2. Scripts, VMs and state machines (a script ending the mission runs inside the step).
  ClearScriptLists();
  nextFSMId_ = 1;
  userInputDisabled_ = 0;
  // 3. Multiplayer keeps the player's identity for the session.
  if (mode_ == kModeMultiplayer) {
    if (Entity* person = playerOn_.GetLink()) GCameraViewFunctions->KeepPlayerIdentity(person);
  }
  // 4. The camera leaves every object with the type being shown.
  SwitchCameraTo(nullptr, camBlend_ > 0.5f ? camTypeCurrent_ : camTypePrevious_, true);
  // 5. No player.
  playerOn_ = nullptr;
  realPlayer_ = nullptr;
}

void World::OpenMap(bool show, bool forced) {
  if (map_) map_->ResetState();
  mapForced_ = forced ? 1 : 0;
  ShowMap(show);
}

void World::ResetLightingState() {
  lightingTimer_ = 0;
  lightingDirty_ = 1;
}

void World::StepCameraView(float step) {
  // 1. The camera object and whether its view keys count.
  Object* object = cameraOn_.GetLink();
  CameraViewFunctions& view = *GCameraViewFunctions;
  const bool observing = object && view.ObservesThroughOtherUnit(object);

  if (cameraEffect_) {
    // 2. A running camera effect keeps the map closed.
    ShowMap(false);
  } else if (!observing) {
    static const UserAction kShowMap = ViewKeyAction("ShowMap");
    static const UserAction kHideMap = ViewKeyAction("HideMap");
    static const UserAction kPersonView = ViewKeyAction("PersonView");
    static const UserAction kOptics = ViewKeyAction("Optics");
    static const UserAction kTacticalView = ViewKeyAction("TacticalView");
    // 3. The map.
    if (SimulationEnabled()) {
      // The map switch preloads the scene on the way back and swaps the chat resources.
      if (mapShown_) {
        if (ViewTriggered(kHideMap)) ShowMap(false);
      } else if (ViewTriggered(kShowMap)) {
        if (object) view.PlayMapGesture(object);
        ShowMap(true);
      }
    }
    // 4. Internal and external view; the choice is remembered for leaving the group view.
    if (ViewTriggered(kPersonView)) {
      if (camType_ == 3) {
        camType_ = cameraExternal_ ? 2 : 0;
      } else {
        camType_ = camType_ == 2 ? 0 : 2;
        cameraExternal_ = camType_ == 2 ? 1 : 0;
      }
    }
    // 5. Optics and the group view; each change closes the map.
    const int before = camType_;
    if (ViewTriggered(kOptics)) {
      if (camType_ == 1) {
        camType_ = cameraExternal_ ? 2 : 0;
      } else if (object && view.CameraTypeAllowed(object, 1)) {
        camType_ = 1;
      }
    }
    if (ViewTriggered(kTacticalView)) {
      if (camType_ == 3) {
        camType_ = cameraExternal_ ? 2 : 0;
      } else if (view.CanShowGroupView(object)) {
        camType_ = 3;
      }
    }
    if (camType_ != before) ShowMap(false);
  }

  // 6. The difficulty may forbid the external view; a group view needs a group.
  if (!GDifficultySettings.IsEnabled(DT3rdPersonView)) {
    cameraExternal_ = 0;
    if (camType_ == 2) camType_ = 0;
  }
  if (camType_ == 3 && !view.CanShowGroupView(object)) camType_ = cameraExternal_ ? 2 : 0;
  // A dead person is seen from outside, whatever the difficulty: the camera leaves the body.
  const auto* person = DynCast<const Person>(object);
  const bool dead = person && (person->IsDead() || person->IsDestroyed());
  if (dead && camType_ != 2) {
    camType_ = 2;
    LogMessage("The camera leaves the dead %s", person->GetDebugName().CStr());
  }

  // The seat of the player's person in a vehicle steps its zoom and its lock key's hold.
  if (auto* vehicle = DynCast<Transport>(object)) {
    vehicle->UpdateSeatZoom(step);
    const auto* person = DynCast<const Person>(GArmedViewServices().CameraPerson());
    if (AIBrain* brain = person ? person->PersonBrain() : nullptr) vehicle->OnLockTargetInput(*brain);
  }

  // 7. Blending toward the wanted type.
  if (!object || !view.HasBrain(object)) {
    SetCameraTypeAll(cameraExternal_ || dead ? 2 : 0);
    return;
  }
  StepCameraBlend(object, step);
}

void World::StepCameraBlend(Object* object, float step) {
  CameraViewFunctions& view = *GCameraViewFunctions;
  const int wanted = camType_;
  const int current = camTypeCurrent_;
  const int previous = camTypePrevious_;
  auto switchNow = [&]() {
    camTypeCurrent_ = camTypePrevious_ = wanted;
    camBlend_ = 1.0f;
  };

  if (current == wanted && previous == wanted) return;

  if (current == wanted) {
    // A transition under way.
    if (view.CameraTransitionExists(object, wanted, previous)) {
      camBlend_ += view.CameraTransitionSpeed(object, wanted, previous) * step;
      camBlendAlt_ = 1.0f;
      view.CameraTransitionProgress(object, camBlend_);
      if (camBlend_ >= 1.0f) {
        camBlend_ = 1.0f;
        camTypePrevious_ = camTypeCurrent_;
      }
    } else if (view.CameraCutTransitionExists(object, wanted, previous)) {
      camBlendAlt_ += view.CameraTransitionSpeed(object, wanted, previous) * step;
      camBlend_ = camBlendAlt_ >= 0.5f ? 1.0f : 0.0f;
      if (camBlendAlt_ >= 1.0f) {
        camBlendAlt_ = 1.0f;
        camTypePrevious_ = camTypeCurrent_;
      }
    } else {
      switchNow();
    }
    return;
  }

  if (previous == wanted) {
    // The player turns back during a transition.
    if (view.CameraTransitionExists(object, previous, current)) {
      camTypePrevious_ = current;
      camTypeCurrent_ = wanted;
      camBlend_ = 1.0f - camBlend_;
    } else if (view.CameraCutTransitionExists(object, previous, current)) {
      camBlendAlt_ = 1.0f - camBlendAlt_;
      camTypePrevious_ = current;
      camTypeCurrent_ = wanted;
      camBlend_ = camBlendAlt_ >= 0.5f ? 1.0f : 0.0f;
    } else {
      switchNow();
    }
    return;
  }

  // A new wanted type. The cut is asked for the same pair as the smooth transition (to the
  // wanted type from the one being left), which the transition's later steps ask again.
  if (view.CameraTransitionExists(object, wanted, previous)) {
    camTypeCurrent_ = wanted;
    camBlend_ = 0.0f;
  } else if (view.CameraCutTransitionExists(object, wanted, previous)) {
    camBlend_ = camBlendAlt_ = 0.0f;
    camTypePrevious_ = current;
    camTypeCurrent_ = wanted;
  } else {
    switchNow();
  }
}
