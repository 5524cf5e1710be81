// Where other units aim at a crewed vehicle: weak bullets go for the crew that shows.

#include "armed/ammo_type.hpp"
#include "model/lod_shape.hpp"
#include "soldier/person.hpp"
#include "vehicles/crew_functors.hpp"
#include "vehicles/transport.hpp"
#include "vehicles/transport_crew_walks.hpp"
#include "vehicles/turret.hpp"
#include "vehicles/vehicle_visual_states.hpp"

namespace {

// The level whose crew proxies are exposed to fire: the finest outside one.
constexpr int kExposedCrewLevel = 0;

// The person's own aim point placed on the proxy, in the vehicle's frame.
Vector3 ExposedCrewPoint(const Transport& vehicle, const EntityVisualState& state, const EntityAI& person,
                         const ManProxy& proxy) {
  Matrix4P onProxy = proxy.transform;
  vehicle.AnimateCrewProxyTransform(state, kExposedCrewLevel, proxy, onProxy);
  if (const LODShape* shape = person.GetShape()) onProxy.SetPosition(onProxy.TransformPoint(shape->BoundingCenter()));
  const Vector3 aim = person.AimingPosition() - person.Position();
  Vector3 local;
  local.SetInverseRotate(aim, person.Transform().Orientation());
  return onProxy.TransformPoint(local);
}

}  // namespace

Vector3 Transport::AimingPositionFor(const AmmoType* ammo) const {
  const EntityAIType* type = GetAIType();
  const bool weak = ammo && type && (ammo->simulation == AmmoShotBullet || ammo->simulation == AmmoShotSpread) &&
                    type->GetArmor() > 0.0f && ammo->hit / type->GetArmor() < 0.5f;
  const TransportType* transportType = GetTransportType();
  // Only a crew the vehicle leaves open to fire is aimed at: one that hides in combat, or one
  // the type marks as vulnerable.
  const bool crewVulnerable = transportType && (transportType->hideProxyInCombat || transportType->crewVulnerable);
  const TransportType::CrewProxyLevel* record =
      weak && crewVulnerable ? transportType->CrewProxies(kExposedCrewLevel) : nullptr;
  if (!record) return AimingPosition();
  const EntityVisualState& state = static_cast<const EntityVisualState&>(*GetVisualState());
  // The turret walk hands out the seats for changing; finding a gunner changes nothing.
  GunnerCanBeHit finder(kExposedCrewLevel);
  if (const_cast<Transport*>(this)->ForEachTurretV(state, finder)) {
    return state.Transform().TransformPoint(ExposedCrewPoint(*this, state, *finder.gunner, *finder.proxy));
  }
  const auto* vehicleState = DynCast<const TransportVisualState>(&state);
  const auto* driver = DynCast<const EntityAI>(GetDriver());
  if (driver && record->driver.Present() && (!vehicleState || vehicleState->driverHidden <= 0.1f)) {
    return state.Transform().TransformPoint(ExposedCrewPoint(*this, state, *driver, record->driver));
  }
  return AimingPosition();
}
