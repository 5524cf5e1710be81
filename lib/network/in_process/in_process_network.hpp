#pragma once

// The in-process form of the network session: two machines of one session that live in the
// same process, each with its own world (the ReplicationServices it lists entities in), joined
// so that what one sends the other receives. It carries the entity messages: an announced
// local entity is created on the peer from its creation message, and every frame the update,
// position-update and damage-update messages of each local entity whose error estimate passed
// the session's thresholds are sent and applied to the peer's copy.
//
// Messages travel as bytes: each record is written item by item in its format's order, as
// fixed-width little-endian fields (bool 1 byte; integer, float 4; vector 12; matrix 36; string,
// float array, integer array, bool array and network id array a 16-bit count, then the bytes,
// floats, integers, bytes or ids; string array a 16-bit count, then the strings; network id 8;
// nested messages as below), after the message
// type and time (two 32-bit integers). A received message is read back through the same
// format, every count checked against kMaxMessageItems and the bytes left, so a peer's bytes
// cannot size an allocation or reach past the message.
//
// Main thread only. A machine installs its world's services, and itself as the network manager,
// only while it handles a received message, and puts the previous ones back.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "network/network_manager.hpp"

class AICenter;
class Entity;
class InProcessMachine;
class NetworkMessage;
class NetworkMessageFormatBase;
class ReplicationServices;

// Strings and float arrays longer than this are refused when read.
constexpr int kMaxMessageItems = 1024;
// Nested messages deeper than this are refused when read and not written.
constexpr int kMaxNestedDepth = 4;

// The format of an entity message type (68, 69, 70, 225), built once; null for any other.
const NetworkMessageFormatBase* EntityMessageFormat(int messageType);
// The message class of an entity message type (-1, 0, 1, 2), or -2 for another type.
int EntityMessageClass(int messageType);
// The record as bytes (see above); empty for a type without a format.
std::vector<uint8_t> EncodeEntityMessage(const NetworkMessage& message);
// The same into the caller's buffer (its bytes replaced, its room reused); false, with the
// buffer emptied, for a type without a format.
bool EncodeEntityMessage(const NetworkMessage& message, std::vector<uint8_t>& out);
// A new record from bytes, or null (reported) when they are not a whole message of an entity
// message type.
Ref<NetworkMessage> DecodeEntityMessage(const uint8_t* data, size_t size);

// The same byte form for a record of any message type with its format (the nested messages
// that other messages carry, such as a magazine): the record's items as bytes after the type and
// time; reading fills `record` and is false (reported) unless the bytes are a whole message of
// the record's type.
std::vector<uint8_t> EncodeMessage(const NetworkMessage& message, const NetworkMessageFormatBase& format);
void EncodeMessage(const NetworkMessage& message, const NetworkMessageFormatBase& format, std::vector<uint8_t>& out);
bool DecodeMessage(const uint8_t* data, size_t size, const NetworkMessageFormatBase& format, NetworkMessage& record);

