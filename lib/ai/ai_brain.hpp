#pragma once

// AIBrain: the AI unit that drives one person. Least form: its life state, whether a player
// (local or remote) controls it, and the link to its person, which the world's mission-end,
// player and sound code read. The AI units subsystem grows it into the unit with its targets,
// orders and sensing.
//
// Main thread only.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "entity/entity.hpp"

class AIBrain : public RefCount {
public:
  // Life states; kLifeDead is the unit's death (0, 4 and 5 count as active).
  static constexpr int kLifeAlive = 0;
  static constexpr int kLifeDead = 1;

  AIBrain() = default;
  explicit AIBrain(Entity* person) : person_(person) {}
  ~AIBrain() override = default;

  int GetLifeState() const { return lifeState_; }
  // The unit's alive test: every state but death.
  bool IsAlive() const { return lifeState_ != kLifeDead; }
  // The states in which the unit acts (0, 4 and 5).
  bool IsActive() const { return lifeState_ == 0 || lifeState_ == 4 || lifeState_ == 5; }
  void SetLifeState(int state) { lifeState_ = state; }
  // True when a player, on this machine or another, controls the unit.
  bool IsAnyPlayer() const { return anyPlayer_; }
  void SetAnyPlayer(bool player) { anyPlayer_ = player; }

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
  bool anyPlayer_ = false;
  bool freeLook_ = false;
  SoftLink<Entity> person_;
};
