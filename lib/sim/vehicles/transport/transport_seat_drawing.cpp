// Which seats of a vehicle hide the weapons of the soldier sitting in them.

#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

bool Transport::HidesWeaponsOf(const Entity* person) const {
  const TransportType* type = GetTransportType();
  if (!type || !person) return false;
  if (GetDriver() == person) return type->hideWeaponsDriver;
  TurretContext context;
  if (FindTurret(person, context) && context.turretType) return context.turretType->hideWeaponsGunner;
  return type->hideWeaponsCargo;
}
