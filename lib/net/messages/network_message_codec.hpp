#pragma once

// The byte form of the network messages and the registry of message kinds. Each record is
// written item by item in its format's order, as fixed-width little-endian fields (bool 1 byte;
// integer, float 4; vector 12; matrix 36; string, float array, integer array, bool array and
// network id array a 16-bit count, then the bytes, floats, integers, bytes or ids; string array a
// 16-bit count, then the strings; network id 8; nested messages as below), after the message
// type and time (two 32-bit integers). A received message is read back through the same format,
// every count checked against kMaxMessageItems and the bytes left, so a peer's bytes cannot size
// an allocation or reach past the message.
//
// The libraries above register the kinds of their messages (creation, update, object and nested
// kinds) and the hooks by which the session's machines announce their objects.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "net/messages/network_message_format.hpp"
#include "net/network_manager.hpp"

class AICenter;
class Entity;
class EntityAI;
class NetworkObjectHost;
class Person;
class Turret;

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
// The format of a registered nested type, or null; a new empty record of it, or null.
const NetworkMessageFormatBase* NestedMessageFormat(int messageType);
Ref<NetworkMessage> NewNestedMessageRecord(int messageType);
// How a machine announces a side centre of its own (the AI library installs it): the centre
// takes the id the machine gives and its creation and update messages go out. Null: centres
// are not announced.
using CenterAnnouncer = void (*)(NetworkObjectHost& machine, AICenter& center);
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
using EntityPartsAnnouncer = void (*)(NetworkObjectHost& machine, Entity& entity);
void AddEntityPartsAnnouncer(EntityPartsAnnouncer announcer);
// Builds the weapons update (39) of a weapon position; null when it cannot be sent. Null (the
// default): no weapons update goes out.
using WeaponsUpdateBuilder = Ref<NetworkMessage> (*)(EntityAI* entity, Turret* turret, Person* gunner);
void SetWeaponsUpdateBuilder(WeaponsUpdateBuilder builder);
// The person a weapon-lock message (145) names, as the entity he is (the soldier's library knows
// the class). Null (the default): no weapon-lock message goes out.
using PersonEntityOf = Entity* (*)(Person* person);
void SetPersonEntityOf(PersonEntityOf of);

// What a machine of the session offers the libraries that announce network objects of their own
// (a group, a side centre, a vehicle's turrets): the client state, new network ids, sending a
// message of a registered object kind, and taking the object or part whose updates it then sends.
class NetworkObjectHost {
public:
  virtual ~NetworkObjectHost() = default;
  virtual int GetClientState() const = 0;
  // The next network id of this machine's own objects.
  virtual NetworkId NewNetworkId() = 0;
  // Sends a message of a registered object kind (an AI centre's, a command's) as it stands.
  virtual void SendObjectMessage(const NetworkMessage& message) = 0;
  // Takes a part of an announced local entity and sends one update of each of its classes (the
  // last sent from now on).
  virtual void AddLocalPart(std::unique_ptr<LocalNetworkPart> part) = 0;
  // Takes a living object that has announced itself and sends its first general update (the
  // last sent from now on).
  virtual void AddLocalObject(std::unique_ptr<LocalNetworkObject> object) = 0;
};

// What the session's machines look up in the registry: the kinds registered for a message type
// (null when none), a new empty record of a type (built in or registered; null when neither),
// and the installed hooks.
const CreateMessageKind* FindCreateMessageKind(int messageType);
const UpdateMessageKind* FindUpdateMessageKind(int messageType);
const ObjectMessageKind* FindObjectMessageKind(int messageType);
Ref<NetworkMessage> NewMessageRecord(int messageType);
CenterAnnouncer InstalledCenterAnnouncer();
const std::vector<EntityPartsAnnouncer>& EntityPartsAnnouncers();
WeaponsUpdateBuilder InstalledWeaponsUpdateBuilder();
PersonEntityOf InstalledPersonEntityOf();

// The entity's own message formats (creation, update, position update, damage update and a
// sound source's creation), which the entity library declares and binds: it installs the
// binder when it is linked, and the formats are built on their first use.
struct EntityMessageFormats {
  NetworkMessageFormatBase create, update, position, damage, dynSoundCreate;
};
using EntityMessageFormatsBinder = void (*)(EntityMessageFormats& formats);
void SetEntityMessageFormatsBinder(EntityMessageFormatsBinder binder);
