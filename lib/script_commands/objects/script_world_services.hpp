#pragma once

// What the object commands need of the world above this library: entities made with object
// ids, the world's lists, the mission mode, the sensor matrix, flying starts, the side centres,
// the camera and the preload handlers. The world installs its own while it exists; the base (installed by default)
// answers as a program without a world: it makes nothing, lists nothing and plays a single
// mission, so creation commands give the null object, and it holds no display.
//
// Main thread only.

#include "core/containers/ref_count.hpp"

class AICenter;
class Display;
class Entity;
class EntityType;
class Person;
class Script;
class ScriptVM;

class ScriptWorldServices {
public:
  virtual ~ScriptWorldServices() = default;
  // A new entity of the type with the next free object id, without an AI brain; null when the
  // type makes none (the world writes why).
  virtual Ref<Entity> CreateEntity(EntityType* type);
  // The world's lists: the vehicles, the simulated entities (by their period), the animals.
  virtual void AddVehicle(Entity* entity) {}
  virtual void AddSimulated(Entity* entity) {}
  virtual void AddAnimal(Entity* entity) {}
  // 0 in a multiplayer session, 1 in a single mission, 2 in intros, outros and cutscenes.
  virtual int MissionMode() const { return 1; }
  // The person's row of the unit-by-target sensor matrix.
  virtual void AddSensorRow(Entity* person) {}
  // Puts an air vehicle into flight; the height to raise it by (0 for other kinds).
  virtual float MakeAirborne(Entity* vehicle) { return 0.0f; }
  // The centre of a side (null: none).
  virtual AICenter* CenterOf(int side) const { return nullptr; }
  // A new centre of the side (null, with "invalid center" logged, for a side that has no
  // centre slot; without a world nothing is made) and the removal of the side's centre.
  virtual AICenter* CreateCenter(int side) { return nullptr; }
  virtual void DeleteCenter(int side) {}
  // The person the player acts through, and the one he started as (kept across team switching).
  virtual Entity* PlayerPerson() const { return nullptr; }
  virtual Entity* RealPlayerPerson() const { return nullptr; }
  // Whether the person is the one the player acts through; the camera then follows him.
  virtual bool IsPlayerPerson(const Person* person) const { return false; }
  virtual void CameraFollows(Person* person) {}
  // The world's script lists (stepped every frame, saved with the world); without a world a
  // script is dropped.
  virtual void AddScriptVM(ScriptVM* vm) {}
  virtual void AddScript(Script* script) {}
  // The world's postponed events, then the init statements of the mission's entities.
  virtual void ProcessInitCommands() {}
  // The mission's init scripts ("init.sqf", "init.sqs").
  virtual void RunMissionInitScripts() {}
  // The last steps of the mission's initialisation (its units prepared, its centres' planning).
  virtual void FinishMissionInit() {}
  // The handler texts run before the preload screen (finished false) and after it; without a
  // world they are dropped.
  virtual void SetPreloadHandler(bool finished, const char* text) {}
  // The world's top-level display, under which dialogs open (made when missing; the base has
  // none).
  virtual Display* TopDisplay() const { return nullptr; }
};

// Never null; the base until the world installs its own.
ScriptWorldServices& GScriptWorld();
// Installs services (null puts the base back); the ones replaced.
ScriptWorldServices* SetScriptWorldServices(ScriptWorldServices* services);
