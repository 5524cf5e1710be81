// A turret as a network object of its own (192, 103, 203) and the weapons update of one weapon
// position (39): formats, errors, transfers, the announcement with the vehicle and the receipts.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "net/messages/network_message_codec.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/turrets/turret_messages.hpp"

namespace {

// The network state from which a machine announces turrets.
constexpr int kTurretCreateState = 7;
// Copies of remote turrets are remembered by identity; the oldest are forgotten past this many.
constexpr size_t kMaxTurretReplicas = 4096;

// No entity and an entity without a network identity both yield the default reference, so a
// receiver cannot tell them apart. The report flag only decides whether the second case is logged.
NetworkIdField TurretRefOf(const Entity* entity, bool report) {
  if (!entity) return NetworkIdField();
  const NetworkId id = entity->GetNetworkId();
  if (id.IsNull()) {
    if (report) LogMessage("Ref to nonnetwork object %s", entity->GetDebugName().CStr());
    return NetworkIdField();
  }
  return NetworkIdField{id.creator, id.id};
}

NetworkId TurretIdOf(const NetworkIdField& field) { return NetworkId{field.creator, field.id}; }

// The default reference means nobody and is not looked up. The result is also null when the
// identity belongs to something other than a Person.
Person* TurretPersonOf(const NetworkIdField& id) {
  if (id == NetworkIdField()) return nullptr;
  return DynCast<Person>(GetNetworkManager()->FindNetworkObject(TurretIdOf(id)));
}

// A copy of a remote turret: its identity, its vehicle's and its path in the vehicle's tree.
struct TurretReplica {
  // The turret is not kept by pointer. FindNetworkTurret walks from the vehicle's identity along
  // the path on each lookup, so an entry whose vehicle has gone simply finds nothing.
  NetworkId id;
  NetworkId vehicle;
  std::vector<int> path;
};

// The list is created on first use and lives as long as the program. Its order matters:
// RememberTurretReplica appends at the back and drops from the front, and FindNetworkTurret reads
// from the back.
std::vector<TurretReplica>& TurretReplicas() {
  static std::vector<TurretReplica> replicas;
  return replicas;
}

void RememberTurretReplica(const TurretReplica& replica) {
  std::vector<TurretReplica>& all = TurretReplicas();
  // A repeated creation replaces its earlier entry and moves to the back, so it counts as the
  // newest and does not take a second slot.
  all.erase(std::remove_if(all.begin(), all.end(),
                           [&](const TurretReplica& r) { return r.id == replica.id && r.vehicle == replica.vehicle; }),
            all.end());
  // The size is tested after the duplicate has gone. With 4096 entries a repeated creation first
  // brings the list to 4095 and costs no other turret its place, while a new one pushes out the
  // front entry.
  if (all.size() >= kMaxTurretReplicas) all.erase(all.begin());
  all.push_back(replica);
}

// The nested weapons message's share of a turret update's error.
float NestedWeaponsError(const Ref<NetworkMessage>& a, const Ref<NetworkMessage>& b, const WeaponsState* state) {
  // With a live state the contents of a are not read, and only its presence counts.
  // Turret::CalculateError uses this to compare its weapons without first writing them into a
  // record. Without a state the two records are compared directly.
  if (a && b) return state ? state->CalculateError(*b) : a->CalculateError(*b);
  if (!a && !b) return 0.0f;
  LogMessage("Reference only at one message");
  return 100.0f;
}

// A local turret as the machine sends it: found again by its path while its vehicle lives.
class TurretPart : public LocalNetworkPart {
public:
  // The vehicle is held by a soft link and the turret only by its path, so the part neither keeps
  // the vehicle alive nor holds a pointer to a turret that may be gone.
  TurretPart(Transport& vehicle, std::vector<int> path) : vehicle_(&vehicle), path_(std::move(path)) {}
  // The part has an owner only while the path still leads to a turret. Once the vehicle is gone
  // the answer is null.
  Entity* Owner() const override { return Find() ? vehicle_.GetLink() : nullptr; }
  // Builds a fresh record of the wanted class and lets the turret fill it through TransferMsg. The
  // result is null when the turret is gone, when the class is neither generic nor position, or
  // when the transfer fails, so a half-filled record is not returned.
  Ref<NetworkMessage> BuildUpdate(int messageClass, bool initial) override {
    Turret* turret = Find();
    if (!turret) return Ref<NetworkMessage>();
    Ref<NetworkMessage> record;
    if (messageClass == NMCUpdateGeneric) record = new NetworkMessageUpdateTurret();
    if (messageClass == NMCUpdatePosition) record = new NetworkMessageUpdatePositionTurret();
    if (!record) return record;
    MessageTransferContext context(record.GetRef(), messageClass, true);
    // The flag must be set before the transfer, because Turret::TransferMsg hands it on to the
    // nested weapons context.
    context.SetInitialUpdate(initial);
    if (turret->TransferMsg(context) != TMOK) return Ref<NetworkMessage>();
    return record;
  }
  // A turret that no longer exists reports no error, so it gives no reason for another update.
  float UpdateError(int messageClass, const NetworkMessage& lastSent) const override {
    const Turret* turret = Find();
    return turret ? turret->CalculateError(messageClass, lastSent) : 0.0f;
  }

private:
  Turret* Find() const {
    const Transport* vehicle = vehicle_.GetLink();
    return vehicle ? vehicle->GetTurretByPath(path_.data(), static_cast<int>(path_.size())) : nullptr;
  }
  SoftLink<Transport> vehicle_;
  std::vector<int> path_;
};

// Walks the tree depth first, parents before their children. One path vector is shared by the
// whole walk: each level pushes its index and pops it again, so the first child of the second top
// turret is announced with path {1, 0}.
void AnnounceTurretTree(NetworkObjectHost& machine, Transport& vehicle, std::vector<std::unique_ptr<Turret>>& turrets,
                        std::vector<int>& path) {
  for (size_t i = 0; i < turrets.size(); i++) {
    Turret& turret = *turrets[i];
    path.push_back(static_cast<int>(i));
    // The identity must be in place before the transfer, since TransferMsg writes the turret's own
    // id into the creation record.
    turret.SetNetworkId(machine.NewNetworkId());
    turret.SetLocal(true);
    NetworkMessageCreateTurret create;
    MessageTransferContext context(&create, NMCCreate, true);
    if (turret.TransferMsg(context) == TMOK) {
      // For the creation class TransferMsg handles just the common object fields, so the vehicle
      // and the path are filled in here.
      create.vehicle = TurretRefOf(&vehicle, true);
      create.path.Resize(0);
      for (int index : path) create.path.Add(index);
      // Later updates name the turret by this identity alone, and a receiver refuses them until it
      // has taken the creation, so the creation must not be lost.
      create.guaranteed = true;
      machine.SendObjectMessage(create);
      // The part gets its own copy of the path, because the shared vector changes as the walk goes
      // on.
      machine.AddLocalPart(std::make_unique<TurretPart>(vehicle, path));
    }
    // Children are visited whether or not the parent's own transfer succeeded; their paths still
    // contain the parent's index.
    AnnounceTurretTree(machine, vehicle, turret.Turrets(), path);
    path.pop_back();
  }
}

// The machine announces the turrets of a vehicle it creates on the network.
void AnnounceVehicleTurrets(NetworkObjectHost& machine, Entity& entity) {
  auto* vehicle = DynCast<Transport>(&entity);
  if (!vehicle || machine.GetClientState() < kTurretCreateState) return;
  std::vector<int> path;
  AnnounceTurretTree(machine, *vehicle, vehicle->Turrets(), path);
}

// Makes an empty record of one type. Each instantiation is a plain function, so it can stand in
// the newRecord slot of a message kind.
template <class Record>
Ref<NetworkMessage> NewTurretRecord() {
  return Ref<NetworkMessage>(new Record());
}

// The cast is unchecked: the message must be a record derived from NetworkMessageNetworkObject.
// The creator and object number together form the identity.
NetworkId MessageId(const NetworkMessage& message) {
  const auto& object = static_cast<const NetworkMessageNetworkObject&>(message);
  return NetworkId{object.objectCreator, object.objectId};
}

}  // namespace

