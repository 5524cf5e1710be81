/*
 * Links two game machines in one process: each encodes its messages to bytes and puts them in the
 * other's inbox, and ProcessIncoming decodes and applies them there. Objects, parts and entities
 * of this machine are announced once when added; SendUpdates then sends a new state only when it
 * differs enough from the last one sent. Entities created from the peer's messages are held in
 * remote_ by network id, while this machine's own are only linked from local_. Connect has to come
 * before anything is announced: without a peer a message is counted and dropped, and later updates
 * of its object would be refused as unknown.
 */
#include "session/in_process/in_process_network.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "entity/network/replication_services.hpp"
#include "net/messages/entity_message_records.hpp"

namespace {

// Installs a world's services for the scope.
class WorldScope {
public:
  // The setter returns the services it replaces, and the destructor puts them back, so scopes can
  // nest.
  explicit WorldScope(ReplicationServices* world) : previous_(SetReplicationServices(world)) {}
  ~WorldScope() { SetReplicationServices(previous_); }

private:
  ReplicationServices* previous_;
};

}  // namespace

// Sends the part's two update classes at once and keeps them as the base for later comparisons. A
// class that builds no message here is never updated later. A part without an owner is destroyed
// on return.
void InProcessMachine::AddLocalPart(std::unique_ptr<LocalNetworkPart> part) {
  if (!part || !part->Owner()) return;
  LocalPart local;
  for (int c = 0; c < 2; c++) {
    local.last[c] = part->BuildUpdate(c, true);
    if (local.last[c]) Send(*local.last[c]);
  }
  local.part = std::move(part);
  parts_.push_back(std::move(local));
}

// Unlike a part, an object whose first update could not be built stays a candidate: SendUpdates
// tries to build it again on each pass.
void InProcessMachine::AddLocalObject(std::unique_ptr<LocalNetworkObject> object) {
  if (!object || !object->Alive()) return;
  LocalObjectEntry entry;
  entry.last = object->BuildUpdate(true);
  if (entry.last) Send(*entry.last);
  entry.object = std::move(object);
  objects_.push_back(std::move(entry));
}

// Sent on each call, with no comparison to an earlier state; the message is not kept.
void InProcessMachine::UpdateWeapons(EntityAI* entity, Turret* turret, Person* gunner) {
  if (!entity || !InstalledWeaponsUpdateBuilder()) return;
  if (Ref<NetworkMessage> message = InstalledWeaponsUpdateBuilder()(entity, turret, gunner)) Send(*message);
}

void InProcessMachine::AddCenter(AICenter* center) {
  if (center && InstalledCenterAnnouncer()) InstalledCenterAnnouncer()(*this, *center);
}

InProcessMachine::InProcessMachine(int creator, ReplicationServices* world)
    : creator_(creator), world_(world), remote_(0, 0.5f, false) {}

// The peer's link is cleared only if it still points here, as the peer may have been connected to
// another machine since.
InProcessMachine::~InProcessMachine() {
  if (peer_ && peer_->peer_ == this) peer_->peer_ = nullptr;
}

void InProcessMachine::Connect(InProcessMachine& a, InProcessMachine& b) {
  a.peer_ = &b;
  b.peer_ = &a;
}

// Nothing is sent for a type without a registered kind. Apply would take such a message for one
// about a network object and cast it to a record it is not.
void InProcessMachine::DetectorActivation(Entity* trigger) {
  if (trigger == nullptr || FindObjectMessageKind(NMTDetectorActivation) == nullptr) return;
  NetworkMessageDetectorActivation message;
  message.detector.creator = trigger->GetNetworkId().creator;
  message.detector.id = trigger->GetNetworkId().id;
  Send(message);
}

void InProcessMachine::AskForInflameFire(Entity* fireplace, bool burning) {
  if (fireplace == nullptr || FindObjectMessageKind(NMTAskForInflameFire) == nullptr) return;
  NetworkMessageAskForInflameFire message;
  message.fireplace.creator = fireplace->GetNetworkId().creator;
  message.fireplace.id = fireplace->GetNetworkId().id;
  message.fire = burning;
  Send(message);
}

