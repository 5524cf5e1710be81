// The crew's part of a transport's step: every seated soldier is stepped inside the vehicle and
// feels its acceleration; the gunners feel it in their turret's frame.

#include <algorithm>
#include <cmath>

#include "soldier/person.hpp"
#include "vehicles/transport.hpp"
#include "vehicles/turret.hpp"
#include "vehicles/vehicle_visual_states.hpp"

namespace {

// A seat's soldier when the seat holds one.
Person* SeatedPerson(Entity* seat) { return DynCast<Person>(seat); }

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

// Every gunner of a turret tree: his own step first for the whole tree, then the shake, each
// turret's frame carried on its parent's turn.
void BasicGunnerSimulation(std::vector<std::unique_ptr<Turret>>& turrets, float dt, int precision) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (Person* gunner = t->GetGunner()) gunner->SimulateInVehicle(dt, precision, 1.0f);
    if (!t->Turrets().empty()) BasicGunnerSimulation(t->Turrets(), dt, precision);
  }
}

void ShakeGunners(std::vector<std::unique_ptr<Turret>>& turrets, const std::vector<TurretVisualState>* states,
                  const Matrix3& frame, const Vector3& acceleration, float dt) {
  for (size_t i = 0; i < turrets.size(); i++) {
    Turret& turret = *turrets[i];
    const TurretVisualState* state = states && i < states->size() ? &(*states)[i] : nullptr;
    // At rest (most steps of a standing vehicle) every frame turns nothing into nothing.
    const bool still = acceleration.SquareSize() == 0.0f;
    const Matrix3 body = still ? frame : frame * Matrix3::RotationY(state ? state->yRot : 0.0f);
    if (Person* gunner = turret.GetGunner()) {
      if (still) {
        gunner->FeelAcceleration(acceleration, dt);
      } else {
        GunnerShakeEffect(*gunner, body, acceleration, dt);
      }
    }
    ShakeGunners(turret.Turrets(), state ? &state->turrets : nullptr, body, acceleration, dt);
  }
}

// The turrets of a tree in the walking order above (each before its children), at most `max`;
// false when the tree has more.
bool GatherTurrets(const std::vector<std::unique_ptr<Turret>>& turrets, Turret** out, int& count, int max) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (count >= max) return false;
    out[count++] = t.get();
    // Most turrets carry none: their list is not entered.
    if (!t->Turrets().empty() && !GatherTurrets(t->Turrets(), out, count, max)) return false;
  }
  return true;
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

void Transport::SimulateCrewInVehicle(float dt, int precision) {
  const Vector3 acceleration = FeltAcceleration(dt);
  if (Person* driver = SeatedPerson(GetDriver())) {
    driver->SimulateInVehicle(dt, precision, 1.0f);
    driver->FeelAcceleration(acceleration, dt);
  }
  // At rest every turret's frame turns nothing into nothing: the gunners of a small tree feel the
  // acceleration as it is, each after all of them made their own step (the seats are read anew
  // for the shake, as the step may have emptied one).
  constexpr int kTurrets = 16;
  Turret* seats[kTurrets];
  int turretCount = 0;
  if (acceleration.SquareSize() == 0.0f && GatherTurrets(turrets_, seats, turretCount, kTurrets)) {
    for (int i = 0; i < turretCount; i++) {
      if (Person* gunner = seats[i]->GetGunner()) gunner->SimulateInVehicle(dt, precision, 1.0f);
    }
    for (int i = 0; i < turretCount; i++) {
      if (Person* gunner = seats[i]->GetGunner()) gunner->FeelAcceleration(acceleration, dt);
    }
  } else {
    BasicGunnerSimulation(turrets_, dt, precision);
    const auto* state = DynCast<const TransportVisualState>(GetVisualState());
    ShakeGunners(turrets_, state ? &state->turrets : nullptr, M3Identity, acceleration, dt);
  }
  // The cargo's soldiers are looked up together first: their links and objects are fetched side
  // by side instead of one after the other's step.
  constexpr int kBatch = 8;
  for (int first = 0; first < cargo_.Size(); first += kBatch) {
    Entity* seats[kBatch];
    const int count = std::min(kBatch, cargo_.Size() - first);
    for (int i = 0; i < count; i++) {
      seats[i] = cargo_[first + i].GetLink();
      if (seats[i]) __builtin_prefetch(seats[i]);
    }
    for (int i = 0; i < count; i++) {
      if (Person* soldier = SeatedPerson(seats[i])) {
        soldier->SimulateInVehicle(dt, precision, 1.0f);
        soldier->FeelAcceleration(acceleration, dt);
      }
    }
  }
}