// The null state makes the two nested records compare with each other instead of with a turret's
// live weapons.
float NetworkMessageUpdateTurret::WeaponsError(const NetworkMessageUpdateTurret& other) const {
  return NestedWeaponsError(weapons, other.weapons, nullptr);
}

// The type is tested before the cast, and a record of another type gives 0. Another gunner
// together with another lock gives 10000 + 100 = 10100 when the hatch and weapons agree. The hatch
// adds a flat 10 however far the two values lie apart.
float NetworkMessageUpdateTurret::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdateTurret) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdateTurret&>(other);
  float error = gunner == o.gunner ? 0.0f : 10000.0f;
  if (locked != o.locked) error += 100.0f;
  if (crewHiddenWanted != o.crewHiddenWanted) error += 10.0f;
  return error + WeaponsError(o);
}

// The angle shares grow with the difference, unlike the flat share of the stabilisation. With
// another stabilisation, yRotWanted off by 0.5 and xRotWanted off by 0.2 the error is 100 + 5 + 2
// = 107.
float NetworkMessageUpdatePositionTurret::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdatePositionTurret) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdatePositionTurret&>(other);
  float error = gunStabilized != o.gunStabilized ? 100.0f : 0.0f;
  error += 10.0f * std::fabs(yRotWanted - o.yRotWanted);
  return error + 10.0f * std::fabs(xRotWanted - o.xRotWanted);
}

