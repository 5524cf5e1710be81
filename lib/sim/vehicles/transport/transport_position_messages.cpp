// The crew's get-out, wait-for-get-out and change-position requests between machines: formats, senders and
// receipts.

#include "sim/vehicles/transport/transport_position_messages.hpp"

#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/network_message_codec.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

// The two overloads undo each other, and the argument's type picks the direction: into a message
// field, or back to an id for lookups and comparisons.
NetworkIdField IdOf(const NetworkId& id) { return NetworkIdField{id.creator, id.id}; }
NetworkId IdOf(const NetworkIdField& field) { return NetworkId{field.creator, field.id}; }

// Whether a machine's id word created the person.
bool CreatedBy(const Entity* person, int creator) {
  // An id word of 0 matches nobody, so a sender without one owns no person here. Null is accepted,
  // which lets SenderSitsIn pass empty seats straight in.
  return person && creator != 0 && person->GetNetworkId().creator == creator;
}

// Whether the sending machine owns someone sitting in the vehicle.
bool SenderSitsIn(const Transport& vehicle, int creator) {
  // Looks at the driver, then the gunners, then the cargo seats, and stops at the first person the
  // sender created.
  if (CreatedBy(vehicle.GetDriver(), creator)) return true;
  for (const Turret* turret : vehicle.TurretsInOrder()) {
    if (CreatedBy(turret->GetGunner(), creator)) return true;
  }
  for (int seat = 0; seat < vehicle.CargoSeatCount(); seat++) {
    if (CreatedBy(vehicle.GetCargo(seat), creator)) return true;
  }
  return false;
}

}  // namespace

const NetworkMessageFormatBase& GetOutMessageFormat() { return *CatalogueMessageFormat(NMTAskForGetOut); }

void AskForGetOut(Person* soldier, Transport* vehicle, Turret* turret, bool parachute, bool eject) {
  // The receiver looks both up by network id, so a request that lacks one could not be resolved
  // and is not sent.
  if (!soldier || !vehicle || soldier->GetNetworkId().IsNull() || vehicle->GetNetworkId().IsNull()) return;
  NetworkMessageAskForGetOut message;
  message.soldier = IdOf(soldier->GetNetworkId());
  message.vehicle = IdOf(vehicle->GetNetworkId());
  // Without a turret the field keeps the record's default.
  if (turret) message.turret = IdOf(turret->GetNetworkId());
  message.parachute = parachute;
  message.eject = eject;
  // Only sends: nothing changes here until the machine that keeps the vehicle has run
  // ReceiveGetOut.
  GetNetworkManager()->SendObjectRequest(message);
}

bool ReceiveGetOut(NetworkMessage& message, const NetworkObjectFinder& finder) {
  // The type number is what makes the static_cast below valid. The other two receivers begin in
  // the same way.
  if (message.GetNetworkMessageType() != NMTAskForGetOut) return false;
  const auto& m = static_cast<const NetworkMessageAskForGetOut&>(message);
  auto* vehicle = DynCast<Transport>(finder.FindObject(IdOf(m.vehicle)));
  auto* soldier = DynCast<Person>(finder.FindObject(IdOf(m.soldier)));
  // Either object may be unknown here or of another kind, which the casts turn into null. The
  // order matters, as the later tests use both pointers.
  if (!vehicle || !soldier || !vehicle->IsLocal() || !vehicle->ContainsPerson(soldier)) return false;
  // Only the soldier's own machine lets him out.
  if (!CreatedBy(soldier, finder.SenderCreator())) {
    LogMessage("Get-out of %s refused: not asked by his machine", soldier->GetDebugName().CStr());
    return false;
  }
  // True only if the soldier has a unit and UnitGetOut agrees, so false can also mean that a
  // permitted request had no effect.
  AIBrain* unit = soldier->GetBrain();
  return unit && vehicle->UnitGetOut(unit, m.eject);
}

const NetworkMessageFormatBase& WaitForGetOutMessageFormat() { return *CatalogueMessageFormat(NMTAskWaitForGetOut); }

void AskWaitForGetOut(Transport* vehicle, AIBrain* unit) {
  // The unit stands for its person here: his network id goes into the message's unit field, and
  // ReceiveWaitForGetOut finds the person by it and takes his brain.
  const Entity* soldier = unit ? unit->GetPerson() : nullptr;
  if (!vehicle || !soldier || soldier->GetNetworkId().IsNull() || vehicle->GetNetworkId().IsNull()) return;
  NetworkMessageAskWaitForGetOut message;
  message.vehicle = IdOf(vehicle->GetNetworkId());
  message.unit = IdOf(soldier->GetNetworkId());
  GetNetworkManager()->SendObjectRequest(message);
}

