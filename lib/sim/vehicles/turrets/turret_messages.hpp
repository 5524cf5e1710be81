#pragma once

// The network records of a vehicle's turret: its creation (192: the vehicle and the path of child
// indices that leads to it), its general update (103: gunner, lock, hatch and its weapons as the
// nested weapons message) and its position update (203: stabilisation and the wanted angles);
// and the weapons update of one weapon position (39), which a machine that changed a remote
// position's weapons sends to the machines that keep them.
//
// Main thread only; the formats are built once.

#include <cstdint>

#include "net/messages/game_message_records.hpp"
#include "sim/armed/messages/armed_messages.hpp"

class EntityAI;
class NetworkObjectFinder;
class Person;
class Transport;
class Turret;

constexpr int32_t NMTUpdateTurret = 103;
constexpr int32_t NMTCreateTurret = 192;
constexpr int32_t NMTUpdatePositionTurret = 203;

class NetworkMessageCreateTurret : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTCreateTurret; }

  NetworkIdField vehicle;
  AutoArray<int> path;
};

class NetworkMessageUpdateTurret : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTUpdateTurret; }
  // 10000 for another gunner, 100 for another lock, 10 for another hatch, plus the weapons' share.
  float CalculateError(const NetworkMessage& other) const override;
  // The weapons' share alone: their own error when both carry them, 0 when neither does, 100
  // (reported) when only one does.
  float WeaponsError(const NetworkMessageUpdateTurret& other) const;

  NetworkIdField gunner;
  bool locked = false;
  float crewHiddenWanted = 0.0f;
  Ref<NetworkMessage> weapons;  // a weapons message (179)
};

class NetworkMessageUpdatePositionTurret : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTUpdatePositionTurret; }
  // 100 for another stabilisation, 10 per unit of either wanted angle.
  float CalculateError(const NetworkMessage& other) const override;

  bool gunStabilized = true;
  float yRotWanted = 0.0f;
  float xRotWanted = 0.0f;
};

// The weapons update (39) is the catalogue's (net/messages/game_message_records.hpp).


const NetworkMessageFormatBase& TurretCreateFormat();
const NetworkMessageFormatBase& TurretUpdateFormat();
const NetworkMessageFormatBase& TurretPositionFormat();
const NetworkMessageFormatBase& WeaponsUpdateFormat();

// A copy of a remote turret on the machine that the finder stands for: the turret created from a
// message with that identity whose vehicle the finder still knows; null when none.
Turret* FindNetworkTurret(const NetworkId& id, const NetworkObjectFinder& finder);

// The receipts. A creation is taken only from the machine that owns the vehicle (its copy here
// is not local) and names a turret of its tree; an update only for a copy made so, from the
// machine that made it. A weapons update is taken by the machine that keeps the entity (local
// here) or from the machine that owns it. False, with nothing changed, when refused.
bool ReceiveTurretCreate(NetworkMessage& message, const NetworkObjectFinder& finder);
bool ReceiveTurretUpdate(NetworkMessage& message, const NetworkObjectFinder& finder);
bool ReceiveWeaponsUpdate(NetworkMessage& message, const NetworkObjectFinder& finder);

// The weapons update (39) of a position: the entity's own weapons when turret is null, else the
// turret's; null when the entity or turret has no network identity.
Ref<NetworkMessage> BuildWeaponsUpdate(EntityAI* entity, Turret* turret, Person* gunner);

// Installs 192, 103, 203 and 39 in the session's message table, the turrets' announcement with
// their vehicle and the weapons update's builder (idempotent).
void RegisterTurretMessages();