// The result is -1 for a message class that has no turret record.
int Turret::GetNetworkMessageType(int messageClass) const {
  switch (messageClass) {
    case NMCCreate:
      return NMTCreateTurret;
    case NMCUpdateGeneric:
      return NMTUpdateTurret;
    case NMCUpdatePosition:
      return NMTUpdatePositionTurret;
    default:
      return -1;
  }
}

// The base declares its common fields first. The names given here must match those that the three
// format functions bind to record members, and the last number of each error-bearing item repeats
// the weight used in the CalculateError methods, such as 10000 for the gunner.
void Turret::DeclareFormat(int messageClass, NetworkMessageFormatBase& format) {
  NetworkObject::DeclareFormat(messageClass, format);
  switch (messageClass) {
    case NMCCreate:
      format.Add("vehicle", NDTNetworkId, NCTNone, "", 0, 0.0f);
      format.Add("path", NDTIntArray, NCTSmallUnsigned, "", 0, 0.0f);
      break;
    case NMCUpdateGeneric:
      format.Add("gunner", NDTNetworkId, NCTNone, "", 1, 10000.0f);
      format.AddBool("locked", NDTBool, NCTNone, false, "", 1, 100.0f);
      format.AddFloat("crewHiddenWanted", NDTFloat, NCTFloat0To1, 0.0f, "", 1, 10.0f);
      // The nested record type is fixed here, and it is the type that TransferMsg and
      // CalculateError create for the weapons.
      format.AddRef("weapons", NDTMessage, NMTUpdateEntityAIWeapons, "", 2, 1.0f);
      break;
    case NMCUpdatePosition:
      format.AddBool("gunStabilized", NDTBool, NCTNone, true, "", 1, 100.0f);
      format.AddFloat("yRotWanted", NDTFloat, NCTFloatMostlyAngle, 0.0f, "", 2, 10.0f);
      format.AddFloat("xRotWanted", NDTFloat, NCTFloatMostlyAngle, 0.0f, "", 2, 10.0f);
      break;
    default:
      break;
  }
}