// A creation message of a kind the libraries above the network define (a shot's, say): its
// format, a new empty record, and the entity it announces, made, placed and listed, or null.
// `findObject` names the objects the receiving machine knows by network id.
class NetworkObjectFinder {
public:
  virtual ~NetworkObjectFinder() = default;
  virtual Entity* FindObject(const NetworkId& id) const = 0;
  // The network id creator word of the machine that sent the message; 0 when not known.
  virtual int SenderCreator() const { return 0; }
  // Whether the machine that sent the message is the session's server; false when not known.
  virtual bool SenderIsServer() const { return false; }
  // Appends the copies of the objects the sending machine announced (it owns them); none when
  // not known.
  virtual void SenderObjects(std::vector<Entity*>& out) const {}
  // Whether the machine that received the message is the session's server.
  virtual bool ReceiverIsServer() const { return false; }
  // Whether a notice that the server hands on may be taken from the sender: the server takes it
  // from a machine of the session, a client from the server alone.
  bool SenderMayNotify() const { return ReceiverIsServer() ? SenderCreator() != 0 : SenderIsServer(); }
};
struct CreateMessageKind {
  const NetworkMessageFormatBase* format = nullptr;
  Ref<NetworkMessage> (*newRecord)() = nullptr;
  Ref<Entity> (*create)(NetworkMessage& message, const NetworkObjectFinder& findObject) = nullptr;
  // Applied only when the sending machine is the session's server.
  bool fromServerOnly = false;
};
// Registers the kind of a message type (a second registration replaces the first); the byte
// form, the class query and the machines' receipt then know it.
void RegisterCreateMessageKind(int messageType, const CreateMessageKind& kind);
// An update message of a kind the libraries above the network define (a car's, say): its
// format, a new empty record and the class it updates (0 general, 1 position, 2 damage). The
// receipt applies it, like the entity's own updates, only to a copy that the sending machine
// announced (its owner).
struct UpdateMessageKind {
  const NetworkMessageFormatBase* format = nullptr;
  Ref<NetworkMessage> (*newRecord)() = nullptr;
  int messageClass = 0;
};
void RegisterUpdateMessageKind(int messageType, const UpdateMessageKind& kind);
// A message about a network object that is no entity (an AI centre, a subgroup's command): its
// format, a new empty record, its class and its receipt, which the library that defines it
// applies itself, creation and update alike, with the objects and the sending machine the
// finder names (owner checks are the receipt's). The receipt answers false when it refuses.
struct ObjectMessageKind {
  const NetworkMessageFormatBase* format = nullptr;
  Ref<NetworkMessage> (*newRecord)() = nullptr;
  int messageClass = 0;
  bool (*receive)(NetworkMessage& message, const NetworkObjectFinder& finder) = nullptr;
};
void RegisterObjectMessageKind(int messageType, const ObjectMessageKind& kind);
// A message that travels only inside another (a magazine inside the weapons update): its format
// and a new empty record. Nested items (data types 14, 15, 16) travel as the nested record's
// items, each entry of an array or an optional one after a presence byte (0 or 1), an array
// after its 16-bit count; a nested type that is not registered reads as a bad message.
struct NestedMessageKind {
  const NetworkMessageFormatBase* format = nullptr;
  Ref<NetworkMessage> (*newRecord)() = nullptr;
};
void RegisterNestedMessageKind(int messageType, const NestedMessageKind& kind);
// The format of a registered nested type, or null.
const NetworkMessageFormatBase* NestedMessageFormat(int messageType);
// How a machine announces a side centre of its own (the AI library installs it): the centre
// takes the id the machine gives and its creation and update messages go out. Null: centres
// are not announced.
using CenterAnnouncer = void (*)(InProcessMachine& machine, AICenter& center);
void SetCenterAnnouncer(CenterAnnouncer announcer);

// A network object of a machine that is no entity but a part of one (a vehicle's turret): it
// lives while its entity does and sends its own general (0) and position (1) updates.
class LocalNetworkPart {
public:
  virtual ~LocalNetworkPart() = default;
  // The entity the part belongs to; null once the part or the entity is gone (its updates stop).
  virtual Entity* Owner() const = 0;
  // A filled update record of the class, or null when the part has none of that class.
  virtual Ref<NetworkMessage> BuildUpdate(int messageClass, bool initial) = 0;
  // The error of the part's state against the last record of the class sent.
  virtual float UpdateError(int messageClass, const NetworkMessage& lastSent) const = 0;
};
// A network object of a machine that is neither an entity nor a part of one (an AI group): it
// sends its general (0) updates, by the far threshold, while it lives.
class LocalNetworkObject {
public:
  virtual ~LocalNetworkObject() = default;
  // Whether the object still exists here (its updates stop for good once it does not).
  virtual bool Alive() const = 0;
  // A filled general update record, or null when none can be sent now.
  virtual Ref<NetworkMessage> BuildUpdate(bool initial) = 0;
  // The error of the object's state against the last record sent.
  virtual float UpdateError(const NetworkMessage& lastSent) const = 0;
};

// Run for every entity a machine announces, after the entity's own messages (a vehicle announces
// its turrets); a second registration of the same function changes nothing.
using EntityPartsAnnouncer = void (*)(InProcessMachine& machine, Entity& entity);
void AddEntityPartsAnnouncer(EntityPartsAnnouncer announcer);
// Builds the weapons update (39) of a weapon position; null when it cannot be sent. Null (the
// default): no weapons update goes out.
using WeaponsUpdateBuilder = Ref<NetworkMessage> (*)(EntityAI* entity, Turret* turret, Person* gunner);
void SetWeaponsUpdateBuilder(WeaponsUpdateBuilder builder);
// The person a weapon-lock message (145) names, as the entity he is (the soldier's library knows
// the class). Null (the default): no weapon-lock message goes out.
using PersonEntityOf = Entity* (*)(Person* person);
void SetPersonEntityOf(PersonEntityOf of);

class InProcessMachine : public INetworkManager {
public:
  // `creator` is the machine's network id creator word; `world` lists the entities its peer
  // announces (not owned; must outlive the machine).
  InProcessMachine(int creator, ReplicationServices* world);
  ~InProcessMachine() override;

  // Joins two machines: each sends to the other.
  static void Connect(InProcessMachine& a, InProcessMachine& b);

  int GetClientState() const override { return clientState_; }
  int GetCreatorId() const override { return creator_; }
  void SetClientState(int state) { clientState_ = state; }
  bool IsServer() const override { return server_; }
  void SetServer(bool server) { server_ = server; }
  // The thresholds an error must pass: near for entities at importance 0, else the other.
  void SetThresholds(float minErrorToSend, float minErrorToSendNear) {
    minErrorToSend_ = minErrorToSend;
    minErrorToSendNear_ = minErrorToSendNear;
  }

