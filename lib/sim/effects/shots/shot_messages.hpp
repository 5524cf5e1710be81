#pragma once

// The creation message of a shot (74): the machine that fires sends it once, and every other
// machine flies its own remote copy of the shot from it. Shots send no updates.
//
// Main thread only.

#include <cstdint>

#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/network_message_format.hpp"

class Entity;
class NetworkMessage;
class NetworkObjectFinder;
class Shot;

constexpr int32_t NMTCreateShot = 74;
constexpr int32_t NMTUpdateMine = 137;

class NetworkMessageCreateShot : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTCreateShot; }
  RStringCT type;
  NetworkIdField parent;
  float timeToLive = 10.0f;
  Vector3 createPos{0.0f, 0.0f, 0.0f};
  Vector3 createSpeed{0.0f, 0.0f, 0.0f};
  Matrix3 createOrient = M3Identity;
};

// The general update of a shot: the entity's items only.
class NetworkMessageUpdateShot : public NetworkMessageUpdateVehicle {};

// The general update of a mine: the entity's items, then "active".
class NetworkMessageUpdateMine : public NetworkMessageUpdateShot {
public:
  int GetNetworkMessageType() const override { return NMTUpdateMine; }
  // The entity's share, and 100 when "active" differs.
  float CalculateError(const NetworkMessage& other) const override;

  bool active = true;
};

// The message's format: the shared object items, then "type", "parent", "timeToLive",
// "createPos", "createSpeed" and "createOrient".
const NetworkMessageFormatBase& ShotCreateFormat();
// The mine's update: the entity's update items, then "active".
const NetworkMessageFormatBase& MineUpdateFormat();

// The countermeasure launch told to the owner of what it is tested against (144): "cm",
// "testedSystem", "count".
const NetworkMessageFormatBase& LaunchedCounterMeasuresFormat();
// Applies a received launch on the machine that owns the tested object: a missile here may lose
// its lock (Shot::OnCounterMeasure with the count), an entity here locking the launcher may lose
// its lock (EntityAIFull::TakeCounterMeasures, with the countermeasure's lock systems when it is
// known here, else with every system, as the sender already matched them). Refused (false,
// reported) for an unknown object or one this machine does not own.
bool ReceiveLaunchedCounterMeasures(NetworkMessage& message, const NetworkObjectFinder& finder);

// A missile launched at an entity (143): "target", "shot", "owner". The target, when known here,
// is warned of it (EntityAI::OnIncomingMissile, which lists it on the target's own machine);
// refused (false, reported) when the target or the missile is unknown here.
const NetworkMessageFormatBase& IncomingMissileFormat();
bool ReceiveIncomingMissile(NetworkMessage& message, const NetworkObjectFinder& finder);

// A weapon lock gained or lost on an entity (145): "target", "gunner", "locked". When the target
// has an effective commander unit in a vehicle, it is told that the gunner's vehicle (the gunner
// himself on foot) locks it or no longer does (EntityAI::OnLockWarning), the same locker as on
// the gunner's own machine. Refused (false, reported) for an unknown target or gunner.
const NetworkMessageFormatBase& WeaponLockedFormat();
bool ReceiveWeaponLocked(NetworkMessage& message, const NetworkObjectFinder& finder);

// The request to an entity's owner to remove it (132): "vehicle". Applied only on the machine
// that owns the entity, which marks it for deletion (the world frees it at the end of its step);
// refused (false, reported) for an unknown entity or one this machine does not own.
const NetworkMessageFormatBase& AskForDeleteVehicleFormat();
bool ReceiveAskForDeleteVehicle(NetworkMessage& message, const NetworkObjectFinder& finder);

// Lets the machines of a session send and receive shots (message 74): the received shot
// (Shot::CreateFromMessage) goes to the world's fast list with the supersonic-crack check; and
// the mines' updates (137), the countermeasure launches (144) and the owners' deletion requests
// (132) that remote charges, weapon parts and markers send; the missiles launched at an entity
// (143) and the weapon locks gained or lost on it (145).
void RegisterShotMessages();