// One routine serves both directions: the context decides whether fields go from the turret into
// the record or back. Any change to the order or set of fields therefore affects sender and
// receiver alike.
int Turret::TransferMsg(MessageTransferContext& context) {
  // The common object fields go first, and a failure there ends the transfer before any turret
  // state has been touched.
  if (const int r = NetworkObject::TransferMsg(context, networkId_.creator, networkId_.id, GetCurrentPosition());
      r != TMOK) {
    return r;
  }
  if (context.GetClass() == NMCUpdatePosition) {
    auto* update = dynamic_cast<NetworkMessageUpdatePositionTurret*>(context.GetMessage());
    // A record of another type is left alone and still counts as success.
    if (!update) return TMOK;
    context.TransferBool(update->gunStabilized, gunStabilized_);
    context.TransferFloat(update->yRotWanted, yRotWanted);
    context.TransferFloat(update->xRotWanted, xRotWanted);
    // Only received values are checked. A NaN or infinity would otherwise spread through all
    // arithmetic on the angles, including the error that CalculateError derives from them.
    if (!context.IsSending()) {
      // Angles from another machine are finite.
      if (!std::isfinite(yRotWanted)) yRotWanted = 0.0f;
      if (!std::isfinite(xRotWanted)) xRotWanted = 0.0f;
    }
    return TMOK;
  }
  // A creation ends here, with only the common fields transferred.
  if (context.GetClass() != NMCUpdateGeneric) return TMOK;
  auto* update = dynamic_cast<NetworkMessageUpdateTurret*>(context.GetMessage());
  if (!update) return TMOK;
  if (context.IsSending()) {
    update->gunner = TurretRefOf(gunner_, true);
    // The empty record gives the nested transfer below something to write into. On receipt the
    // record is whatever the message brought, possibly none.
    update->weapons = new NetworkMessageUpdateEntityAIWeapons();
  } else {
    // A vehicle on its way out takes no more crew or state.
    if (!owner_ || owner_->IsDeleted()) return TMOK;
    // A reference that leads to no Person here is treated like an empty seat, so the present
    // gunner gets out below.
    Person* gunner = TurretPersonOf(update->gunner);
    if (gunner && gunner != gunner_ && owner_->ContainsPerson(gunner)) {
      // Someone already aboard moves over as the seat action does.
      Transport::PositionChange change;
      change.to = Transport::MoveTo::kTurret;
      change.turret = this;
      // If this move already made him gunner_, the comparison that follows finds nothing left to
      // do; otherwise he is seated there.
      owner_->ChangePosition(change, gunner, true);
    }
    if (gunner != gunner_) {
      // The old gunner leaves before the new one enters, so the seat is free when GetInTurret
      // runs. Without a type an empty set of get-in points is used.
      if (gunner_) {
        const GetInPoints& points = type_ ? type_->gunnerGetInPoints : GetInPoints();
        owner_->GetOutTurret(this, owner_->FirstGetInPlacement(points), false);
      }
      if (gunner) {
        owner_->GetInTurret(this, gunner, false);
        // A gunner without a brain is seated all the same, but the assigned gunner then stays as
        // it was.
        if (AIBrain* unit = gunner->PersonBrain()) SetAssignedGunner(unit);
      }
    }
  }
  context.TransferBool(update->locked, locked);
  context.TransferFloat(update->crewHiddenWanted, crewHiddenWanted);
  if (!context.IsSending() && !std::isfinite(crewHiddenWanted)) crewHiddenWanted = 0.0f;
  // A received update without weapons changes crew, lock and hatch and leaves the turret's weapons
  // as they are.
  if (!update->weapons) return TMOK;
  // The nested transfer has its own context but takes direction and initial flag from the outer
  // one. It runs after the crew change, so the weapons see the new gunner_.
  MessageTransferContext nested(update->weapons.GetRef(), NMCUpdateGeneric, context.IsSending());
  nested.SetInitialUpdate(context.IsInitialUpdate());
  const int e = weapons_.TransferMsg(nested, owner_, gunner_);
  // TMNotFound from the weapons is taken as success and does not fail the whole update; other
  // errors are passed on.
  return e == TMNotFound ? TMOK : e;
}

