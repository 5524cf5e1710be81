#pragma once

// What happens when a soldier dies: the handling of `Person::Killed` (his activities stop, the
// player's death is announced, the mission's hook scripts run and, in a network session, the
// player comes back by the mission's respawn mode), the choice of the unit a player respawns
// into, and the respawn markers. The world and the session are reached through the installed
// SoldierDeathServices; the defaults stand for no session: respawn mode 0, nothing to show.
//
// Main thread only.

#include <vector>

#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "script/values/game_value.hpp"

class AIBrain;
class ArcadeMarkerInfo;
class Entity;
class EntityAI;
class Man;
class Person;
class RandomGenerator;

// The mission's respawn modes, as its "respawn" value names them.
enum SoldierRespawnMode { RespawnNone = 0, RespawnBird = 1, RespawnInstant = 2, RespawnBase = 3, RespawnGroup = 4, RespawnSide = 5 };

class SoldierDeathServices {
public:
  virtual ~SoldierDeathServices() = default;
  // The session's respawn mode (0 without a session) and the world's mission mode (0 normal).
  virtual int RespawnMode() const { return RespawnNone; }
  virtual int MissionMode() const { return 0; }
  // The soldier whom this machine's real player plays (null when none).
  virtual const Entity* RealPlayerPerson() const { return nullptr; }
  // A text entry of the mission's description ("" when absent).
  virtual RStringCT MissionDescriptionText(const char* key) const { return RStringCT(); }
  // The script file of a name among the mission's, campaign's and global scripts; "" when none
  // (names that leave those folders are refused).
  virtual RStringCT FindScriptFile(const RStringCT& name) const { return RStringCT(); }
  // Starts the file as a sequential script with the argument in the mission's namespace.
  virtual void StartScript(const RStringCT& file, const GameValue& argument) {}
  // The value scripts see for an object.
  virtual GameValue ObjectValue(Entity* object) const { return GameValue(); }
  // The mission's markers.
  virtual std::vector<const ArcadeMarkerInfo*> Markers() const { return {}; }
  // The death-messages difficulty flag, and the local and sent chat line without sender.
  virtual bool DeathMessagesEnabled() const { return false; }
  virtual void ShowDeathMessage(const RStringCT& key, const std::vector<RStringCT>& arguments) {}
  // Outside the normal mission mode the chat is emptied when the player dies.
  virtual void ClearChat() {}
  // The session's requests: respawn the soldier at a position, the group or team respawn;
  // registering a body with the dead-body list; sending a unit's life state at once.
  virtual float RespawnDelay() const { return 0.0f; }
  virtual void AskForRespawn(Person& soldier, const Vector3& position) {}
  virtual void AskForGroupRespawn(Person& soldier, Entity* killer) {}
  // Side respawn: the persons of the units of his side that the session offers to take him
  // (none without a session), and the session's team switch request into one of them.
  virtual std::vector<Person*> SideRespawnUnits(Person& soldier) { return {}; }
  virtual void AskForTeamSwitch(Person& soldier, Person& to, Entity* killer) {}
  virtual void RegisterDeadBody(Person& soldier) {}
  virtual void SendLifeState(AIBrain& unit) {}
  // Respawn as a seagull over the body; true when one took the player.
  virtual bool RespawnAsSeagull(Person& soldier, Entity* killer) { return false; }
  // The session records the unit the player at this machine goes on in.
  virtual void SelectPlayerUnit(AIBrain& unit) {}
  // The player's control and camera go to another unit's person.
  virtual void SwitchPlayerTo(Person& soldier, Person& to) {}
  // The end of every death: the world's sensor row of the soldier is released, and his unit
  // reports itself destroyed to its group.
  virtual void ReleaseSensorRow(Person& soldier) {}
  // A destroyed vehicle's sensor row is released the same way.
  virtual void ReleaseVehicleSensorRow(Entity& vehicle) {}
  virtual void ReportDestroyed(AIBrain& unit) {}
};

// The installed services (never null) and installing others (null: the defaults); the previous.
SoldierDeathServices& GSoldierDeathServices();
SoldierDeathServices* SetSoldierDeathServices(SoldierDeathServices* services);

// The marker chosen among the mission markers whose name begins with `prefix` (letter case
// ignored), each equally likely by one draw of the generator; null when none matches.
const ArcadeMarkerInfo* FindRespawnMarker(const std::vector<const ArcadeMarkerInfo*>& markers, const char* prefix,
                                          RandomGenerator& random);
// The names a person's and a vehicle's respawn markers are looked for by, in their order: the
// soldier's own, his group leader's, his side's, then "respawn"; a vehicle's own, its side's
// vehicle marker, its side's marker, then "respawn".
std::vector<RStringCT> PersonRespawnMarkerNames(const Person& person);
std::vector<RStringCT> VehicleRespawnMarkerNames(const EntityAI& vehicle);
// The first of the names that finds a marker; null when none does.
const ArcadeMarkerInfo* FindFirstRespawnMarker(const std::vector<const ArcadeMarkerInfo*>& markers,
                                               const std::vector<RStringCT>& names, RandomGenerator& random);
// Where a "BASE" respawn puts the soldier: a random point of his marker's area, else where
// he is.
Vector3 BaseRespawnPosition(const Person& person, const std::vector<const ArcadeMarkerInfo*>& markers,
                            RandomGenerator& random);

// The person a dead player of group respawn takes over (null: none) and whether that person
// becomes the group's leader. Any suitable unit of the group is preferred to its leader: the
// one closest to the dead person in experience.
Person* GroupRespawnUnit(Person& dead, bool& switchLeader);

// The person a dead player of side respawn asks to switch into: the one closest to him in
// experience, the first of equals; null when there is none.
Person* SideRespawnUnit(const Person& dead, const std::vector<Person*>& units);

// The death message of the player's soldier: the text key and its arguments. Only a remote
// human commander of the killer is named; a kill by oneself is never friendly.
void DeathMessage(const Person& soldier, const Entity* killer, RStringCT& key, std::vector<RStringCT>& arguments);

// The random generator the marker choice draws from (GRandGen unless another is installed);
// the one it replaces.
RandomGenerator* InstallRespawnRandom(RandomGenerator* random);
