#pragma once

// AIBrain: the AI unit that drives one person. Least form: its life state, whether a player
// (local or remote) controls it, whether the mission lets a player take it, its group and the
// link to its person, which the world's mission start, mission-end, player and sound code read.
// The AI units subsystem grows it into the unit with its targets, orders and sensing.
//
// Main thread only.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "entity/entity.hpp"

class AIGroup;

class AIBrain : public RefCount {
public:
  // Life states: ALIVE 0, DEAD 1, DEAD-RESPAWN 2, DEAD-SWITCHING 3, ASLEEP 4, UNCONSCIOUS 5.
  static constexpr int kLifeAlive = 0;
  static constexpr int kLifeDead = 1;
  static constexpr int kLifeAsleep = 4;
  static constexpr int kLifeUnconscious = 5;

  AIBrain() = default;
  explicit AIBrain(Entity* person) : person_(person) {}
  ~AIBrain() override = default;

  int GetLifeState() const { return lifeState_; }
  // The unit's alive test: every state but death.
  bool IsAlive() const { return lifeState_ != kLifeDead; }
  // The states in which the unit acts: ALIVE, ASLEEP or UNCONSCIOUS (none of the dead ones).
  bool IsActive() const { return lifeState_ == 0 || lifeState_ == 4 || lifeState_ == 5; }
  void SetLifeState(int state) { lifeState_ = state; }
  // True when a player, on this machine or another, controls the unit.
  bool IsAnyPlayer() const { return anyPlayer_; }
  void SetAnyPlayer(bool player) { anyPlayer_ = player; }

  // True when the mission lets a player take the unit (a playable slot).
  bool IsPlayable() const { return playable_; }
  void SetPlayable(bool playable) { playable_ = playable; }

  // The group whose slot holds the unit; null outside any group (the group clears it when it
  // goes).
  AIGroup* GetGroup() const { return group_; }
  void SetGroup(AIGroup* group) { group_ = group; }

  // The unit's value in its network field: 1 while the unit is the plain local one; a unit
  // whose value differs is announced to the session with it after its creation.
  int GetNetworkValue() const { return networkValue_; }
  void SetNetworkValue(int value) { networkValue_ = value; }

  // True when the vehicle's crew must be refreshed when the mission starts (the unit was put
  // into a vehicle by the mission).
  bool NeedsCrewRefresh() const { return crewRefresh_; }
  void SetNeedsCrewRefresh(bool on) { crewRefresh_ = on; }

  // One think step of the unit acting as an agent (a unit of the player's team driven without a
  // group); the unit without planning has nothing to think about.
  virtual void Think() {}

  // The unit's own free-look answer (set while the unit looks around freely, as in a cargo
  // seat); the world's free look falls back on it.
  bool IsFreeLook() const { return freeLook_; }
  void SetFreeLook(bool on) { freeLook_ = on; }

  // True while the unit rides in no vehicle (its vehicle is its own person).
  bool IsFreeSoldier() const { return GetVehicle() == GetPerson(); }

  // The person the unit lives in; null once it is gone.
  Entity* GetPerson() const { return person_.GetLink(); }
  void SetPerson(Entity* person) { person_ = person; }
  // The vehicle the unit rides in, else its own person; null without either.
  Entity* GetVehicle() const {
    Entity* person = GetPerson();
    if (!person) return nullptr;
    if (person->GetInVehicle() > 0) {
      if (Entity* vehicle = dynamic_cast<Entity*>(person->GetInVehicleLink())) return vehicle;
    }
    return person;
  }

private:
  int32_t lifeState_ = kLifeAlive;
  int32_t networkValue_ = 1;
  AIGroup* group_ = nullptr;
  bool anyPlayer_ = false;
  bool playable_ = false;
  bool crewRefresh_ = false;
  bool freeLook_ = false;
  SoftLink<Entity> person_;
};