// Measures how far the live turret has moved from the last record sent. The position class copies
// the current values into a temporary record and reuses that record's formula, while the generic
// class compares field by field so that the weapons can be judged from their live state.
float Turret::CalculateError(int messageClass, const NetworkMessage& lastSent) const {
  if (messageClass == NMCUpdatePosition) {
    const auto* m = dynamic_cast<const NetworkMessageUpdatePositionTurret*>(&lastSent);
    if (!m) return 0.0f;
    NetworkMessageUpdatePositionTurret now;
    now.gunStabilized = gunStabilized_;
    now.yRotWanted = yRotWanted;
    now.xRotWanted = xRotWanted;
    return now.CalculateError(*m);
  }
  if (messageClass != NMCUpdateGeneric) return 0.0f;
  const auto* m = dynamic_cast<const NetworkMessageUpdateTurret*>(&lastSent);
  if (!m) return 0.0f;
  // Compares references rather than persons, built the same way as on sending. Reporting is off
  // because this is only a comparison, so a gunner without an identity is not logged here.
  float error = TurretRefOf(gunner_, false) == m->gunner ? 0.0f : 10000.0f;
  if (locked != m->locked) error += 100.0f;
  if (crewHiddenWanted != m->crewHiddenWanted) error += 10.0f;
  // The state always has its weapons: a last message without them counts as one-sided.
  const Ref<NetworkMessage> present(new NetworkMessageUpdateEntityAIWeapons());
  // The empty record only marks the weapons as present; their actual values come from weapons_.
  return error + NestedWeaponsError(present, m->weapons, &weapons_);
}

// The initialiser of the local static runs once, on the first call, so the returned reference
// stays valid for the rest of the program. Fields are declared first and then tied by name to the
// members of the record.
const NetworkMessageFormatBase& TurretCreateFormat() {
  static const NetworkMessageFormatBase format = [] {
    using M = NetworkMessageCreateTurret;
    NetworkMessageFormatBase f;
    Turret::DeclareFormat(NMCCreate, f);
    NetworkObject::BindFormat<M>(f);
    f.BindItemOffset("vehicle", MessageFieldOffset(&M::vehicle));
    f.BindItemOffset("path", MessageFieldOffset(&M::path));
    return f;
  }();
  return format;
}

// Built like the creation format. A new field in the generic update needs a line here as well as
// in DeclareFormat, TransferMsg and both error calculations.
const NetworkMessageFormatBase& TurretUpdateFormat() {
  static const NetworkMessageFormatBase format = [] {
    using M = NetworkMessageUpdateTurret;
    NetworkMessageFormatBase f;
    Turret::DeclareFormat(NMCUpdateGeneric, f);
    NetworkObject::BindFormat<M>(f);
    f.BindItemOffset("gunner", MessageFieldOffset(&M::gunner));
    f.BindItemOffset("locked", MessageFieldOffset(&M::locked));
    f.BindItemOffset("crewHiddenWanted", MessageFieldOffset(&M::crewHiddenWanted));
    f.BindItemOffset("weapons", MessageFieldOffset(&M::weapons));
    return f;
  }();
  return format;
}

// Built in the same way for the position class, whose three items correspond to the three extra
// members of its record.
const NetworkMessageFormatBase& TurretPositionFormat() {
  static const NetworkMessageFormatBase format = [] {
    using M = NetworkMessageUpdatePositionTurret;
    NetworkMessageFormatBase f;
    Turret::DeclareFormat(NMCUpdatePosition, f);
    NetworkObject::BindFormat<M>(f);
    f.BindItemOffset("gunStabilized", MessageFieldOffset(&M::gunStabilized));
    f.BindItemOffset("yRotWanted", MessageFieldOffset(&M::yRotWanted));
    f.BindItemOffset("xRotWanted", MessageFieldOffset(&M::xRotWanted));
    return f;
  }();
  return format;
}

// The catalogue must hold a format for this message type, since the returned pointer is
// dereferenced at once.
const NetworkMessageFormatBase& WeaponsUpdateFormat() { return *CatalogueMessageFormat(NMTUpdateWeapons); }

// The newest entry is tried first. If an entry no longer leads to a matching turret, the search
// goes on to older ones, because one identity may be remembered with several vehicles.
Turret* FindNetworkTurret(const NetworkId& id, const NetworkObjectFinder& finder) {
  if (id.IsNull()) return nullptr;
  const std::vector<TurretReplica>& all = TurretReplicas();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (!(it->id == id)) continue;
    const auto* vehicle = DynCast<Transport>(finder.FindObject(it->vehicle));
    Turret* turret = vehicle ? vehicle->GetTurretByPath(it->path.data(), static_cast<int>(it->path.size())) : nullptr;
    // The path alone is not enough: the turret found may have become local or received another
    // identity since the entry was made.
    if (turret && !turret->IsLocal() && turret->GetNetworkId() == id) return turret;
  }
  return nullptr;
}

