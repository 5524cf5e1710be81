// What a soldier's get-in activity asks of a transport: whether the position is free, the get-in
// move of the position, the preload of the position's view while the camera's soldier gets in
// and the seating at the end of the move (driver, gunner, turret or cargo).

#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/control/soldier_activities.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// The get-in positions of the soldier's activity (the user action types).
enum TransportGetInPosition {
  kGetInCommanderPos = 1,
  kGetInDriverPos = 2,
  kGetInPilotPos = 3,
  kGetInGunnerPos = 4,
  kGetInCargoPos = 5,
  kGetInTurretPos = 6
};

// A turret position names its turret by the vehicle's depth-first index; null past them.
Turret* TurretAt(const Transport& vehicle, int index) {
  const std::vector<Turret*> turrets = vehicle.TurretsInOrder();
  return index >= 0 && index < static_cast<int>(turrets.size()) ? turrets[index] : nullptr;
}

class TransportGetInFunctions : public GetInVehicleFunctions {
public:
  bool PrepareGetIn(Entity& vehicle, int position, int cargoIndex) override {
    auto* transport = dynamic_cast<Transport*>(&vehicle);
    if (!transport) return false;
    switch (position) {
      case kGetInDriverPos:
      case kGetInPilotPos:
        return transport->CanGetInDriver(nullptr);
      case kGetInGunnerPos:
        return transport->CanGetInTurret(transport->PrimaryGunnerTurret(), nullptr);
      case kGetInCargoPos:
        return transport->FreeCargoSeat(nullptr, cargoIndex) >= 0;
      case kGetInTurretPos:
        return transport->CanGetInTurret(TurretAt(*transport, cargoIndex), nullptr);
      default:
        return false;
    }
  }
  RStringCT GetInActionName(const Entity& vehicle, int position, int cargoIndex) override {
    const auto* transport = dynamic_cast<const Transport*>(&vehicle);
    const TransportType* type = transport ? transport->GetTransportType() : nullptr;
    if (!type) return RStringCT();
    if (position == kGetInDriverPos || position == kGetInPilotPos) return type->getInAction;
    if (position == kGetInCargoPos) return type->CargoGetInAction(cargoIndex);
    if (position == kGetInTurretPos || position == kGetInGunnerPos) {
      const Turret* turret =
          position == kGetInGunnerPos ? transport->PrimaryGunnerTurret() : TurretAt(*transport, cargoIndex);
      return turret && turret->GetType() ? turret->GetType()->gunnerGetInAction : RStringCT();
    }
    return RStringCT();
  }
  void FinishGetIn(Entity& vehicle, Person& soldier, int position, int cargoIndex) override {
    auto* transport = dynamic_cast<Transport*>(&vehicle);
    if (!transport) return;
    if (position == kGetInDriverPos || position == kGetInPilotPos) {
      if (transport->CanGetInDriver(&soldier)) transport->GetInDriver(&soldier, true);
    } else if (position == kGetInCargoPos) {
      const int seat = transport->FreeCargoSeat(&soldier, cargoIndex);
      if (seat >= 0) transport->GetInCargo(&soldier, true, seat);
    } else if (position == kGetInGunnerPos) {
      // The unit's own get-in as gunner seats him and gathers the crew.
      AIBrain* unit = soldier.GetBrain();
      if (unit && transport->CanGetInTurret(transport->PrimaryGunnerTurret(), &soldier)) unit->GetInAsGunner(transport);
    } else if (position == kGetInTurretPos) {
      Turret* turret = TurretAt(*transport, cargoIndex);
      if (turret && transport->CanGetInTurret(turret, &soldier)) transport->GetInTurret(turret, &soldier, true);
    }
  }
  // The get-in positions 1 to 5 are the view's seat kinds (commander, driver, pilot, gunner,
  // cargo); a turret position has no view level of its own kind.
  void PreloadGetInView(Entity& vehicle, int position) override {
    if (const auto* transport = dynamic_cast<const Transport*>(&vehicle)) transport->PreloadViewLevel(position);
  }
};

}  // namespace

void InstallTransportGetInFunctions() {
  static TransportGetInFunctions functions;
  SetGetInVehicleFunctions(&functions);
}