void InProcessMachine::LaunchedCounterMeasures(Entity* countermeasure, Entity* target, int count) {
  // Only a machine in the game tells of launches.
  if (target == nullptr || clientState_ != 10 || FindObjectMessageKind(NMTLaunchedCounterMeasures) == nullptr) return;
  NetworkMessageLaunchedCounterMeasures message;
  // The countermeasure may be missing, and its id then keeps the record's default; the target is
  // required.
  if (countermeasure) {
    message.cm.creator = countermeasure->GetNetworkId().creator;
    message.cm.id = countermeasure->GetNetworkId().id;
  }
  message.testedSystem.creator = target->GetNetworkId().creator;
  message.testedSystem.id = target->GetNetworkId().id;
  message.count = count;
  Send(message);
}

namespace {
// A null entity leaves the field at its default, which lets callers pass optional objects.
void SetIdField(NetworkIdField& field, const Entity* entity) {
  if (!entity) return;
  field.creator = entity->GetNetworkId().creator;
  field.id = entity->GetNetworkId().id;
}
}  // namespace

// The target and the shot are required, the shooter is optional. Like the other combat notices it
// goes out only in client state 10.
void InProcessMachine::IncomingMissile(Entity* target, Entity* shot, Entity* shooter) {
  if (target == nullptr || shot == nullptr || clientState_ != 10 || FindObjectMessageKind(NMTIncomingMissile) == nullptr) return;
  NetworkMessageIncomingMissile message;
  SetIdField(message.target, target);
  SetIdField(message.shot, shot);
  SetIdField(message.owner, shooter);
  Send(message);
}

void InProcessMachine::WeaponLocked(Entity* target, Entity* shooter, Person* gunner, bool locked) {
  // A person is turned into its entity by an installed function; without that function or a gunner
  // there is no one to name, and nothing is sent.
  Entity* person = gunner && InstalledPersonEntityOf() ? InstalledPersonEntityOf()(gunner) : nullptr;
  if (target == nullptr || person == nullptr || clientState_ != 10 || FindObjectMessageKind(NMTWeaponLocked) == nullptr) return;
  NetworkMessageWeaponLocked message;
  SetIdField(message.target, target);
  SetIdField(message.gunner, person);
  message.locked = locked;
  Send(message);
}

void InProcessMachine::AskForDeleteVehicle(Entity* entity) {
  if (entity == nullptr || FindObjectMessageKind(NMTAskForDeleteVehicle) == nullptr) return;
  NetworkMessageAskForDeleteVehicle message;
  message.vehicle.creator = entity->GetNetworkId().creator;
  message.vehicle.id = entity->GetNetworkId().id;
  Send(message);
}

void InProcessMachine::StaticObjectDestructed(Object* object, bool now, bool immediate) {
  if (object == nullptr || !object->GetObjectId().IsStatic() || FindObjectMessageKind(NMTStaticObjectDestructed) == nullptr) {
    return;
  }
  NetworkMessageStaticObjectDestructed message;
  // A static object is named by creator 1 and its object id, not by a network id of its own:
  // object id 4711 goes as 1:4711. Objects that are not static are turned away above.
  message.object = NetworkIdField{1, object->GetObjectId().Value()};
  message.now = now;
  message.immediate = immediate;
  Send(message);
}

// Encodes the message at once, so the peer receives bytes and later changes to the record do not
// reach it. The count rises even without a peer.
void InProcessMachine::Send(const NetworkMessage& message) {
  sent_[message.GetNetworkMessageType()]++;
  if (peer_) peer_->inbox_.push_back(EncodeEntityMessage(message));
}