// Every check comes before the first change, so a refused creation leaves the turret and the list
// of copies untouched.
bool ReceiveTurretCreate(NetworkMessage& message, const NetworkObjectFinder& finder) {
  auto& create = static_cast<NetworkMessageCreateTurret&>(message);
  const NetworkId id = MessageId(message);
  auto* vehicle = create.vehicle == NetworkIdField() ? nullptr
                                                     : DynCast<Transport>(finder.FindObject(TurretIdOf(create.vehicle)));
  // Only the vehicle's owner announces its turrets, under ids of its own.
  if (!vehicle || vehicle->IsLocal() || id.IsNull() || id.creator != finder.SenderCreator() ||
      vehicle->GetNetworkId().creator != finder.SenderCreator()) {
    LogMessage("Creation of turret %d:%d refused", id.creator, id.id);
    return false;
  }
  Turret* turret = vehicle->GetTurretByPath(create.path.Data(), create.path.Size());
  if (!turret) {
    LogMessage("Creation of turret %d:%d: no turret at its path", id.creator, id.id);
    return false;
  }
  // Both settings are needed for later lookups, as FindNetworkTurret accepts only a turret that is
  // not local and carries exactly this identity.
  turret->SetNetworkId(id);
  turret->SetLocal(false);
  TurretReplica replica;
  replica.id = id;
  replica.vehicle = vehicle->GetNetworkId();
  // The indices are copied, so the entry does not depend on how long the message lives.
  replica.path.assign(create.path.Data(), create.path.Data() + create.path.Size());
  RememberTurretReplica(replica);
  return true;
}

// Serves both update records. FindNetworkTurret returns only turrets that are not local, so a
// turret this machine keeps itself is not overwritten by an update.
bool ReceiveTurretUpdate(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const NetworkId id = MessageId(message);
  Turret* turret = FindNetworkTurret(id, finder);
  // The creator in the identity must be the sender: an update for turret 5:12 arriving from
  // machine 7 is refused.
  if (!turret || id.creator != finder.SenderCreator()) {
    LogMessage("Update of unknown turret %d:%d", id.creator, id.id);
    return false;
  }
  // The record type decides the message class, and with it the branch that TransferMsg takes.
  const int messageClass = message.GetNetworkMessageType() == NMTUpdatePositionTurret ? NMCUpdatePosition
                                                                                       : NMCUpdateGeneric;
  MessageTransferContext context(&message, messageClass, false);
  const int err = turret->TransferMsg(context);
  return err == TMOK || err == TMNotFound;
}

bool ReceiveWeaponsUpdate(NetworkMessage& message, const NetworkObjectFinder& finder) {
  auto& update = static_cast<NetworkMessageUpdateWeapons&>(message);
  auto* entity = update.vehicle == NetworkIdField() ? nullptr
                                                    : DynCast<EntityAIFull>(finder.FindObject(TurretIdOf(update.vehicle)));
  // An update without its nested weapons record has nothing to apply and is refused like one for
  // an unknown entity.
  if (!entity || !update.weapons) {
    LogMessage("Weapons update of unknown object %d:%d", update.vehicle.creator, update.vehicle.id);
    return false;
  }
  // The machine that keeps the entity takes it; a copy only from the entity's owner.
  if (!entity->IsLocal() && entity->GetNetworkId().creator != finder.SenderCreator()) {
    LogMessage("Weapons update of %s refused: not from its owner", entity->GetDebugName().CStr());
    return false;
  }
  // The entity's own weapons are the default; a turret reference in the update replaces them
  // below.
  WeaponsState* weapons = &entity->GetWeapons();
  if (!(update.turret == NetworkIdField())) {
    const NetworkId turretId = TurretIdOf(update.turret);
    auto* vehicle = DynCast<Transport>(entity);
    // The turret is looked for by identity among the vehicle's own turrets. FindNetworkTurret
    // would not do here, because it passes over local turrets, and the machine that keeps the
    // entity has just those.
    Turret* turret =
        vehicle ? FindTurretIf(vehicle->Turrets(), [&](const Turret& t) { return t.GetNetworkId() == turretId; })
                : nullptr;
    if (!turret) {
      LogMessage("Weapons update of %s: unknown turret %d:%d", entity->GetDebugName().CStr(), turretId.creator,
                 turretId.id);
      return false;
    }
    weapons = &turret->GetWeapons();
  }
  // The gunner is only handed to the weapons' transfer. Unlike the general turret update, this
  // receipt does not change who sits where.
  const Entity* gunner = update.gunner == NetworkIdField() ? nullptr : finder.FindObject(TurretIdOf(update.gunner));
  MessageTransferContext nested(update.weapons.GetRef(), NMCUpdateGeneric, false);
  const int err = weapons->TransferMsg(nested, entity, gunner);
  return err == TMOK || err == TMNotFound;
}

