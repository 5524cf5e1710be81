// What the AI's get-in and get-out command machines ask of the crewed vehicles: whether a
// vehicle stands, where a unit boards it, the waiting lists of its crew and the boarding
// itself, through the soldier's get-in move where the soldier has one.

#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/control/soldier_activities.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/transport/transport_cast.hpp"
#include "sim/vehicles/transport/transport_position_messages.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// The get-in positions of the soldier's activity (the user action types).
constexpr int kCommandGetInDriver = 2;
constexpr int kCommandGetInGunner = 4;
constexpr int kCommandGetInCargo = 5;

Transport* AsCrewed(Entity& vehicle) { return dynamic_cast<Transport*>(&vehicle); }
const Transport* AsCrewed(const Entity& vehicle) { return dynamic_cast<const Transport*>(&vehicle); }

// The unit takes the driver's seat when he is assigned to it, or when the seat is empty and
// no other unit is assigned to it; else a cargo seat.
bool BoardsAsDriver(const Transport& vehicle, const AIBrain& unit) {
  const AIBrain* assigned = vehicle.GetDriverAssigned();
  if (assigned) return assigned == &unit;
  const TransportType* type = vehicle.GetTransportType();
  return (!type || type->hasDriver) && !vehicle.GetDriver();
}

class TransportCommandServices final : public CommandVehicleServices {
public:
  bool IsTransport(const Object* object) const override { return dynamic_cast<const Transport*>(object) != nullptr; }
  bool IsAbleToMove(const Entity& vehicle) const override {
    const Transport* t = AsCrewed(vehicle);
    return t && t->IsAbleToMove();
  }
  // Without a driver it stands; an AI driver stands once STOPPED, not while STOPPING.
  bool IsStopped(const Entity& vehicle) const override {
    const Transport* t = AsCrewed(vehicle);
    return !t || t->IsDriverStopped();
  }
  Vector3 GetInPosition(const Entity& vehicle, const AIBrain& unit) const override {
    const Transport* t = AsCrewed(vehicle);
    if (!t) return vehicle.Position();
    const TransportType* type = t->GetTransportType();
    if (BoardsAsDriver(*t, unit)) {
      return t->FirstGetInPlacement(type ? type->driverGetInPoints : GetInPoints()).Position();
    }
    const int seat = t->FreeCargoSeat(dynamic_cast<const Person*>(unit.GetPerson()), -1);
    return t->CargoGetOutPlacement(seat).Position();
  }
  int SeatCount(const Entity& vehicle) const override {
    const Transport* t = AsCrewed(vehicle);
    if (!t) return 0;
    const TransportType* type = t->GetTransportType();
    return ((!type || type->hasDriver) ? 1 : 0) + t->CargoSeatCount();
  }
  bool CanGetIn(const Entity& vehicle, const Entity* person) const override {
    const Transport* t = AsCrewed(vehicle);
    return t && t->CanGetIn(dynamic_cast<const Person*>(person));
  }
  void OfferGetIn(Entity& vehicle, AIBrain& unit) override {
    if (Transport* t = AsCrewed(vehicle)) t->UnitStartsGetIn(&unit, now);
  }
  void CancelGetIn(Entity& vehicle, AIBrain& unit) override {
    if (Transport* t = AsCrewed(vehicle)) t->UnitFinishedGetIn(&unit, now);
  }
  bool ProcessGetIn(Entity& vehicle, AIBrain& unit) override {
    Transport* t = AsCrewed(vehicle);
    auto* person = dynamic_cast<Person*>(unit.GetPerson());
    if (!t || !person) return false;
    int position = kCommandGetInCargo;
    int seat = -1;
    // A unit assigned to the primary gunner's turret boards as its gunner.
    Turret* gunner = t->PrimaryGunnerTurret();
    if (gunner && gunner->GetAssignedGunner() == &unit && t->CanGetInTurret(gunner, person)) {
      position = kCommandGetInGunner;
    } else if (BoardsAsDriver(*t, unit) && t->CanGetInDriver(person)) {
      position = kCommandGetInDriver;
    } else {
      seat = t->FreeCargoSeat(person, -1);
      if (seat < 0) return false;
    }
    // A soldier plays his get-in move, which seats him at its end; anyone else sits at once.
    if (auto* man = dynamic_cast<Man*>(person)) {
      man->StartGetInPosition(t, position, seat);
      return true;
    }
    // (The crew's subgroups are joined where a get-in move ends, not here inside the unit's
    // own command machine.)
    if (position == kCommandGetInGunner) {
      t->GetInGunner(person, true);
    } else if (position == kCommandGetInDriver) {
      t->GetInDriver(person, true);
    } else {
      t->GetInCargo(person, true, seat);
    }
    return true;
  }
  bool IsBoarding(const AIBrain& unit) const override {
    auto* man = dynamic_cast<Man*>(unit.GetPerson());
    if (!man) return false;
    for (int i = 0; i < man->Activities().Size(); i++) {
      if (dynamic_cast<const ActivityGetIn*>(man->Activities()[i].GetRef())) return true;
    }
    return man->HasActionContext(ActionContextBase::kGetIn);
  }
  bool HasDriverBrain(const Entity& vehicle) const override {
    const Transport* t = AsCrewed(vehicle);
    return t && t->HasDriverBrain();
  }
  // A crewed vehicle is met where it plans to stop.
  Vector3 GetPredictedPosition(const Entity& vehicle) const override {
    const Transport* t = AsCrewed(vehicle);
    return t ? t->PlannedStopPosition() : CommandVehicleServices::GetPredictedPosition(vehicle);
  }
  Time GetOutWaitTime(const Entity& vehicle) const override {
    const Transport* t = AsCrewed(vehicle);
    return t ? t->getoutTime : Time(Time::kMax);
  }
  void SetGetOutWaitTime(Entity& vehicle, Time time) override {
    if (Transport* t = AsCrewed(vehicle)) t->getoutTime = time;
  }
  void AddGetOutUnit(Entity& vehicle, AIBrain& unit) override {
    if (Transport* t = AsCrewed(vehicle)) t->AddGetOutUnit(&unit);
  }
  void RemoveGetOutUnit(Entity& vehicle, AIBrain& unit) override {
    if (Transport* t = AsCrewed(vehicle)) t->UnitFinishedGetOut(&unit);
  }
  void WaitForGetOut(Entity& vehicle, AIBrain& unit) override {
    if (Transport* t = AsCrewed(vehicle)) t->UnitStartsGetOut(&unit);
  }
  // The owner of a vehicle kept elsewhere is asked to wait for the unit too.
  void AskWaitForGetOut(Entity& vehicle, AIBrain& unit) override {
    if (Transport* t = AsCrewed(vehicle)) ::AskWaitForGetOut(t, &unit);
  }
  bool IsInGetOutList(const Entity& vehicle, const AIBrain& unit) const override {
    const Transport* t = AsCrewed(vehicle);
    return t && t->IsGettingOut(&unit);
  }
};

}  // namespace

void InstallTransportCommandServices() {
  static TransportCommandServices services;
  SetCommandVehicleServices(&services);
}

Transport* DynCastTransport(Object* object) { return DynCast<Transport>(object); }
const Transport* DynCastTransport(const Object* object) { return DynCast<Transport>(object); }
