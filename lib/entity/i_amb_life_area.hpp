#pragma once

// IAmbLifeArea: the interface through which an ambient creature reaches the area that spawned
// it. The world's ambient-life areas implement it; an entity's ambient-area link holds its area
// by a counted reference, so creatures keep counting against their old area after the areas
// were rebuilt.
//
// Main thread only.

#include "config/archive/param_archive.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

class Entity;
class Object;

// The functions in their slot order.
class IAmbLifeArea : public RefCount {
public:
  // Spawns creatures up to the budget at the listener; any number, inside the area's disc.
  virtual void Fill(const Object* listener) = 0;
  // A creature of this area is gone: its species' cost no longer counts (1 for a type that is
  // no species of the area).
  virtual void OnEntityRemoved(const Entity* entity) = 0;
  // Whether the creature is still inside the area around the listener.
  virtual bool IsInside(const Entity* entity, const Object* listener) const = 0;
  // How strongly the creature should leave, 0..1, from the area's excess over its budget.
  virtual float RemovalWeight(const Entity* entity, const Object* listener) const = 0;
  // One frame of the area: timers and, when due, spawning at the area's edge.
  virtual void Simulate(const Object* listener, float deltaT) = 0;
  virtual int GetId() const { return 0; }
  ~IAmbLifeArea() override = default;
  virtual const RStringCT& GetName() const = 0;
  // Writes or reads the area's name as "name" (a creature's saved link names its area).
  virtual LSError SerializeName(ParamArchive& ar) = 0;
};