Ref<NetworkMessage> BuildWeaponsUpdate(EntityAI* entity, Turret* turret, Person* gunner) {
  auto* armed = DynCast<EntityAIFull>(entity);
  // Without an identity for the entity, or for the turret when one is given, the receiver could
  // not find the weapons meant, so no record is built.
  if (!armed || armed->GetNetworkId().IsNull() || (turret && turret->GetNetworkId().IsNull())) {
    return Ref<NetworkMessage>();
  }
  Ref<NetworkMessageUpdateWeapons> update(new NetworkMessageUpdateWeapons());
  update->vehicle = TurretRefOf(armed, true);
  if (turret) update->turret = NetworkIdField{turret->GetNetworkId().creator, turret->GetNetworkId().id};
  // No gunner becomes the default reference, which ReceiveWeaponsUpdate turns back into null.
  update->gunner = TurretRefOf(gunner, true);
  update->weapons = new NetworkMessageUpdateEntityAIWeapons();
  MessageTransferContext nested(update->weapons.GetRef(), NMCUpdateGeneric, true);
  WeaponsState& weapons = turret ? turret->GetWeapons() : armed->GetWeapons();
  // A failed transfer discards the whole record. TMNotFound is tolerated here just as it is on
  // receipt.
  if (const int e = weapons.TransferMsg(nested, armed, gunner); e != TMOK && e != TMNotFound) {
    return Ref<NetworkMessage>();
  }
  return update;
}

void RegisterTurretMessages() {
  RegisterArmedMessages();
  // The same struct is filled again for each of the four kinds, so each block must set all four
  // fields or it would register a value left over from the block before.
  ObjectMessageKind kind;
  kind.format = &TurretCreateFormat();
  kind.newRecord = NewTurretRecord<NetworkMessageCreateTurret>;
  kind.messageClass = NMCCreate;
  kind.receive = ReceiveTurretCreate;
  RegisterObjectMessageKind(NMTCreateTurret, kind);
  kind.format = &TurretUpdateFormat();
  kind.newRecord = NewTurretRecord<NetworkMessageUpdateTurret>;
  kind.messageClass = NMCUpdateGeneric;
  kind.receive = ReceiveTurretUpdate;
  RegisterObjectMessageKind(NMTUpdateTurret, kind);
  kind.format = &TurretPositionFormat();
  kind.newRecord = NewTurretRecord<NetworkMessageUpdatePositionTurret>;
  kind.messageClass = NMCUpdatePosition;
  // Shares its receiver with the general update, which tells the two apart by the type of the
  // message.
  kind.receive = ReceiveTurretUpdate;
  RegisterObjectMessageKind(NMTUpdatePositionTurret, kind);
  kind.format = &WeaponsUpdateFormat();
  kind.newRecord = NewTurretRecord<NetworkMessageUpdateWeapons>;
  kind.messageClass = NMCUpdateGeneric;
  kind.receive = ReceiveWeaponsUpdate;
  RegisterObjectMessageKind(NMTUpdateWeapons, kind);
  // From here on the turrets are announced through the entity hook, and weapons updates are built
  // by the function installed below.
  AddEntityPartsAnnouncer(AnnounceVehicleTurrets);
  SetWeaponsUpdateBuilder(BuildWeaponsUpdate);
}
