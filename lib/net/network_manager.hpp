#pragma once

// INetworkManager: the process-wide network session manager as the world sees it. The base
// manager has no session: client state 0, game state 0, no server, and its per-frame calls do
// nothing. The network session subsystem installs the real manager.
//
// Main thread only.

#include "core/containers/auto_array.hpp"

class AIBrain;
class AICenter;
class AIGroup;
class AISubgroup;
class AbstractWave;
class ArcadeMarkerInfo;
class Entity;
class GameValue;
class Magazine;
class Matrix4P;
class NetworkMessage;
class EntityAI;
class Person;
class Object;
class RStringCT;
class Vector3;
class WaypointInfo;
struct DamageAccumulator;
struct NetworkId;
struct VehicleInitMessage;

class Turret;

class INetworkManager {
public:
  virtual ~INetworkManager() = default;

  // 0 without a session, 2 and above with one, 7 to 11 while playing, 10 in game.
  virtual int GetClientState() const { return 0; }
  // The creator word of the network ids this machine gives out (0 without a session).
  virtual int GetCreatorId() const { return 0; }
  // The world simulates in multiplayer only in game states 7 and 8.
  virtual int GetGameState() const { return 0; }
  // True when a server component exists.
  virtual bool IsServer() const { return false; }
  // A flag of the session's client (false without a client): while it is set the local
  // network objects count as out of date and a soldier's weapon-use move does nothing.
  virtual bool ClientFlag() const { return false; }
  // The entity of a network id on this machine (a copy of a remote one or an announced local
  // one); null when none, always without a session.
  virtual Entity* FindNetworkObject(const NetworkId& id) const { return nullptr; }
  // The per-frame hook run before the world's deferred actions.
  virtual void OnFrame() {}
  // The per-frame step, given the simulated step in seconds.
  virtual void OnSimulate(float deltaT) {}
  // Processes received messages.
  virtual void ProcessIncoming() {}
  // Reports a bank that failed its background check to the session's server as modified data
  // (nothing without a session).
  virtual void HackedData(const char* bankPath) {}
  // Takes over a side centre prepared for a multiplayer mission.
  virtual void AddCenter(AICenter* center) {}
  // A side centre changed here (its friendship) is sent to the other machines.
  virtual void UpdateCenter(AICenter* center) {}
  // Creates an agent's person on the network (nothing without a session).
  virtual void CreateAgent(Entity* person) {}
  // Announces a created unit's network-field value (other than 1) to the session.
  virtual void SendUnitNetworkValue(int value, AIBrain* unit) {}
  // Sends the pending update of an agent's person (nothing without a session).
  virtual void SendAgentUpdate(Entity* person) {}
  // Requests about objects that another machine may own, or that every machine must know of
  // (nothing without a session): apply a computed damage at the owner (and, for a landscape
  // object, on every machine), a landscape object was destroyed, set a damage (or the largest
  // hit-zone damage) at the owner, apply an impulse at the owner, announce a new local entity
  // (list kind, name, id), and an object with a network id was loaded from a saved game.
  virtual void AskForApplyDoDamage(Object* object, Object* killer, const DamageAccumulator& damage,
                                   const RStringCT& ammo) {}
  virtual void StaticObjectDestructed(Object* object, bool now, bool immediate) {}
  virtual void AskForSetDamage(Object* object, float value) {}
  virtual void AskForSetMaxHitZoneDamage(Object* object, float value) {}
  // Asks the owner of a remote object to move it to the transform (a script moved it here).
  virtual void AskForMoveMatrix(Object* object, const Matrix4P& transform) {}
  // A script variable of an object or a group made public (every machine gets its value), a
  // mission variable sent to the other machines, and the code run when one arrives here.
  virtual void ObjectSetVariable(Object* object, const RStringCT& name) {}
  virtual void GroupSetVariable(AIGroup* group, const RStringCT& name) {}
  virtual void PublicVariable(const RStringCT& name) {}
  virtual void AddPublicVariableEventHandler(const RStringCT& name, const GameValue& code) {}
  // A multiplayer event of an entity (its kind and arguments), and an entity's list of
  // multiplayer handlers of a kind, sent to the other machines (nothing without a session).
  virtual void VehMPEvent(int kind, const GameValue& args) {}
  virtual void VehMPEventHandlers(Entity* entity, int kind, const AutoArray<RStringCT>& handlers) {}
  virtual void AskForAddImpulse(Entity* entity, const Vector3& impulse, const Vector3& angularImpulse) {}
  // Asks the owner of a remote weapon position (the entity's own seat when turret is null) to
  // take `count` rounds from the slot's magazine after a shot fired here.
  virtual void AskForAmmo(Entity* entity, Turret* turret, int slot, int count) {}
  // Tells the other machines of a shot fired here: the shooting entity, the gunner at the
  // position (may be null), the slot, its magazine, the target and the shot made (either may be
  // null).
  virtual void FireWeapon(Entity* entity, Person* gunner, int slot, const Magazine* magazine, Object* target,
                          Object* shot) {}
  // Asks the owner of a remote weapon position (the entity's own seat when turret is null) to
  // select the slot (-1: none).
  virtual void AskForSelectWeapon(Entity* entity, Turret* turret, int slot) {}
  // Sends the weapons of a weapon position (the entity's own when turret is null) worked by the
  // gunner (may be null), changed here, to the machines that keep them (message 39).
  virtual void UpdateWeapons(EntityAI* entity, Turret* turret, Person* gunner) {}
  // Sends a request or answer about objects that other machines own (a message of a kind the
  // receiving library applies itself, such as a gear hand-over) to the machines of the session.
  virtual void SendObjectRequest(const NetworkMessage& message) {}
  // Sends a crew order inside a vehicle (a record of the vehicles library) to the machines of the
  // session; the one that keeps the crew member who is to act on it gives the order there.
  virtual void SendMsg(const NetworkMessage& message) {}
  // Asks the owner of a remote weapon position (the entity's own seat when turret is null) to
  // fire the slot.
  virtual void AskForFireWeapon(Entity* entity, Turret* turret, int slot) {}
  // Tells the machine that owns `target` that the gunner's position of `shooter` now locks it
  // (locked) or no longer does.
  virtual void WeaponLocked(Entity* target, Entity* shooter, Person* gunner, bool locked) {}
  // Tells the other machines that `shooter` launched the missile `shot` at `target`; the
  // target's owner lists it among the missiles coming at it.
  virtual void IncomingMissile(Entity* target, Entity* shot, Entity* shooter) {}
  // Tells the machine that owns `target` (a remote missile, or a remote entity whose position
  // locks the launcher) of a countermeasure launched against it, `count` of the launcher's being
  // in the air.
  virtual void LaunchedCounterMeasures(Entity* countermeasure, Entity* target, int count) {}
  // Tells the other machines of a sound a local entity started, so that they play it too.
  virtual void PlaySound(Entity* source, const RStringCT& name, const Vector3& position, float volume, float frequency,
                         float distance, AbstractWave* wave) {}
  // Voice over the network, given each step by the bodies that carry a voice: where this
  // machine's listener is and how fast it moves (the hand-steered bird: the camera's position
  // and the bird's world speed), and for another player's body the two sets of values its voice
  // is played with (nothing without a session).
  virtual void SetVoiceListener(const Vector3& position, const Vector3& speed) {}
  virtual void SetPlayerVoiceValues(int player, float a, float b, float c) {}
  virtual void SetPlayerVoiceLevels(int player, float a, float level) {}
  // Asks the owner of a remote entity to switch its pilot light (nothing without a session).
  virtual void AskForPilotLight(Entity* entity, bool on) {}
  // Asks the owner of an entity simulated elsewhere to remove it from the world, or (a laid
  // mine) to deactivate it.
  virtual void AskForDeleteVehicle(Entity* entity) {}
  // Asks the session to respawn a destroyed vehicle at a position, and tells it the vehicle
  // waits for that respawn (nothing without a session).
  virtual void AskForVehicleRespawn(Entity* vehicle, const Vector3& position) {}
  virtual void VehicleWaitsForRespawn(Entity* vehicle) {}
  virtual void AskForDeactivateMine(Entity* mine) {}
  // Asks the owner of a soldier's body simulated elsewhere to hide it (nothing without a
  // session).
  virtual void AskForHideBody(Person* body) {}
  // Asks the owner of a remote vehicle to seat the soldier (nothing without a session): the
  // position is one of the kGetInPosition values, the turret that of a turret seat (else null),
  // the cargo index a cargo seat (-1: the first free one).
  static constexpr int kGetInPositionCommander = 1;
  static constexpr int kGetInPositionDriver = 2;
  static constexpr int kGetInPositionGunner = 3;
  static constexpr int kGetInPositionCargo = 4;
  static constexpr int kGetInPositionTurret = 5;
  virtual void AskForGetIn(Person* soldier, Entity* vehicle, int position, Turret* turret, int cargoIndex) {}
  // Asks the owner of a remote fireplace to light it or put it out (nothing without a session).
  virtual void AskForInflameFire(Entity* fireplace, bool burning) {}
  // Tells the machine that owns the soldier that he now carries the pole's flag (null: none).
  virtual void SetFlagCarrier(Person* soldier, EntityAI* carrier) {}
  virtual void CreateVehicle(Entity* entity, int listKind, const RStringCT& name, int id) {}
  // A group's waypoint list as scripts change it, for the other machines to follow (nothing
  // without a session): a record made at the index, a changed one, one about to be removed, and
  // the whole list copied from another group.
  virtual void WaypointCreate(AIGroup* group, int index, const WaypointInfo& waypoint) {}
  virtual void WaypointUpdate(AIGroup* group, int index, const WaypointInfo& waypoint) {}
  virtual void WaypointDelete(AIGroup* group, int index, const WaypointInfo& waypoint) {}
  virtual void WaypointsCopy(AIGroup* to, AIGroup* from) {}
  // A map marker sent whole, made or changed, on the channel (no sender and no units: every
  // machine), and a marker removed by its name (nothing without a session).
  virtual void MarkerCreate(int channel, AIBrain* sender, const AutoArray<AIBrain*>& units,
                            const ArcadeMarkerInfo& marker) {}
  virtual void MarkerDelete(const RStringCT& name) {}
  // Tells the other machines that the player radio-activated the trigger (nothing without a
  // session).
  virtual void DetectorActivation(Entity* trigger) {}
  virtual void ObjectLoadedFromSave(Object* object) {}
  // A turret with a network id was loaded from a saved game (after the second pass).
  virtual void TurretLoadedFromSave(Turret* turret) {}
  // Registers a named object of a multiplayer mission with the session, so that every machine
  // knows it by its name (nothing without a session).
  virtual void RegisterNamedObject(const RStringCT& name, Object* object) {}
  // Hands an object's initialisation statement to the session, so that every machine runs it
  // (nothing without a session).
  virtual void SendVehicleInit(const VehicleInitMessage& message) {}
  // The world switched or reset its island: the server and client components drop what they
  // kept of the old one.
  virtual void OnLandscapeChanged() {}
  // The count the session keeps of players that may still join the running mission; while it
  // is above 0 a multiplayer mission does not end for want of living players (0 without one).
  virtual int GetPendingPlayerCount() const { return 0; }
  // Whether the session allows switching between playable units (false without one).
  virtual bool IsTeamSwitchEnabled() const { return false; }
  // Seconds until the player respawns, and until the player's destroyed vehicle does (the time
  // left in its respawn queue entry); -1 when nothing waits, always without a session.
  virtual float GetRespawnRemainingTime() const { return -1.0f; }
  virtual float GetVehicleRespawnRemainingTime() const { return -1.0f; }
  // The connection state shown beside the player's ping and in the window caption: whether the
  // connection to the server is lost, whether the session is out of step, and a status text.
  // Left as given (the caller's false, false, empty) without a session.
  virtual void GetConnectionStatus(bool& lost, bool& desync, RStringCT& text) const {}
  // A group's flag in a waypoint synchronisation changed (`waiting`: it has not arrived yet);
  // the other machines are told.
  virtual void GroupSynchronization(AIGroup* group, int synchronization, bool waiting) {}
  // Asks the machine owning `into` to merge `from` into it (the group joins there).
  virtual void AskForJoinGroup(AIGroup* into, AIGroup* from, bool silent) {}
  // Asks the owner of the group to join the units to it (AIGroup::JoinUnits there).
  virtual void AskForJoinUnits(AIGroup* group, const AutoArray<AIBrain*>& units, bool silent, int id) {}
  // Asks the owner of the entity to change its side (a unit joined a group of another side).
  virtual void AskForChangeSide(Entity* entity, int side) {}
  // Asks the owner of the unit's brain to let the person control the unit from his own.
  virtual void AskRemoteControlled(Person* controller, AIBrain* unit) {}
  // The session's server offers the person as a playable role (nothing elsewhere).
  virtual void AddPlayableUnit(Person* person) {}
  // The number of the session's players whose role is of the side (a player still at state 1,
  // created, only when his flag 2 is set); 0 without a session.
  virtual int PlayersOnSide(int side) const { return 0; }
  // A subgroup made on this machine is announced to the session; the state of a subgroup or a
  // group changed here is sent to the other machines.
  virtual void CreateSubgroup(AISubgroup* subgroup) {}
  virtual void UpdateSubgroup(AISubgroup* subgroup) {}
  virtual void UpdateGroup(AIGroup* group) {}
  // A player's death in the session: the mission's respawn mode (0, none, without a session)
  // and delay in seconds; respawning the soldier at a position; sending an object's state at
  // once; the group respawn and team switch requests (the last argument: how the switch was
  // chosen); the side's units that can take a dead player (none without a session); the
  // dead-body list; the player's new unit after a group respawn.
  virtual int GetRespawnMode() const { return 0; }
  virtual float GetRespawnDelay() const { return 0.0f; }
  virtual void Respawn(Person* soldier, const Vector3& position) {}
  virtual void UpdateObjectNow(Object* object) {}
  // The life state (an AIBrain LifeState) of the unit holding a multiplayer role (an index of
  // the session's role list) changed on this machine; nothing without a session.
  virtual void UpdatePlayerRole(int role, int lifeState) {}
  virtual void AskForGroupRespawn(Person* soldier, Entity* killer) {}
  virtual void AskForTeamSwitch(Person* from, Person* to, Entity* killer, int how) {}
  virtual void GetSideRespawnUnits(AutoArray<AIBrain*>& units, AIBrain* unit) const {}
  virtual void AddDeadBody(Person* soldier) {}
  virtual void SelectPlayer(AIBrain* unit) {}
  // A chat line without sender on a channel, under a given name, to the units (none: everyone),
  // in a localized text that each receiver localizes itself (its key and arguments); nothing
  // without a session.
  virtual void LocalizedChatNoSender(int channel, const RStringCT& name, const AutoArray<AIBrain*>& receivers,
                                     const RStringCT& key, const AutoArray<RStringCT>& arguments) {}
};

// The process-wide network manager: the one without a session until another is installed.
// Never null.
INetworkManager* GetNetworkManager();
// Installs a manager (null puts the one without a session back); the previous one.
INetworkManager* SetNetworkManager(INetworkManager* manager);
