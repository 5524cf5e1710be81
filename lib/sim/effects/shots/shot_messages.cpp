// The shot's creation message: its format, the transfer of its items and the remote shot made
// from it.

#include "sim/effects/shots/shot_messages.hpp"

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/network/replication_services.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/destruction/placed_charges.hpp"
#include "sim/effects/shots/missile.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/shots/shot_factory.hpp"
#include "sim/effects/shots/special_shells.hpp"
#include "sim/soldier/person.hpp"

namespace {

// The world list of fast movers (with the supersonic-crack and fly-by checks).
constexpr int kFastVehiclesList = 4;

// A single NaN or infinity in any component fails the whole vector. Received values pass this test
// before they reach the shot's state.
bool ShotFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The three axes hold all nine numbers of the matrix, so one bad component refuses the
// orientation.
bool ShotFinite(const Matrix3& m) { return ShotFinite(m.Direction()) && ShotFinite(m.Up()) && ShotFinite(m.Aside()); }

}  // namespace

// The table is built on the first call and kept in a static, so the pointer that
// RegisterShotMessages stores stays valid after it returns.
const NetworkMessageFormatBase& ShotCreateFormat() {
  static const NetworkMessageFormatBase format = [] {
    using R = NetworkMessageCreateShot;
    NetworkMessageFormatBase f;
    // The shared object items are declared first, then this message's own six. Each of the six is
    // named twice, once with its type and default and once with its offset in the record, so a new
    // item needs an entry in both lists.
    NetworkObject::DeclareFormat(NMCCreate, f);
    f.Add("type", NDTString, NCTSmallSigned, "", 0, 0.0f);
    f.Add("parent", NDTNetworkId, NCTNone, "", 0, 0.0f);
    // The default of 10 seconds is the same as the record's own initial value.
    f.AddFloat("timeToLive", NDTFloat, NCTNone, 10.0f, "", 0, 0.0f);
    f.AddVector3("createPos", NDTVector, NCTNone, Vector3(), "", 0, 0.0f);
    f.AddVector3("createSpeed", NDTVector, NCTNone, Vector3(), "", 0, 0.0f);
    f.Add("createOrient", NDTMatrix, NCTMatrixOrientation, "", 0, 0.0f);
    NetworkObject::BindFormat<R>(f);
    f.BindItemOffset("type", MessageFieldOffset(&R::type));
    f.BindItemOffset("parent", MessageFieldOffset(&R::parent));
    f.BindItemOffset("timeToLive", MessageFieldOffset(&R::timeToLive));
    f.BindItemOffset("createPos", MessageFieldOffset(&R::createPos));
    f.BindItemOffset("createSpeed", MessageFieldOffset(&R::createSpeed));
    f.BindItemOffset("createOrient", MessageFieldOffset(&R::createOrient));
    return f;
  }();
  return format;
}

// Creation has its own message, while the three update classes give -1 instead of a message type.
// Other classes are answered as for a plain entity. Mine replaces the answer for the generic
// update, and the moving kinds below replace the one for position.
int Shot::GetNetworkMessageType(int messageClass) const {
  switch (messageClass) {
    case NMCCreate:
      return NMTCreateShot;
    case NMCUpdateGeneric:
    case NMCUpdatePosition:
    case NMCUpdateDamage:
      return -1;
    default:
      return Entity::GetNetworkMessageType(messageClass);
  }
}

namespace {
// Missiles, flares, marker shells and countermeasures send their position as entities do.
int MovingShotMessageType(const Shot& shot, int messageClass) {
  // The qualified calls go round virtual dispatch. An unqualified call would land in the override
  // that called this helper and recurse without end.
  return messageClass == NMCUpdatePosition ? shot.Entity::GetNetworkMessageType(messageClass)
                                           : shot.Shot::GetNetworkMessageType(messageClass);
}
}  // namespace

// For this kind and the next three, the generic and damage updates still give -1 through Shot;
// only the position class differs.
int Missile::GetNetworkMessageType(int messageClass) const { return MovingShotMessageType(*this, messageClass); }
int Flare::GetNetworkMessageType(int messageClass) const { return MovingShotMessageType(*this, messageClass); }
int MarkerLightShell::GetNetworkMessageType(int messageClass) const { return MovingShotMessageType(*this, messageClass); }
int CounterMessure::GetNetworkMessageType(int messageClass) const { return MovingShotMessageType(*this, messageClass); }

