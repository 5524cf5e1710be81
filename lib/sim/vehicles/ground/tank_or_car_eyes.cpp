// Where a land vehicle's turret seats look: along the gun in the state, and along the gun's
// wanted angles, each carried by the turret's mounting (a child turret's mounting turns with
// its parent's body).

#include "sim/vehicles/commands/crew_functors.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// The mounting orientation and the state of one turret, taken from the walk over a state.
class FindTurretMounting : public ITurretFuncEx {
public:
  explicit FindTurretMounting(const Turret* turret) : turret_(turret) {}
  bool operator()(EntityAIFull&, TurretContextEx& context) override {
    if (!context.turret || context.turret != turret_) return false;
    mounting = context.transform.Orientation();
    state = context.turretVisualState;
    return true;
  }
  Matrix3 mounting;
  const TurretVisualState* state = nullptr;

private:
  const Turret* turret_;
};

// The direction of a gun at an elevation and a turn, in its mounting's frame.
Vector3 GunAxis(float xRot, float yRot) {
  return (Matrix3::RotationY(yRot) * Matrix3::RotationX(-xRot)) * Vector3(0.0f, 0.0f, 1.0f);
}

Vector3 Unit(Vector3 v) {
  if (v.SquareSize() > 1e-12f) v.Normalize();
  return v;
}

// Walks the state for the seat's turret; false for the driver's seat or a turret it lacks.
bool MountingOf(const TankOrCar& vehicle, const ObjectVisualState& state, const TurretContext& context,
                FindTurretMounting& found) {
  const auto* own = DynCast<const EntityVisualState>(&state);
  if (!context.turret || !context.turretType || !own) return false;
  return const_cast<TankOrCar&>(vehicle).ForEachTurretEx(*own, found);
}

}  // namespace

Vector3 TankOrCar::GetEyeDirection(const ObjectVisualState& state, const TurretContext& context) const {
  FindTurretMounting found(context.turret);
  if (!MountingOf(*this, state, context, found)) return Transport::GetEyeDirection(state, context);
  const Vector3 gun = found.state ? GunAxis(found.state->xRot, found.state->yRot) : Vector3(0.0f, 0.0f, 1.0f);
  return Unit(found.mounting * gun);
}

Vector3 TankOrCar::GetEyeDirectionWanted(const ObjectVisualState& state, const TurretContext& context) const {
  FindTurretMounting found(context.turret);
  if (!MountingOf(*this, state, context, found)) return Transport::GetEyeDirectionWanted(state, context);
  return Unit(found.mounting * GunAxis(context.turret->xRotWanted, context.turret->yRotWanted));
}
