// What a soldier's get-in activity asks of a transport: whether the position is free, the get-in
// move of the position and the seating at the end of the move.

#include "soldier/soldier.hpp"
#include "soldier/soldier_activities.hpp"
#include "vehicles/transport.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace {

// The get-in positions of the soldier's activity (the user action types).
enum TransportGetInPosition { kGetInCommanderPos = 1, kGetInDriverPos = 2, kGetInPilotPos = 3, kGetInGunnerPos = 4, kGetInCargoPos = 5 };

class TransportGetInFunctions : public GetInVehicleFunctions {
public:
  bool PrepareGetIn(Entity& vehicle, int position, int cargoIndex) override {
    auto* transport = dynamic_cast<Transport*>(&vehicle);
    if (!transport) return false;
    switch (position) {
      case kGetInDriverPos:
      case kGetInPilotPos:
        return transport->CanGetInDriver(nullptr);
      case kGetInCargoPos:
        return transport->FreeCargoSeat(nullptr, cargoIndex) >= 0;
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
    }
  }
};

}  // namespace

void InstallTransportGetInFunctions() {
  static TransportGetInFunctions functions;
  SetGetInVehicleFunctions(&functions);
}
