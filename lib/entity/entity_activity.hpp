#pragma once

// EntityActivity: something an entity does over several AI steps (getting out of a vehicle,
// fading a unit in). An entity keeps its activities in order and steps them in its AI step;
// an activity whose step answers false ends and leaves the list.
//
// Saved games keep each activity as a sub-class with "className" and the activity's own keys;
// loading makes it again through the factory registered for that class name at start-up (an
// unknown name makes none, and the saved order of the others is kept).
//
// Main thread only.

#include "config/archive/param_archive.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"

class Engine;
class Entity;

// Links (LLink) may point at an activity without keeping it: the events of a move that carries
// the activity's context.
class EntityActivity : public RemoveLLinks, public SerializeClass {
public:
  // One step of the activity for its entity; false when it has ended.
  virtual bool Simulate(Entity& entity, float deltaT, int precision) = 0;
  // The entity asked its activities to take note of a change (a get-in activity tells its
  // waiting caller).
  virtual void Notify(Entity& entity) {}
  // Whether the entity ignores its controls while the activity runs (a soldier getting in: his
  // player's keys do nothing, and his AI neither turns him nor asks for a move).
  virtual bool DisablesControl() const { return false; }
  // An event of the move that carries the activity's context: 0 the move began, 1 it was
  // dropped, 2 it reached its action point.
  virtual void OnEvent(int state) {}
  // Drawn over the scene while the entity is the camera's.
  virtual void Draw(Engine& engine) const {}
  // The class name under which the activity's factory is registered.
  virtual const char* GetClassName() const = 0;
  // The activity's own keys (none in the base).
  LSError Serialize(ParamArchive& ar) override { return LSOK; }
};

// Makes a new activity of one class, to be filled by its Serialize.
using EntityActivityFactory = EntityActivity* (*)();
// Installs (or replaces) the factory of a class name; names compare without case.
void RegisterEntityActivity(const char* className, EntityActivityFactory factory);
// A new activity of the class, or null when none is registered.
EntityActivity* CreateEntityActivity(const char* className);
