#pragma once

// The in-process form of the network session: two machines of one session that live in the
// same process, each with its own world (the ReplicationServices it lists entities in), joined
// so that what one sends the other receives. It carries the entity messages: an announced
// local entity is created on the peer from its creation message, and every frame the update,
// position-update and damage-update messages of each local entity whose error estimate passed
// the session's thresholds are sent and applied to the peer's copy.
//
// Messages travel as bytes, in the byte form of net/messages/network_message_codec.hpp.
//
// Main thread only. A machine installs its world's services, and itself as the network manager,
// only while it handles a received message, and puts the previous ones back.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/containers/id_tables.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "net/messages/network_message_codec.hpp"
#include "net/network_manager.hpp"
#include "session/network_id_key.hpp"

class AICenter;
class Entity;
class NetworkMessage;
class ReplicationServices;

class InProcessMachine : public INetworkManager, public NetworkObjectHost {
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
  void AddLocalPart(std::unique_ptr<LocalNetworkPart> part) override;
  // Takes a living object that has announced itself and sends its first general update (the
  // last sent from now on).
  void AddLocalObject(std::unique_ptr<LocalNetworkObject> object) override;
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
  void SendObjectMessage(const NetworkMessage& message) override { Send(message); }
  void SendObjectRequest(const NetworkMessage& message) override { Send(message); }
  void SendMsg(const NetworkMessage& message) override { Send(message); }
  // The next network id of this machine's own objects.
  NetworkId NewNetworkId() override { return NetworkId{creator_, nextId_++}; }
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
  // The copies of the peer's objects; one thread, so without the table's lock.
  // (Made in the constructor, where an entity is a complete type.)
  IdMapMTS<Ref<Entity>, NetworkIdKey> remote_;
  std::vector<std::vector<uint8_t>> inbox_;
  std::map<int, int> sent_;
};