// Fills and sends one update class of an entity. The returned message is what the peer now knows
// and serves as the base for the next comparison; null means that nothing was sent. TMNotFound is
// tolerated, other errors stop the message.
Ref<NetworkMessage> InProcessMachine::SendClass(Entity& entity, int messageClass, int64_t nowMs, bool initial) {
  Ref<NetworkMessage> message = NewMessageRecord(entity.GetNetworkMessageType(messageClass));
  if (!message) return message;
  message->time = static_cast<int32_t>(nowMs);
  MessageTransferContext context(message, messageClass, true);
  context.SetInitialUpdate(initial);
  if (const int err = entity.TransferMsg(context); err != TMOK && err != TMNotFound) {
    LogMessage("Message %d of %s not sent (error %d)", message->GetNetworkMessageType(),
               entity.GetDebugName().CStr(), err);
    return Ref<NetworkMessage>();
  }
  Send(*message);
  return message;
}

// Gives the entity its id, sends its creation record, then its three update classes, and last lets
// the announcers send its parts. The order matters: the peer refuses updates of an object it has
// not created yet.
void InProcessMachine::CreateVehicle(Entity* entity, int listKind, const RStringCT& name, int id) {
  if (!entity) return;
  // Ids are numbered per machine: creator 2 with the next id 5 gives 2:5, then 2:6. The peer
  // accepts creations only under this machine's creator number.
  entity->SetNetworkId(NetworkId{creator_, nextId_++});
  const int64_t now = GEntityServices().SimulationTimeMs();
  // The entity's own creation record (an entity record or one derived from it).
  Ref<NetworkMessage> record = NewMessageRecord(entity->GetNetworkMessageType(NMCCreate));
  // Null for a missing record as well as for one not derived from the vehicle record; the two
  // branches below tell these apart. A derived record takes the common path even if its kind is
  // registered, so it also gets the list, name and id.
  auto* create = dynamic_cast<NetworkMessageCreateVehicle*>(record.GetRef());
  if (!create && record && FindCreateMessageKind(record->GetNetworkMessageType())) {
    // A registered kind fills its own record.
    record->time = static_cast<int32_t>(now);
    MessageTransferContext context(record, NMCCreate, true);
    // On failure the entity is neither announced nor followed by SendUpdates, though it keeps the
    // id it was given.
    if (entity->TransferMsg(context) != TMOK) return;
    Send(*record);
    LocalObject local;
    local.entity = entity;
    // A class that could not be sent stays null here, and SendUpdates skips it from then on.
    for (int c = 0; c < 3; c++) local.last[c] = SendClass(*entity, c, now, true);
    local_.push_back(local);
    for (EntityPartsAnnouncer announce : EntityPartsAnnouncers()) announce(*this, *entity);
    return;
  }
  if (!create) {
    LogMessage("%s has no creation message", entity->GetDebugName().CStr());
    return;
  }
  create->time = static_cast<int32_t>(now);
  create->list = listKind;
  create->name = name;
  create->idVehicle = id;
  MessageTransferContext context(create, NMCCreate, true);
  if (entity->TransferMsg(context) != TMOK) return;
  Send(*create);
  LocalObject local;
  local.entity = entity;
  for (int c = 0; c < 3; c++) local.last[c] = SendClass(*entity, c, now, true);
  local_.push_back(local);
  for (EntityPartsAnnouncer announce : EntityPartsAnnouncers()) announce(*this, *entity);
}

