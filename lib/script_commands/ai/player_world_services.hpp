#pragma once

// What the player, team-switch and world-list commands need of the world above this library:
// its entity lists, the switchable units, whether team switching is on, and the player's
// person with the camera that follows him, and what the in-game interface has selected. The world installs its own while it exists; the
// base (installed by default) answers as a program without a world: no entities, no switchable
// units, team switching off, and player changes do nothing.
//
// Main thread only.

#include <functional>
#include <vector>

#include "core/containers/auto_array.hpp"

class AIBrain;
class Entity;
class Object;

class PlayerWorldServices {
public:
  virtual ~PlayerWorldServices() = default;
  // Every entity of the world's Vehicles list (its four sub-lists); with `allLists` then also
  // those of its other entity lists (the slowly simulated ones, those inside vehicles and the
  // animals), each list in its order.
  virtual void ForEachEntity(bool allLists, const std::function<void(Entity&)>& visit) const {}
  // The persons a player may switch to (dead ones included), and their list's changes (no
  // duplicates).
  virtual std::vector<Entity*> SwitchableUnits() const { return {}; }
  virtual void AddSwitchableUnit(Entity* person) {}
  virtual void RemoveSwitchableUnit(Entity* person) {}
  virtual bool TeamSwitchEnabled() const { return false; }
  virtual void EnableTeamSwitch(bool enable) {}
  // The player takes the person: the camera goes inside his vehicle, he becomes the player's
  // and the real player's person, plays by hand, and a mission ended by the player's death goes
  // on. With `cameraOnly` (intros, outros, cutscenes) only the outside camera goes to him.
  virtual void SelectPlayer(Entity* person, bool cameraOnly) {}
  // The camera leaves the player's person, and the player has none.
  virtual void SelectNoPlayer() {}
  // The in-game interface: the units of his group the player has selected (appended), and the
  // target he has locked (null: none).
  virtual void ListSelectedUnits(AutoArray<AIBrain*>& units) const {}
  virtual Object* LockedTarget() const { return nullptr; }
};

// Never null; the base until the world installs its own.
PlayerWorldServices& GPlayerWorld();
// Installs services (null puts the base back); the ones replaced.
PlayerWorldServices* SetPlayerWorldServices(PlayerWorldServices* services);