// Serves both directions of the creation message. Sending copies the shot into the record;
// receiving checks the record first and then copies it into the shot. The ammunition and the
// parent are not read back here, because CreateFromMessage needs them before a shot exists.
int Shot::TransferMsg(MessageTransferContext& context) {
  if (context.GetClass() != NMCCreate) return Entity::TransferMsg(context);
  auto* message = dynamic_cast<NetworkMessageCreateShot*>(context.GetMessage());
  if (!message) return TMGeneric;
  const NetworkId id = GetNetworkId();
  // A non-zero result from the shared items ends the transfer before the shot's own items are
  // touched.
  if (const int err = NetworkObject::TransferMsg(context, id.creator, id.id, Position())) return err;
  if (context.IsSending()) {
    const Entity* parent = GetParent();
    const NetworkId parentId = parent ? parent->GetNetworkId() : NetworkId();
    message->parent = NetworkIdField{parentId.creator, parentId.id};
    // The ammunition travels by name, and the receiver looks it up in its own bank. A shot without
    // a type sends an empty name, which CreateFromMessage turns down.
    message->type = GetAmmoType() ? GetAmmoType()->GetName() : RStringCT();
    message->createPos = Position();
    message->createOrient = Orientation();
    message->createSpeed = Speed();
  } else {
    // All three values are tested before the first is applied, so a refused message leaves
    // position, orientation and speed as they were.
    if (!ShotFinite(message->createPos) || !ShotFinite(message->createOrient) || !ShotFinite(message->createSpeed)) {
      return TMGeneric;
    }
    SetPosition(message->createPos);
    SetOrientation(message->createOrient);
    SetSpeed(message->createSpeed);
  }
  if (context.IsSending()) return context.TransferFloat(message->timeToLive, timeToLive_);
  // A peer's life time that is not a finite number of seconds would never run out here, and a
  // copy lives no longer than its kind does.
  float timeToLive = message->timeToLive;
  // Zero passes this test; only negative and non-finite times are refused.
  if (!std::isfinite(timeToLive) || timeToLive < 0.0f) return TMGeneric;
  // With a type that lives 5 seconds, a received 60 becomes 5 and a received 3 stays 3. A type
  // whose own time is zero or less sets no cap.
  if (const AmmoType* type = GetAmmoType(); type && type->timeToLive > 0.0f && timeToLive > type->timeToLive) {
    timeToLive = type->timeToLive;
  }
  return context.TransferFloat(timeToLive, timeToLive_);
}

