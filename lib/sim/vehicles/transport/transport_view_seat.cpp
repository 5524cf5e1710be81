// What a seat gives the camera's person besides its level and frame: the zoom of the seat and
// its field of view, the camera cursor and driver-camera rules, the lock key's hold on the zoom,
// the direction he aims, and the vision modes of the vehicle's own optics.

#include <algorithm>
#include <cmath>

#include "app/input/difficulty_settings.hpp"
#include "entity/drawing/draw_services.hpp"
#include "render_base/camera.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

constexpr int kSeatModeInternal = 0, kSeatModeGunner = 1, kSeatModeExternal = 2;

const Entity* SeatCameraPerson(const Transport& vehicle) {
  const Entity* person = GArmedViewServices().CameraPerson();
  return person && vehicle.ContainsPerson(person) ? person : nullptr;
}

// The turret a person mans (null for the driver's seat and anyone else).
Turret* SeatTurretOf(const Transport& vehicle, const Entity* person) {
  if (!person || vehicle.GetDriver() == person) return nullptr;
  TurretContext context;
  return vehicle.FindTurret(person, context) ? context.turret : nullptr;
}

// Whether the turret's gunner looks from his turned-out view (the vehicle hides its crew in
// combat and his hatch is open).
bool SeatTurnedOut(const Transport& vehicle, const Entity* person) {
  const TransportType* type = vehicle.GetTransportType();
  return type && type->hideProxyInCombat && vehicle.SeatHiddenFactor(person) < 0.5f;
}

// The view a turret's zoom is kept within: its current optics (turned-in) or outside view.
const ViewPars* SeatTurretZoomView(const Transport& vehicle, const Turret& turret, const Entity* person) {
  const TurretType* type = turret.GetType();
  if (!type) return nullptr;
  const bool out = SeatTurnedOut(vehicle, person);
  const AutoArray<ViewPars>& views = out ? type->viewGunner : type->viewOptics;
  const int index = out ? turret.viewOutIndex : turret.viewInIndex;
  return index >= 0 && index < views.Size() ? &views[index] : nullptr;
}

// Through optics of more than one view (the turned-in optics list, or the turned-out one while
// the hatch is open) the zoom keys step through the views: zoom in to the next, zoom out to the
// previous; the last and the first stay. The new view starts its zoom afresh.
void StepSeatOpticsView(const Transport& vehicle, Turret& turret, const Entity* person) {
  const TurretType* type = turret.GetType();
  if (!type) return;
  const bool out = SeatTurnedOut(vehicle, person);
  if ((out ? type->viewGunner : type->viewOptics).Size() < 2) return;
  // The turret steps its optics list for the optics camera, its turned-out list for any other.
  const int list = out ? kSeatModeInternal : kSeatModeGunner;
  PlayerControlInput& input = GPlayerControlInput();
  if (input.Triggered(PCAZoomIn)) {
    turret.NextOptics(list);
  } else if (input.Triggered(PCAZoomOut)) {
    turret.PrevOptics(list);
  }
}

// The zoom step's view of a vehicle seat: the player's zoom keys within one view's limits.
class SeatZoomContext final : public ZoomContext {
public:
  SeatZoomContext(const ViewPars& view, int camera) : view_(view), input_(GPlayerControlInput()), camera_(camera) {}
  int CameraType() const override { return camera_; }
  float InitialFov() const override { return view_.initFov; }
  float LimitedFov(float fov) const override { return std::clamp(fov, view_.minFov, view_.maxFov); }
  float Value(ZoomKey key) const override {
    const PlayerControlAction action = Action(key);
    return action == PCACount ? 0.0f : input_.Value(action);
  }
  bool Triggered(ZoomKey key) override {
    const PlayerControlAction action = Action(key);
    return action != PCACount && input_.Triggered(action);
  }
  bool HasOptics() const override { return camera_ == kSeatModeGunner; }

private:
  static PlayerControlAction Action(ZoomKey key) {
    switch (key) {
      case ZKZoomIn: return PCAZoomIn;
      case ZKZoomOut: return PCAZoomOut;
      case ZKZoomContIn: return PCAZoomContIn;
      case ZKZoomContOut: return PCAZoomContOut;
      case ZKLookCenter: return PCALookCenter;
      default: return PCACount;
    }
  }
  const ViewPars& view_;
  PlayerControlInput& input_;
  int camera_;
};

}  // namespace

Zoom* Transport::SeatZoom() { return const_cast<Zoom*>(static_cast<const Transport*>(this)->SeatZoom()); }

const Zoom* Transport::SeatZoom() const {
  const Entity* person = SeatCameraPerson(*this);
  if (!person) return nullptr;
  if (GArmedViewServices().ViewMode() == kSeatModeGunner) {
    if (GetDriver() == person) return &driverZoom;
    if (const Turret* turret = SeatTurretOf(*this, person)) return &turret->zoom;
  }
  const Man* man = DynCast<const Man>(person);
  return man ? &man->zoom : nullptr;
}

