// Crew orders between machines: sending the record of an order and giving it on the machine that
// keeps the one who is to act on it.

#include "sim/vehicles/commands/crew_command_network.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/network_message_codec.hpp"
#include "net/network_manager.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/commands/crew_radio_records.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

// Carries crew orders between machines. SendCrewOrder turns an order into its record and hands it
// to the network manager; RegisterCrewOrderMessages ties each record type to its format, its
// factory and ReceiveCrewOrder. On receipt the record becomes an order again, must come from a
// machine with a stake in the vehicle, and must have reached the machine where the acting side is
// local; Issue then passes it to the matching Transport function.
template <int32_t Type>
Ref<NetworkMessage> NewCrewRecord() {
  return Ref<NetworkMessage>(new NetworkMessageVMessage(Type));
}

// newRecord is a plain function pointer without arguments, so each type needs its own instance of
// the template. Both columns of a row must name the same type, or records would be created under
// the wrong one.
const struct {
  int32_t type;
  Ref<NetworkMessage> (*newRecord)();
} kCrewOrderKinds[] = {
    {NMTMsgVTarget, NewCrewRecord<NMTMsgVTarget>},
    {NMTMsgVFire, NewCrewRecord<NMTMsgVFire>},
    {NMTMsgVMove, NewCrewRecord<NMTMsgVMove>},
    {NMTMsgVFormation, NewCrewRecord<NMTMsgVFormation>},
    {NMTMsgVSimpleCommand, NewCrewRecord<NMTMsgVSimpleCommand>},
    {NMTMsgVLoad, NewCrewRecord<NMTMsgVLoad>},
    {NMTMsgVAzimut, NewCrewRecord<NMTMsgVAzimut>},
    {NMTMsgVStopTurning, NewCrewRecord<NMTMsgVStopTurning>},
    {NMTMsgVFireFailed, NewCrewRecord<NMTMsgVFireFailed>},
    {NMTMsgVLoadMagazine, NewCrewRecord<NMTMsgVLoadMagazine>},
    {NMTMsgVWatchTgt, NewCrewRecord<NMTMsgVWatchTgt>},
    {NMTMsgVWatchPos, NewCrewRecord<NMTMsgVWatchPos>},
};

bool CreatedBy(const Entity* entity, int creator) {
  // Creator 0 matches nothing, so objects that carry no creator are not credited to a sender
  // reported as 0.
  return entity && creator != 0 && entity->GetNetworkId().creator == creator;
}

// Whether the sending machine made the vehicle or keeps somebody sitting in it.
bool SenderMayOrder(const Transport& vehicle, int creator) {
  if (CreatedBy(&vehicle, creator) || CreatedBy(vehicle.GetDriver(), creator)) return true;
  for (const Turret* turret : vehicle.TurretsInOrder()) {
    // An empty seat is null and simply fails in CreatedBy.
    if (CreatedBy(turret->GetGunner(), creator)) return true;
  }
  for (int seat = 0; seat < vehicle.CargoSeatCount(); seat++) {
    if (CreatedBy(vehicle.GetCargo(seat), creator)) return true;
  }
  return false;
}

Person* AsPerson(Entity* entity) { return DynCast<Person>(entity); }

// Gives the order on this machine's copy through its issuing function.
void Issue(Transport& vehicle, RadioMessageVehicle& order) {
  Person* receiver = AsPerson(order.GetReceiver());
  // The static casts below rest on GetType naming the class: CrewMessageFromRecord builds one
  // class for each type, and a wrong pairing here would read another object's fields.
  switch (order.GetType()) {
    case kMsgVTarget: vehicle.SendTarget(receiver, static_cast<RadioMessageWithTarget&>(order).GetTarget()); return;
    case kMsgVFire: vehicle.SendFire(receiver, static_cast<RadioMessageWithTarget&>(order).GetTarget()); return;
    case kMsgVWatchTgt:
      vehicle.SendWatchTarget(receiver, static_cast<RadioMessageWithTarget&>(order).GetTarget());
      return;
    case kMsgVMove: vehicle.SendMove(static_cast<RadioMessageVMove&>(order).destination); return;
    case kMsgVFormation: vehicle.SendFormation(); return;
    case kMsgVSimpleCommand: vehicle.SendSimpleCommand(receiver, static_cast<RadioMessageVSimpleCommand&>(order).cmd); return;
    case kMsgVLoad: vehicle.SendLoad(receiver, static_cast<RadioMessageVLoad&>(order).weapon); return;
    case kMsgVAzimut: vehicle.SendAzimut(static_cast<RadioMessageVAzimut&>(order).azimut); return;
    case kMsgVStopTurning: vehicle.SendStopTurning(static_cast<RadioMessageVStopTurning&>(order).azimut); return;
    case kMsgVFireFailed: vehicle.SendFireFailed(receiver); return;
    case kMsgVLoadMagazine: {
      const auto& m = static_cast<RadioMessageVLoadMagazine&>(order);
      vehicle.LoadMagazine(m.creator, m.magazineId, m.weapon.c_str(), m.muzzle.c_str());
      return;
    }
    case kMsgVWatchPos: vehicle.SendWatchPos(receiver, static_cast<RadioMessageVWatchPos&>(order).position); return;
    default: return;
  }
}

}  // namespace

void SendCrewOrder(const RadioMessageVehicle& order) {
  INetworkManager* network = GetNetworkManager();
  // The record is null for an order without a vehicle or of a type that has no record, and then
  // nothing is sent.
  Ref<NetworkMessageVMessage> record = CrewMessageRecord(order);
  if (network && record) network->SendMsg(*record);
}

bool ReceiveCrewOrder(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const int type = message.GetNetworkMessageType();
  // This test has to precede the cast below: the types that have a crew format are the ones whose
  // factory makes a NetworkMessageVMessage.
  if (!CrewMessageFormat(type)) return false;
  Ref<RadioMessageVehicle> order = CrewMessageFromRecord(static_cast<NetworkMessageVMessage&>(message), finder);
  Transport* vehicle = order ? order->GetVehicle() : nullptr;
  if (!vehicle) return false;
  if (!SenderMayOrder(*vehicle, finder.SenderCreator())) {
    LogMessage("Crew order %d for %s refused: the sender has nobody aboard", type, vehicle->GetDebugName().CStr());
    return false;
  }
  // A magazine order goes to the gunner's machine, every other one to the vehicle's.
  if (type == NMTMsgVLoadMagazine) {
    TurretContext seat;
    // The gunner may belong to another machine than the vehicle, so it is his brain that must be
    // local here.
    const AIBrain* gunner = vehicle->GetPrimaryGunnerTurret(seat) && seat.gunner ? seat.gunner->GetBrain() : nullptr;
    if (!gunner || !gunner->IsLocal()) return false;
  } else if (!vehicle->IsLocal()) {
    return false;
  }
  Issue(*vehicle, *order);
  return true;
}

void RegisterCrewOrderMessages() {
  for (const auto& k : kCrewOrderKinds) {
    ObjectMessageKind kind;
    // The format pointer leads to static storage in CrewMessageFormat, so it stays good after this
    // loop.
    kind.format = CrewMessageFormat(k.type);
    kind.newRecord = k.newRecord;
    kind.messageClass = NMCUpdateGeneric;
    kind.receive = ReceiveCrewOrder;
    RegisterObjectMessageKind(k.type, kind);
  }
}