bool ReceiveWaitForGetOut(NetworkMessage& message, const NetworkObjectFinder& finder) {
  if (message.GetNetworkMessageType() != NMTAskWaitForGetOut) return false;
  const auto& m = static_cast<const NetworkMessageAskWaitForGetOut&>(message);
  auto* vehicle = DynCast<Transport>(finder.FindObject(IdOf(m.vehicle)));
  auto* soldier = DynCast<Person>(finder.FindObject(IdOf(m.unit)));
  if (!vehicle || !soldier || !vehicle->IsLocal() || !vehicle->ContainsPerson(soldier)) return false;
  AIBrain* unit = soldier->GetBrain();
  // Tested before the sender, so a soldier without a unit is turned down without a log line.
  if (!unit) return false;
  // Only the machine of the unit's soldier asks the vehicle to wait for him.
  if (!CreatedBy(soldier, finder.SenderCreator())) {
    LogMessage("Wait for the get-out of %s refused: not asked by his machine", soldier->GetDebugName().CStr());
    return false;
  }
  vehicle->UnitStartsGetOut(unit);
  return true;
}

const NetworkMessageFormatBase& ChangePositionMessageFormat() { return *CatalogueMessageFormat(NMTAskForChangePosition); }

void AskForChangePosition(Person* soldier, Transport* vehicle, UIActionType type, Turret* turret, int cargoIndex) {
  if (!soldier || !vehicle || soldier->GetNetworkId().IsNull() || vehicle->GetNetworkId().IsNull()) return;
  NetworkMessageAskForChangePosition message;
  message.soldier = IdOf(soldier->GetNetworkId());
  message.vehicle = IdOf(vehicle->GetNetworkId());
  message.type = type;
  // ReceiveChangePosition refuses a move into a turret whose id is null, so such a request only
  // works for a turret that has a network id.
  if (turret) message.turret = IdOf(turret->GetNetworkId());
  message.cargoIndex = cargoIndex;
  GetNetworkManager()->SendObjectRequest(message);
}

bool ReceiveChangePosition(NetworkMessage& message, const NetworkObjectFinder& finder) {
  if (message.GetNetworkMessageType() != NMTAskForChangePosition) return false;
  const auto& m = static_cast<const NetworkMessageAskForChangePosition&>(message);
  auto* vehicle = DynCast<Transport>(finder.FindObject(IdOf(m.vehicle)));
  auto* soldier = DynCast<Person>(finder.FindObject(IdOf(m.soldier)));
  // Unlike the other two receivers, this one does not ask for a local vehicle yet: the turret
  // wanted may be kept here while the vehicle is not, and the turret is only known further down.
  if (!vehicle || !soldier || !vehicle->ContainsPerson(soldier)) return false;
  // Relies on the move-to action types being numbered without gaps, from ATMoveToDriver to
  // ATMoveToTurret. It also keeps the cast in the final call within those values.
  if (m.type < ATMoveToDriver || m.type > ATMoveToTurret) return false;
  // The test is about the sender, not the soldier being moved: a machine that owns the gunner may
  // also ask for another crew member's move.
  if (!SenderSitsIn(*vehicle, finder.SenderCreator())) {
    LogMessage("Change of position in %s refused: the sender has nobody aboard", vehicle->GetDebugName().CStr());
    return false;
  }
  Turret* turret = nullptr;
  if (m.type == ATMoveToTurret) {
    const NetworkId id = IdOf(m.turret);
    // Must come before the search, since a null id would match a turret that has no network id.
    if (id.IsNull()) return false;
    // Searching the vehicle's own turrets, rather than looking the id up among the known objects,
    // ensures that a turret of another vehicle is not accepted.
    for (Turret* t : vehicle->TurretsInOrder()) {
      if (t->GetNetworkId() == id) turret = t;
    }
    if (!turret) return false;
  }
  // With 5 seats, 0 to 4 pass. Other moves skip the test, so their default index of -1 does no
  // harm.
  if (m.type == ATMoveToCargo && (m.cargoIndex < 0 || m.cargoIndex >= vehicle->CargoSeatCount())) return false;
  // The request goes to the machine that keeps the seat asked for.
  if (!vehicle->IsLocal() && !(turret && turret->IsLocal())) return false;
  vehicle->ChangePositionHere(static_cast<UIActionType>(m.type), soldier, turret, m.cargoIndex);
  return true;
}

void RegisterTransportPositionMessages() {
  // Each kind joins a format, a record factory and a receiver for one type number. The three must
  // belong together, because the receiver casts the record to its class on the strength of that
  // number alone.
  ObjectMessageKind getOut;
  getOut.format = &GetOutMessageFormat();
  getOut.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageAskForGetOut()); };
  getOut.messageClass = NMCUpdateGeneric;
  getOut.receive = ReceiveGetOut;
  RegisterObjectMessageKind(NMTAskForGetOut, getOut);
  ObjectMessageKind waitForGetOut;
  waitForGetOut.format = &WaitForGetOutMessageFormat();
  waitForGetOut.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageAskWaitForGetOut()); };
  waitForGetOut.messageClass = NMCUpdateGeneric;
  waitForGetOut.receive = ReceiveWaitForGetOut;
  RegisterObjectMessageKind(NMTAskWaitForGetOut, waitForGetOut);
  ObjectMessageKind kind;
  kind.format = &ChangePositionMessageFormat();
  kind.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageAskForChangePosition()); };
  kind.messageClass = NMCUpdateGeneric;
  kind.receive = ReceiveChangePosition;
  RegisterObjectMessageKind(NMTAskForChangePosition, kind);
}