// The error is measured against the last message sent, not the previous pass, so slow drift adds
// up until it is sent. With a limit of 1 and a drift of 0.4 per pass, the third pass sends (1.2);
// an error equal to the limit does not.
void InProcessMachine::SendUpdates(int64_t nowMs) {
  for (LocalObject& local : local_) {
    Entity* entity = local.entity.GetLink();
    if (!entity) continue;
    // Entities of near importance have a limit of their own, and parts take the limit of their
    // owner.
    const float threshold = entity->GetPrecisionLevel() == SimImportanceNear ? minErrorToSendNear_ : minErrorToSend_;
    for (int c = 0; c < 3; c++) {
      if (!local.last[c]) continue;
      if (entity->CalculateError(c, *local.last[c], nowMs) <= threshold) continue;
      // The base is replaced only after a successful send; otherwise the old one stays and the
      // change is tried again on the next pass.
      if (Ref<NetworkMessage> sent = SendClass(*entity, c, nowMs, false)) local.last[c] = sent;
    }
  }
  for (LocalPart& local : parts_) {
    const Entity* owner = local.part->Owner();
    // A part whose owner is gone is passed over but stays in the list.
    if (!owner) continue;
    const float threshold = owner->GetPrecisionLevel() == SimImportanceNear ? minErrorToSendNear_ : minErrorToSend_;
    for (int c = 0; c < 2; c++) {
      if (!local.last[c] || local.part->UpdateError(c, *local.last[c]) <= threshold) continue;
      Ref<NetworkMessage> sent = local.part->BuildUpdate(c, false);
      if (!sent) continue;
      sent->time = static_cast<int32_t>(nowMs);
      Send(*sent);
      local.last[c] = sent;
    }
  }
  for (size_t i = 0; i < objects_.size();) {
    LocalObjectEntry& entry = objects_[i];
    if (!entry.object->Alive()) {
      // After erasing, the index stays, since the next entry has moved into this place; advancing
      // as well would skip it.
      objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Advanced before the checks below, because their continue statements would otherwise visit
    // the same entry forever.
    i++;
    if (entry.last && entry.object->UpdateError(*entry.last) <= minErrorToSend_) continue;
    Ref<NetworkMessage> sent = entry.object->BuildUpdate(false);
    if (!sent) continue;
    sent->time = static_cast<int32_t>(nowMs);
    Send(*sent);
    entry.last = sent;
  }
}

void InProcessMachine::ProcessIncoming() {
  std::vector<std::vector<uint8_t>> inbox;
  // The inbox is emptied before any message is handled, so one that arrives meanwhile waits for
  // the next call and cannot disturb this loop.
  inbox.swap(inbox_);
  for (const std::vector<uint8_t>& bytes : inbox) ReceiveBytes(bytes.data(), bytes.size());
}

// Decodes and applies one message with this machine's world and network manager installed, as both
// are global and shared with the other machine. The previous ones are restored afterwards. False
// for bytes that do not decode or a message that is refused.
bool InProcessMachine::ReceiveBytes(const uint8_t* data, size_t size) {
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message) return false;
  WorldScope scope(world_);
  // The receipt asks the receiving machine (its client state, its requests to owners).
  INetworkManager* previous = SetNetworkManager(this);
  const bool applied = Apply(*message);
  SetNetworkManager(previous);
  return applied;
}

// Adds to the list without clearing it. The pointers are borrowed: remote_ keeps the entities
// alive.
void InProcessMachine::RemoteObjectsOf(int creator, std::vector<Entity*>& out) const {
  uint32_t cursor = 0;
  Ref<Entity> entity;
  NetworkId key;
  while (remote_.getNext(cursor, entity, &key)) {
    if (key.creator == creator && entity) out.push_back(entity.GetRef());
  }
}

namespace {

// The objects a machine knows by network id and the machine that sent the message handled.
class MachineFinder : public NetworkObjectFinder {
public:
  MachineFinder(const InProcessMachine& machine, int sender, bool senderIsServer)
      : machine_(machine), sender_(sender), senderIsServer_(senderIsServer) {}
  Entity* FindObject(const NetworkId& id) const override { return machine_.FindObject(id); }
  int SenderCreator() const override { return sender_; }
  bool SenderIsServer() const override { return senderIsServer_; }
  bool ReceiverIsServer() const override { return machine_.IsServer(); }
  void SenderObjects(std::vector<Entity*>& out) const override { machine_.RemoteObjectsOf(sender_, out); }

private:
  const InProcessMachine& machine_;
  int sender_;
  bool senderIsServer_;
};

}  // namespace