  // Announces a local entity: gives it the next network id of this machine and sends its
  // creation message and one message of each update class (the last sent from now on).
  void CreateVehicle(Entity* entity, int listKind, const RStringCT& name, int id) override;
  // Takes a part of an announced local entity and sends one update of each of its classes (the
  // last sent from now on).
  void AddLocalPart(std::unique_ptr<LocalNetworkPart> part);
  // Takes a living object that has announced itself and sends its first general update (the
  // last sent from now on).
  void AddLocalObject(std::unique_ptr<LocalNetworkObject> object);
  // Sends the weapons update of the position built by the installed builder.
  void UpdateWeapons(EntityAI* entity, Turret* turret, Person* gunner) override;
  // Sends, for every announced entity, part and object still alive, each update whose error
  // passed the threshold at the time (ms).
  void SendUpdates(int64_t nowMs);
  // Handles every message received so far, in order, with this machine's world installed.
  void ProcessIncoming() override;
  // Handles one received message given as bytes; false (reported) when it is refused.
  bool ReceiveBytes(const uint8_t* data, size_t size);

  // The copy of a remote entity, or an announced local one, by its network id; null if none.
  Entity* FindObject(const NetworkId& id) const;
  Entity* FindNetworkObject(const NetworkId& id) const override { return FindObject(id); }
  // Appends the copies of the objects the machine with the creator word announced.
  void RemoteObjectsOf(int creator, std::vector<Entity*>& out) const;
  // How many messages of the type this machine has sent.
  int SentCount(int messageType) const;
  // Sends a message of a registered object kind (an AI centre's, a command's) as it stands.
  void SendObjectMessage(const NetworkMessage& message) { Send(message); }
  void SendObjectRequest(const NetworkMessage& message) override { Send(message); }
  void SendMsg(const NetworkMessage& message) override { Send(message); }
  // The next network id of this machine's own objects.
  NetworkId NewNetworkId() { return NetworkId{creator_, nextId_++}; }
  // Announces a side centre through the installed announcer.
  void AddCenter(AICenter* center) override;
  // Tells the peer of a trigger's radio activation (message 130, once its kind is registered).
  void DetectorActivation(Entity* trigger) override;
  // Asks the peer, the fireplace's owner, to light it or put it out (message 141, once its kind
  // is registered).
  void AskForInflameFire(Entity* fireplace, bool burning) override;
  // Tells the peer, the owner of `target` (a missile, or an entity locking the launcher), of a
  // countermeasure launched against it (message 144, once its kind is registered).
  void LaunchedCounterMeasures(Entity* countermeasure, Entity* target, int count) override;
  // Tells the peer of a missile launched at `target` (message 143) and of a weapon lock gained
  // or lost on it by `gunner` (message 145), each once its kind is registered and only in the
  // game.
  void IncomingMissile(Entity* target, Entity* shot, Entity* shooter) override;
  void WeaponLocked(Entity* target, Entity* shooter, Person* gunner, bool locked) override;
  // Asks the peer, the entity's owner, to remove it (message 132, once its kind is registered).
  void AskForDeleteVehicle(Entity* entity) override;
  // Tells the peer that a static object of the landscape was destroyed (message 204, once its kind
  // is registered); nothing for another object.
  void StaticObjectDestructed(Object* object, bool now, bool immediate) override;

private:
  struct LocalObject {
    SoftLink<Entity> entity;
    Ref<NetworkMessage> last[3];  // the last sent of update, position update, damage update
  };

  void Send(const NetworkMessage& message);
  // Builds and sends the message of the class for the entity (`initial`: its first to the
  // peer); the record sent.
  Ref<NetworkMessage> SendClass(Entity& entity, int messageClass, int64_t nowMs, bool initial);
  bool Apply(NetworkMessage& message);

  int creator_;
  bool server_ = false;
  ReplicationServices* world_;
  InProcessMachine* peer_ = nullptr;
  int clientState_ = 10;
  float minErrorToSend_ = 0.001f;
  float minErrorToSendNear_ = 0.01f;
  int nextId_ = 1;
  std::vector<LocalObject> local_;
  struct LocalPart {
    std::unique_ptr<LocalNetworkPart> part;
    Ref<NetworkMessage> last[2];  // the last sent of update and position update
  };
  std::vector<LocalPart> parts_;
  struct LocalObjectEntry {
    std::unique_ptr<LocalNetworkObject> object;
    Ref<NetworkMessage> last;
  };
  std::vector<LocalObjectEntry> objects_;
  std::map<std::pair<int32_t, int32_t>, Ref<Entity>> remote_;
  std::vector<std::vector<uint8_t>> inbox_;
  std::map<int, int> sent_;
};