// Works in a fixed order: find the ammunition, check that the sender may announce the shot, build
// it through the factory, fill it from the message and give it the network id. Each refusal
// returns an empty reference. A null parent is accepted from the server only.
Ref<Shot> Shot::CreateFromMessage(const NetworkMessageCreateShot& message, Entity* parent, int sender,
                                  bool senderIsServer) {
  if (message.type.IsEmpty()) return Ref<Shot>();
  // Found, never made: a peer's name must not add types to the bank.
  EntityType* found = VehicleTypes().Map().Find(message.type.CStr(), "");
  // The cast folds two refusals into one test: a name the bank does not hold, and a name that
  // belongs to some other kind of entity type.
  AmmoType* type = DynCast<AmmoType>(found);
  if (!type) {
    ReportMessage("Shot of unknown ammunition %s not created", message.type.CStr());
    return Ref<Shot>();
  }
  // A client announces only the shots of shooters it owns, as the session delivered them from
  // it; the server may announce any shot, those without a shooter known here too.
  if (!senderIsServer) {
    if (!parent) {
      ReportMessage("Shot of %s without a known shooter from %d, not the server", message.type.CStr(), sender);
      return Ref<Shot>();
    }
    // The creator half of the shooter's id names its owner. A shooter with id 3:17 may be
    // announced by sender 3, while the same message from sender 5 is refused.
    if (parent->GetNetworkId().creator != sender) {
      ReportMessage("Shot of %s announced by %d, not the shooter's owner", message.type.CStr(), sender);
      return Ref<Shot>();
    }
  }
  // The remote copy is the class the shooter's machine made; its tracer is not announced.
  ShotRequest request;
  // Only the ammunition and the local flag are filled in. The factory sets the parent from the
  // request, and the known shooter replaces it below.
  request.ammo = type;
  request.local = false;
  // The new shot goes into a reference at once, so the early returns below let go of it.
  Ref<Entity> made(NewShot(request));
  Ref<Shot> shot(DynCast<Shot>(made.GetRef()));
  if (!shot) {
    ReportMessage("Shot of %s: no remote shot of its kind", message.type.CStr());
    return Ref<Shot>();
  }
  shot->SetParent(parent);
  // The transfer context needs a record it may write to, and the message came in as const, so the
  // transfer works on a copy.
  NetworkMessageCreateShot received = message;
  MessageTransferContext context(&received, NMCCreate, false);
  // This runs the receiving half of TransferMsg. A shot with a bad position, speed, orientation or
  // life time is dropped here, before it gets its network id or reaches the world list.
  if (shot->TransferMsg(context) != TMOK) return Ref<Shot>();
  // The copy takes the id given in the message, so later messages that name this shot, such as a
  // missile warning or a countermeasure launch, can find it here.
  shot->SetNetworkId(NetworkId{message.objectCreator, message.objectId});
  shot->SetLocal(false);
  return shot;
}

// Compares two mine records and gives 0 for a record of another type. With equal sides, an array
// difference of 0.5 and different "active" flags, the result is 0 + 5 + 100 = 105. A changed side
// alone adds 10000 and so outweighs the flag.
float NetworkMessageUpdateMine::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdateMine) return 0.0f;
  // The static cast relies on the type number checked just above.
  const auto& o = static_cast<const NetworkMessageUpdateMine&>(other);
  float error = targetSide != o.targetSide ? 10000.0f : 0.0f;
  error += 10.0f * ArrayDifference(animations, o.animations);
  return active != o.active ? error + 100.0f : error;
}

const NetworkMessageFormatBase& MineUpdateFormat() {
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    Entity::DeclareFormat(NMCUpdateGeneric, f);
    f.AddBool("active", NDTBool, NCTNone, true, "", 1, 100.0f);
    Entity::BindUpdateFormat(f);
    f.BindItemOffset("active", MessageFieldOffset(&NetworkMessageUpdateMine::active));
    return f;
  }();
  return format;
}

// Restores the generic update that Shot turns off. Position and damage classes still get -1 from
// Shot.
int Mine::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCUpdateGeneric) return NMTUpdateMine;
  return Shot::GetNetworkMessageType(messageClass);
}

// Adds the "active" flag to the entity's generic update. The entity part is called directly on
// Entity, and the other message classes, creation included, go on to Shot.
int Mine::TransferMsg(MessageTransferContext& context) {
  if (context.GetClass() != NMCUpdateGeneric) return Shot::TransferMsg(context);
  auto* update = dynamic_cast<NetworkMessageUpdateMine*>(context.GetMessage());
  if (!update) return TMGeneric;
  // An entity item that is not found does not stop the transfer, so "active" is still carried and
  // the result is TMOK. Other errors end it before the flag is touched.
  if (const int err = Entity::TransferMsg(context); err != TMOK && err != TMNotFound) return err;
  if (context.IsSending()) {
    update->active = IsActive();
  } else {
    SetActive(update->active);
  }
  return TMOK;
}

// Measures how far this mine has moved away from the record last sent. The extra 100 applies to
// the generic update only, and only when that record really is a mine's.
float Mine::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = Shot::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass == NMCUpdateGeneric) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdateMine*>(&lastSent); m && m->active != IsActive()) {
      error += 100.0f;
    }
  }
  return error;
}

const NetworkMessageFormatBase& LaunchedCounterMeasuresFormat() { return *CatalogueMessageFormat(NMTLaunchedCounterMeasures); }

