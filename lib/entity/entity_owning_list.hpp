#pragma once

// The list an entity is listed in, as the entity sees it: the one operation by which a deleted
// entity (or one that moves into a vehicle) asks to leave it. The world's EntityList implements
// it; removal happens at the list's next pending-removal pass.
//
// Main thread only.

class Entity;

class EntityOwningList {
public:
  // Schedules the removal of the entity; an entity the list does not hold is ignored.
  virtual void Mark(Entity* entity) = 0;

protected:
  ~EntityOwningList() = default;
};
