// The crew's part of a transport's step: every seated soldier is stepped inside the vehicle and
// feels its acceleration; the gunners feel it in their turret's frame.

#include <cmath>

#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// A seat's soldier when the seat holds one.
Person* SeatedPerson(Entity* seat) { return seat ? DynCast<Person>(seat) : nullptr; }

// The gunner's shake: the acceleration, given in the vehicle's model space, turned into the
// turret's frame; a degenerate frame (a broken turret state) shakes nobody.
void GunnerShakeEffect(Person& gunner, const Matrix3& turretFrame, const Vector3& acceleration, float dt) {
  const float det = turretFrame.Direction().DotProduct(turretFrame.Aside().CrossProduct(turretFrame.Up()));
  if (!std::isfinite(det) || std::fabs(det) < 1e-6f) return;
  // The frames are rotations: the inverse is the transpose.
  Vector3 local;
  local.SetInverseRotate(acceleration, turretFrame);
  gunner.FeelAcceleration(local, dt);
}

// Whether a turret of the tree holds a gunner.
bool AnyGunnerSeated(const std::vector<std::unique_ptr<Turret>>& turrets) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (t->GetGunner()) return true;
    // Most turrets carry none: their list is not entered.
    if (!t->Turrets().empty() && AnyGunnerSeated(t->Turrets())) return true;
  }
  return false;
}

// Every gunner of a turret tree makes his own step, each turret before those it carries.
void StepGunners(const std::vector<std::unique_ptr<Turret>>& turrets, float dt, int precision) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (Person* gunner = t->GetGunner()) gunner->SimulateInVehicle(dt, precision, 1.0f);
    if (!t->Turrets().empty()) StepGunners(t->Turrets(), dt, precision);
  }
}

// Then each feels the acceleration, each turret's frame carried on its parent's turn. At rest
// (most steps of a standing vehicle) every frame turns nothing into nothing: the acceleration is
// felt as it is.
void ShakeGunners(const std::vector<std::unique_ptr<Turret>>& turrets, const std::vector<TurretVisualState>* states,
                  const Matrix3& frame, const Vector3& acceleration, float dt) {
  const bool still = acceleration.SquareSize() == 0.0f;
  for (size_t i = 0; i < turrets.size(); i++) {
    const Turret& turret = *turrets[i];
    const TurretVisualState* state = states && i < states->size() ? &(*states)[i] : nullptr;
    const Matrix3 body = still ? frame : frame * Matrix3::RotationY(state ? state->yRot : 0.0f);
    if (Person* gunner = turret.GetGunner()) {
      if (still) {
        gunner->FeelAcceleration(acceleration, dt);
      } else {
        GunnerShakeEffect(*gunner, body, acceleration, dt);
      }
    }
    if (!turret.Turrets().empty()) {
      ShakeGunners(turret.Turrets(), state ? &state->turrets : nullptr, body, acceleration, dt);
    }
  }
}

void FeelStill(const std::vector<std::unique_ptr<Turret>>& turrets, const Vector3& acceleration, float dt) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (Person* gunner = t->GetGunner()) gunner->FeelAcceleration(acceleration, dt);
    if (!t->Turrets().empty()) FeelStill(t->Turrets(), acceleration, dt);
  }
}

}  // namespace

Vector3 Transport::FeltAcceleration(float dt) const {
  const auto* state = DynCast<const EntityVisualState>(GetVisualState());
  if (!state) return Vector3(0.0f, 0.0f, 0.0f);
  // What the physics holds back for the next step counts as felt now (a bump, a hit).
  Vector3 world = state->Acceleration();
  if (dt > 0.0f) world += PendingImpulse() * (GetInvMass() / dt);
  return state->DirectionWorldToModel(world);
}

bool Transport::AnySeatHeld() const {
  if (SeatedPerson(GetDriver()) || AnyGunnerSeated(turrets_)) return true;
  for (int i = 0; i < cargo_.Size(); i++) {
    if (SeatedPerson(cargo_[i].GetLink())) return true;
  }
  return false;
}

[[gnu::noinline]] void Transport::StepSeatedCrew(float dt, int precision) {
  const Vector3 acceleration = FeltAcceleration(dt);
  if (Person* driver = SeatedPerson(GetDriver())) {
    driver->SimulateInVehicle(dt, precision, 1.0f);
    driver->FeelAcceleration(acceleration, dt);
  }
  // The gunners all make their own step before any of them feels the acceleration (the seats
  // are read anew for that, as a step may have emptied one or seated another).
  StepGunners(turrets_, dt, precision);
  if (acceleration.SquareSize() == 0.0f) {
    FeelStill(turrets_, acceleration, dt);
  } else {
    const auto* state = DynCast<const TransportVisualState>(GetVisualState());
    ShakeGunners(turrets_, state ? &state->turrets : nullptr, M3Identity, acceleration, dt);
  }
  for (int i = 0; i < cargo_.Size(); i++) {
    if (Person* soldier = SeatedPerson(cargo_[i].GetLink())) {
      soldier->SimulateInVehicle(dt, precision, 1.0f);
      soldier->FeelAcceleration(acceleration, dt);
    }
  }
}

void Transport::SimulateCrewInVehicle(float dt, int precision) {
  // Every seat is visited, and its soldier stepped and shaken. When no seat holds a soldier,
  // nobody feels the acceleration, and only the frame's inverse it is turned by is brought up
  // to date.
  if (AnySeatHeld()) {
    StepSeatedCrew(dt, precision);
    return;
  }
  if (const auto* state = DynCast<const EntityVisualState>(GetVisualState())) state->GetInvTransformRef();
}