// Tries the tested object first as a shot and then as an armed entity, since each loses its lock
// by a different call. True means that one of the two calls was made.
bool ReceiveLaunchedCounterMeasures(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const auto* m = dynamic_cast<const NetworkMessageLaunchedCounterMeasures*>(&message);
  if (m == nullptr) return false;
  Entity* tested = finder.FindObject(NetworkId{m->testedSystem.creator, m->testedSystem.id});
  if (tested == nullptr) {
    LogMessage("Countermeasures against unknown object %d:%d", m->testedSystem.creator, m->testedSystem.id);
    return false;
  }
  // Only the owner decides whether the lock holds.
  if (!tested->IsLocal()) {
    LogMessage("Countermeasures against %d:%d refused: not owned here", m->testedSystem.creator, m->testedSystem.id);
    return false;
  }
  // An id of 0:0 means that no countermeasure object was named. That case and an id unknown here
  // both continue with null, so an unknown countermeasure does not refuse the message.
  Entity* cm = m->cm.creator != 0 || m->cm.id != 0 ? finder.FindObject(NetworkId{m->cm.creator, m->cm.id}) : nullptr;
  if (auto* shot = DynCast<Shot>(tested)) {
    shot->OnCounterMeasure(DynCast<Shot>(cm), m->count);
    return true;
  }
  if (auto* locker = dynamic_cast<EntityAIFull*>(tested)) {
    const auto* cmAmmo = cm ? dynamic_cast<const AmmoType*>(cm->GetEntityType()) : nullptr;
    // The fallback ~0 has every bit of the mask set, so no lock system is left out.
    locker->TakeCounterMeasures(cmAmmo ? cmAmmo->weaponLockSystem : ~0, m->count);
    return true;
  }
  LogMessage("Countermeasures against %d:%d refused: neither a shot nor an armed entity", m->testedSystem.creator,
             m->testedSystem.id);
  return false;
}

namespace {

// An id of 0:0 gives null without a lookup. Callers decide what null means: for a target, missile
// or gunner it refuses the message, for a missile's owner it is passed on.
Entity* FindNamed(const NetworkObjectFinder& finder, const NetworkIdField& field) {
  if (field.creator == 0 && field.id == 0) return nullptr;
  return finder.FindObject(NetworkId{field.creator, field.id});
}

}  // namespace

const NetworkMessageFormatBase& IncomingMissileFormat() { return *CatalogueMessageFormat(NMTIncomingMissile); }

bool ReceiveIncomingMissile(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const auto* m = dynamic_cast<const NetworkMessageIncomingMissile*>(&message);
  if (m == nullptr) return false;
  // A known object that is not an EntityAI also becomes null here, and is reported like an unknown
  // one.
  auto* target = dynamic_cast<EntityAI*>(FindNamed(finder, m->target));
  Entity* shot = FindNamed(finder, m->shot);
  if (target == nullptr || shot == nullptr) {
    LogMessage("Incoming missile %d:%d at unknown object %d:%d", m->shot.creator, m->shot.id, m->target.creator,
               m->target.id);
    return false;
  }
  target->OnIncomingMissile(shot, FindNamed(finder, m->owner));
  return true;
}

const NetworkMessageFormatBase& WeaponLockedFormat() { return *CatalogueMessageFormat(NMTWeaponLocked); }

bool ReceiveWeaponLocked(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const auto* m = dynamic_cast<const NetworkMessageWeaponLocked*>(&message);
  if (m == nullptr) return false;
  auto* target = dynamic_cast<EntityAI*>(FindNamed(finder, m->target));
  Entity* gunner = FindNamed(finder, m->gunner);
  if (target == nullptr || gunner == nullptr) {
    LogMessage("Weapon lock of %d:%d on unknown object %d:%d", m->gunner.creator, m->gunner.id, m->target.creator,
               m->target.id);
    return false;
  }
  const AIBrain* commander = target->EffectiveCommanderBrain();
  // Nobody is there to warn, but both objects were found, so the message counts as handled and
  // nothing is logged.
  if (commander == nullptr || commander->GetVehicle() == nullptr) return true;
  // The shooter locks: the gunner's vehicle, or the gunner himself on foot.
  auto* vehicle = gunner->GetInVehicle() > 0 ? dynamic_cast<Entity*>(gunner->GetInVehicleLink()) : nullptr;
  // If the gunner's vehicle link gives no entity, the gunner himself is reported as the locker.
  target->OnLockWarning(vehicle ? vehicle : gunner, m->locked);
  return true;
}