// A message takes one of three ways: a registered object kind handles it itself, a creation adds
// an entity to remote_, and anything else updates an entity already there. False means refused or
// not applied. Without a peer the sender counts as creator 0 and not as the server.
bool InProcessMachine::Apply(NetworkMessage& message) {
  const int senderCreator = peer_ ? peer_->creator_ : 0;
  const bool senderIsServer = peer_ && peer_->IsServer();
  if (const ObjectMessageKind* kind = FindObjectMessageKind(message.GetNetworkMessageType())) {
    return kind->receive && kind->receive(message, MachineFinder(*this, senderCreator, senderIsServer));
  }
  const int messageClass = EntityMessageClass(message.GetNetworkMessageType());
  // The cast is unchecked: it relies on each type without an object kind having a record derived
  // from the network object's.
  auto& object = static_cast<NetworkMessageNetworkObject&>(message);
  const NetworkId key{object.objectCreator, object.objectId};
  if (messageClass == NMCCreate) {
    if (NetworkIdKey::IsReserved(key)) {
      LogMessage("Object %d:%d refused: not a network id", object.objectCreator, object.objectId);
      return false;
    }
    // Refuses a repeated creation, which would replace a living entity, and one under this
    // machine's own number: machine 3 does not accept 3:7 from outside.
    if (remote_.contains(key) || object.objectCreator == creator_) {
      LogMessage("Object %d:%d already exists", object.objectCreator, object.objectId);
      return false;
    }
    // A machine announces only objects of its own ids.
    if (peer_ && object.objectCreator != peer_->creator_) {
      LogMessage("Object %d:%d announced by machine %d refused", object.objectCreator, object.objectId, peer_->creator_);
      return false;
    }
    if (const CreateMessageKind* kind = FindCreateMessageKind(message.GetNetworkMessageType())) {
      if (kind->fromServerOnly && !senderIsServer) {
        LogMessage("Message %d of %d:%d refused: not from the server", message.GetNetworkMessageType(),
                   object.objectCreator, object.objectId);
        return false;
      }
      // The kind reads its own items.
      const MachineFinder finder(*this, senderCreator, senderIsServer);
      Ref<Entity> entity = kind->create ? kind->create(message, finder) : Ref<Entity>();
      // A kind without a create function, or one that declines, leaves no entry, so later updates
      // of that id are refused too.
      if (!entity) return false;
      remote_.put(key, entity);
      return true;
    }
    MessageTransferContext context(&message, NMCCreate, false);
    Ref<Entity> entity = Entity::CreateFromMessage(context);
    if (!entity) return false;
    // A kind with its own creation record reads its items from it (the entity's own are read
    // by the creation).
    if (message.GetNetworkMessageType() != NMTCreateVehicle) {
      // An error here is only logged: the entity already exists and is kept with what it could
      // read.
      if (const int err = entity->TransferMsg(context); err != TMOK && err != TMNotFound) {
        LogMessage("Creation of %d:%d not applied (error %d)", object.objectCreator, object.objectId, err);
      }
    }
    remote_.put(key, entity);
    return true;
  }
  Ref<Entity>* found = remote_.find(key);
  if (!found || !*found) {
    LogMessage("Update of unknown object %d:%d", object.objectCreator, object.objectId);
    return false;
  }
  Entity& entity = **found;
  MessageTransferContext context(&message, messageClass, false);
  const int err = entity.TransferMsg(context);
  // The stamp lies one update interval ahead of the simulation time: at 5000 ms with an interval
  // of 0.5 s it is 5500. It is set even when the transfer reports an error.
  entity.SetNetworkTimeStamp(GEntityServices().SimulationTimeMs() +
                             static_cast<int64_t>(entity.GetUpdateInterval() * 1000.0f));
  return err == TMOK || err == TMNotFound;
}

// Looks among the peer's entities by key first, then through this machine's own one by one,
// passing over those whose link is gone. The pointer is borrowed.
Entity* InProcessMachine::FindObject(const NetworkId& id) const {
  Ref<Entity> remote;
  if (remote_.get(id, remote)) return remote.GetRef();
  for (const LocalObject& local : local_) {
    Entity* e = local.entity.GetLink();
    if (e && e->GetNetworkId() == id) return e;
  }
  return nullptr;
}

// Counts the messages given to Send, whether or not a peer was there to receive them; 0 for a type
// not sent so far.
int InProcessMachine::SentCount(int messageType) const {
  auto it = sent_.find(messageType);
  return it == sent_.end() ? 0 : it->second;
}
