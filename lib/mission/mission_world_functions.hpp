#pragma once

// What the mission model needs of the world and of the subsystems above it (landscape, vehicle
// types, AI, textures), reached through one service object because this library sits below
// them. The default object answers as a program without a world: no world name, no landscape
// objects, every vehicle class an AI type, no textures; the world installs its own at start-up
// and tests replace it for a neighbour they fake (restoring the previous one).
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "mission/mission_player_role.hpp"

class ArcadeIntel;
class ArcadeTemplate;
class GameDataNamespace;

class MissionWorldFunctions {
public:
  virtual ~MissionWorldFunctions() = default;

  // The class name of the current world in CfgWorlds; empty when no world is loaded.
  virtual RStringCT GetWorldName() const { return RStringCT(); }
  // Activates the add-ons a mission needs before they are checked.
  virtual void ActivateAddons(const AutoArray<RStringCT>& addOns, const RStringCT& worldName) {}
  // The global side of the player (what the script command playerSide answers).
  virtual void SetPlayerSide(int side) { playerSide_ = side; }
  virtual int GetPlayerSide() const { return playerSide_; }
  // The namespace waypoint expressions are compiled in (the world's mission namespace); null
  // lets the compiler use the current global namespace.
  virtual GameDataNamespace* GetMissionNamespace() const { return nullptr; }

  // Static landscape objects: the id of the object that `objectId` finds (-1 when it finds
  // none), and the object id of the static object with `staticId` near `position` (0 when none).
  virtual int StaticObjectIdOf(int objectId) const { return -1; }
  virtual int FindStaticObjectId(int staticId, const Vector3& position) const { return 0; }
  // The highest roadway or terrain height at (x, z), raised to the wave surface over water;
  // false without a landscape (the caller keeps its height).
  virtual bool SurfaceHeight(float x, float z, float& y) const { return false; }

  // Whether the vehicle class makes an AI vehicle type (false with a report line is the caller's).
  virtual bool IsAIVehicleType(const char* vehicleClass) const { return true; }
  // How many groups a side can name.
  virtual int MaxGroupsPerSide() const { return 1 << 30; }
  // A counted texture for a file name (null when the program has no textures).
  virtual Ref<RefCount> LoadTexture(const RStringCT& name) const { return Ref<RefCount>(); }

  // The reset of the world a mission change asks for: the world's lists, the landscape's
  // mission objects and the mission namespace's variables. Nothing without a world.
  virtual void ResetWorld() {}
  // Drops the world's per-mission data before another mission is set.
  virtual void ClearMissionData() {}
  // Switches the world's landscape to the island class `worldName` of "CfgWorlds" (the same
  // island only resets it). Nothing without a world.
  virtual void SwitchLandscape(const RStringCT& worldName) {}
  // Puts the world into a network game (multiplayer mode, no side centres, the interface and
  // the environment reset) before a multiplayer mission is built; the landscape's answer to its
  // object-state refresh. False without a world.
  virtual bool PrepareNetworkGame() { return false; }
  // Takes the weather and the date of a mission's intel. Nothing without a world.
  virtual void ApplyIntel(const ArcadeIntel& intel) {}
  // Builds the running mission from a loaded template (mode 0 a multiplayer mission, 1 a
  // mission, 2 an intro or outro); false when it cannot. Without a world nothing can be built.
  virtual bool InitMission(int mode, const ArcadeTemplate& mission) { return false; }
  // Where the leader (else the first unit) of each group of the running mission stands, the
  // sides taken west, east, resistance, civilian; none without a world.
  virtual void GroupLeaderPositions(std::vector<Vector3>& positions) const { positions.clear(); }

  // The roles of a multiplayer mission as the session assigned them, taken before the world
  // builds the mission: a held role's unit becomes that player's. Nothing without a world.
  virtual void SetPlayerRoles(const std::vector<MissionPlayerRole>& roles) {}
  // The network id words (creator, id) of the person the running mission made for the role
  // index; false when it made none or the person has no network id.
  virtual bool RolePersonId(int roleIndex, int& creator, int& id) const { return false; }
  // How the running mission ended: 0 not yet (also without a world), 1 the player was killed,
  // 2 the side lost, 3 to 8 the endings END1 to END6.
  virtual int GetMissionEnd() const { return 0; }

private:
  int playerSide_ = 1;
};

// Never null: the default object from start-up until a world installs its own.
MissionWorldFunctions& GMissionWorldFunctions();
// Installs `functions` (null restores the default); the previous object.
MissionWorldFunctions* SetMissionWorldFunctions(MissionWorldFunctions* functions);