const NetworkMessageFormatBase& AskForDeleteVehicleFormat() { return *CatalogueMessageFormat(NMTAskForDeleteVehicle); }

bool ReceiveAskForDeleteVehicle(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const auto* m = dynamic_cast<const NetworkMessageAskForDeleteVehicle*>(&message);
  if (m == nullptr) return false;
  Entity* entity = finder.FindObject(NetworkId{m->vehicle.creator, m->vehicle.id});
  if (entity == nullptr) {
    LogMessage("Delete request for unknown vehicle %d:%d", m->vehicle.creator, m->vehicle.id);
    return false;
  }
  if (!entity->IsLocal()) {
    LogMessage("Delete request for vehicle %d:%d refused: not owned here", m->vehicle.creator, m->vehicle.id);
    return false;
  }
  // A repeated request finds the entity already marked, changes nothing and still returns true.
  if (!entity->IsDeleted()) entity->SetDelete();
  return true;
}

// Fills one descriptor for each message type and registers it under its number. The record made by
// newRecord must be of the class that the matching handler casts to, because a failed cast makes
// the handler refuse the message.
void RegisterShotMessages() {
  CreateMessageKind kind;
  kind.format = &ShotCreateFormat();
  kind.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageCreateShot()); };
  kind.create = [](NetworkMessage& message, const NetworkObjectFinder& find) -> Ref<Entity> {
    auto* create = dynamic_cast<NetworkMessageCreateShot*>(&message);
    if (!create) return Ref<Entity>();
    // A parent id of 0:0 and an id unknown here both give null, and CreateFromMessage then accepts
    // the shot only from the server.
    Entity* parent = create->parent.creator != 0 || create->parent.id != 0
                         ? find.FindObject(NetworkId{create->parent.creator, create->parent.id})
                         : nullptr;
    Ref<Shot> shot = Shot::CreateFromMessage(*create, parent, find.SenderCreator(), find.SenderIsServer());
    if (!shot) return Ref<Entity>();
    // The shot joins the world list only after its creation has fully succeeded, so a refused one
    // never gets there.
    GReplicationServices().AddByListType(shot, kFastVehiclesList);
    return Ref<Entity>(shot.GetRef());
  };
  RegisterCreateMessageKind(NMTCreateShot, kind);

  UpdateMessageKind update;
  update.format = &MineUpdateFormat();
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateMine()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateMine, update);

  ObjectMessageKind launched;
  launched.format = &LaunchedCounterMeasuresFormat();
  launched.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageLaunchedCounterMeasures()); };
  launched.messageClass = NMCUpdateGeneric;
  launched.receive = ReceiveLaunchedCounterMeasures;
  RegisterObjectMessageKind(NMTLaunchedCounterMeasures, launched);

  ObjectMessageKind incoming;
  incoming.format = &IncomingMissileFormat();
  incoming.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageIncomingMissile()); };
  incoming.messageClass = NMCUpdateGeneric;
  incoming.receive = ReceiveIncomingMissile;
  RegisterObjectMessageKind(NMTIncomingMissile, incoming);

  // Turning a Person into an Entity needs the full class definition, which this file includes, so
  // the conversion is supplied from here as a function.
  SetPersonEntityOf([](Person* person) -> Entity* { return person; });
  ObjectMessageKind lock;
  lock.format = &WeaponLockedFormat();
  lock.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageWeaponLocked()); };
  lock.messageClass = NMCUpdateGeneric;
  lock.receive = ReceiveWeaponLocked;
  RegisterObjectMessageKind(NMTWeaponLocked, lock);

  ObjectMessageKind deletion;
  deletion.format = &AskForDeleteVehicleFormat();
  deletion.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageAskForDeleteVehicle()); };
  deletion.messageClass = NMCUpdateGeneric;
  deletion.receive = ReceiveAskForDeleteVehicle;
  RegisterObjectMessageKind(NMTAskForDeleteVehicle, deletion);
}
