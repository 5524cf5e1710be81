// Where other units aim at a crewed vehicle: weak bullets go for the crew that shows.

#include "model/lod_shape.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"
#include "sim/vehicles/crew/transport_crew_walks.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// The level whose crew proxies are exposed to fire: the finest outside one.
constexpr int kExposedCrewLevel = 0;

}  // namespace

bool Transport::IsCrewVulnerable() const {
  const TransportType* type = GetTransportType();
  return type && (type->hideProxyInCombat || type->crewVulnerable);
}

void Transport::GunnerAimingPosition(Vector3& out, const EntityVisualState& state, const AmmoType* /*shooter*/) const {
  const TransportType* type = GetTransportType();
  const TransportType::CrewProxyLevel* record =
      type && IsCrewVulnerable() ? type->CrewProxies(kExposedCrewLevel) : nullptr;
  out = AimingPosition();
  if (!record) return;
  // The person's own aim point placed on his proxy, in world space of the state.
  auto onCrewProxy = [&](const EntityAI& person, const ManProxy& proxy) {
    Matrix4P onProxy = proxy.transform;
    AnimateCrewProxyTransform(state, kExposedCrewLevel, proxy, onProxy);
    if (const LODShape* shape = person.GetShape()) onProxy.SetPosition(onProxy.TransformPoint(shape->BoundingCenter()));
    const Vector3 aim = person.AimingPosition() - person.Position();
    Vector3 local;
    local.SetInverseRotate(aim, person.Transform().Orientation());
    return state.Transform().TransformPoint(onProxy.TransformPoint(local));
  };
  // The turret walk hands out the seats for changing; finding a gunner changes nothing.
  GunnerCanBeHit finder(kExposedCrewLevel);
  if (const_cast<Transport*>(this)->ForEachTurretV(state, finder)) {
    out = onCrewProxy(*finder.gunner, *finder.proxy);
    return;
  }
  const auto* vehicleState = DynCast<const TransportVisualState>(&state);
  const auto* driver = DynCast<const EntityAI>(GetDriver());
  if (driver && record->driver.Present() && (!vehicleState || vehicleState->driverHidden <= 0.1f)) {
    out = onCrewProxy(*driver, record->driver);
  }
}

Vector3 Transport::AimingPositionFor(const AmmoType* ammo) const {
  const EntityAIType* type = GetAIType();
  const bool weak = ammo && type && (ammo->simulation == AmmoShotBullet || ammo->simulation == AmmoShotSpread) &&
                    type->GetArmor() > 0.0f && ammo->hit / type->GetArmor() < 0.5f;
  if (!weak) return AimingPosition();
  Vector3 out;
  GunnerAimingPosition(out, static_cast<const EntityVisualState&>(*GetVisualState()), ammo);
  return out;
}