float Transport::CurrentFovFactor() const {
  const Zoom* zoom = SeatZoom();
  if (!zoom) return 1.0f;
  // A soldier's own zoom gives the field of view his view gives (his pilot view's before he zooms).
  const Man* man = DynCast<const Man>(SeatCameraPerson(*this));
  if (man && zoom == &man->zoom) return man->GetFieldOfView();
  return zoom->fov > 0.0f && std::isfinite(zoom->fov) ? zoom->fov : 1.0f;
}

void Transport::UpdateSeatZoom(float deltaT) {
  const Entity* person = SeatCameraPerson(*this);
  const int mode = GArmedViewServices().ViewMode();
  // The keys are the player's.
  if (!person || person != GArmedViewServices().PlayerPerson() || mode != kSeatModeGunner ||
      GPlayerControlInput().InputSuspended()) {
    return;
  }
  const TransportType* type = GetTransportType();
  if (GetDriver() == person) {
    if (!type) return;
    SeatZoomContext context(type->viewOptics, mode);
    driverZoom.Update(deltaT, context, false);
    return;
  }
  Turret* turret = SeatTurretOf(*this, person);
  if (turret) StepSeatOpticsView(*this, *turret, person);
  const ViewPars* view = turret ? SeatTurretZoomView(*this, *turret, person) : nullptr;
  if (!view) return;
  SeatZoomContext context(*view, mode);
  turret->zoom.Update(deltaT, context, false);
}

bool Transport::HidesCameraCursor(int mode) const {
  const Entity* person = SeatCameraPerson(*this);
  const Turret* gunner = PrimaryGunnerTurret();
  return !(mode == kSeatModeGunner && person && gunner && gunner->GetGunner() == person);
}

bool Transport::AllowsDriverCamera(int mode) const {
  const Entity* person = SeatCameraPerson(*this);
  const bool driver = person && GetDriver() == person;
  return !(driver && (mode == kSeatModeInternal || mode == kSeatModeExternal) && !GArmedViewServices().FreeLook());
}

void Transport::OnLockTargetInput(AIBrain& brain) {
  Zoom* zoom = SeatZoom();
  const Entity* person = brain.GetPerson();
  if (!zoom || !person || person != SeatCameraPerson(*this) || person != GArmedViewServices().PlayerPerson()) return;
  const int mode = GArmedViewServices().ViewMode();
  bool hold = (mode == kSeatModeInternal || mode == kSeatModeExternal) && GPlayerControlInput().Value(PCALockTarget) > 0.5f;
  // The seat's current muzzle: the driver's seat is the vehicle's own weapons.
  TurretContext context;
  const WeaponsState* weapons = FindTurret(person, context) && context.weapons ? context.weapons : &GetWeapons();
  const MagazineSlot* slot = weapons->CurrentSlot();
  const int lock = slot && slot->muzzle ? slot->muzzle->canLock : 0;
  if (lock == 2 || (lock == 1 && GDifficultySettings.IsEnabled(DTAutoGuideAT))) hold = false;
  zoom->lockTarget = hold;
}

Vector3 Transport::AimDirection() const {
  const Vector3 ahead = RenderVisualState().Orientation().Direction();
  const Entity* person = SeatCameraPerson(*this);
  if (!person) return ahead;
  const ArmedViewServices& view = GArmedViewServices();
  TurretContext context;
  if (GetDriver() != person && FindTurret(person, context) && context.turret && view.ViewMode() != kSeatModeGunner &&
      context.weapons && context.weapons->CurrentSlot()) {
    return GetWeaponDirectionRender(context, context.weapons->currentWeapon);
  }
  if (view.FreeLook()) {
    if (const Camera* camera = GObjectDrawServices().GetCamera()) return camera->Transform().Direction();
  }
  return ahead;
}

bool Transport::HasVisionModes() const { return VisionModeCount() > 0; }

int Transport::VisionModeCount() const {
  const TransportType* type = GetTransportType();
  return type ? type->viewOptics.visionModes.Size() : 0;
}

void Transport::CurrentVisionMode(int& mode, int& index) const {
  mode = visionMode;
  index = tiIndex;
}

bool Transport::NextVisionMode() {
  const TransportType* type = GetTransportType();
  if (!type || type->viewOptics.visionModes.Size() == 0) return false;
  type->viewOptics.NextVisionMode(visionMode, tiIndex);
  return true;
}

bool Transport::SeatVisionModes(const Entity* person, VisionPars& pars) const {
  if (!person || !ContainsPerson(person)) return false;
  if (GetDriver() == person) {
    if (!enableVisionMode || !HasVisionModes()) return false;
    CurrentVisionMode(pars.visionMode, pars.tiIndex);
    return true;
  }
  const Turret* turret = SeatTurretOf(*this, person);
  if (!turret || !turret->GetType() || !turret->HasVisionModes(*turret->GetType())) return false;
  pars.visionMode = turret->GetVisionMode(pars.tiIndex);
  return true;
}

bool Transport::NextSeatVisionMode(const Entity* person) {
  if (!person || !ContainsPerson(person)) return false;
  if (GetDriver() == person) return enableVisionMode && NextVisionMode();
  Turret* turret = SeatTurretOf(*this, person);
  return turret && turret->GetType() && turret->NextVisionMode(*turret->GetType());
}
