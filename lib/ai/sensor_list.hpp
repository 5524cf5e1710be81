#pragma once

// SensorList: the unit-by-target sensor matrix. Least form: the rows (one per sensor entity),
// without targets; every visibility is 1 and every last-seen time the caller's current time.
// The AI sensing code grows it into the matrix with its per-pair visibility and update.
//
// Main thread only. The world owns the list; a row links its entity without holding it and
// reads null once the entity died.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/soft_link.hpp"

class Entity;

class SensorList {
public:
  SensorList() = default;
  virtual ~SensorList() { Cleanup(); }
  SensorList(const SensorList&) = delete;
  SensorList& operator=(const SensorList&) = delete;

  // Adds a row for a person or a vehicle; the entity keeps its row index.
  void AddPerson(Entity* person) { AddRow(person); }
  void AddVehicle(Entity* vehicle) { AddRow(vehicle); }
  // The row of an entity, -1 when it has none.
  int GetRow(const Entity* entity) const;
  // Clears an entity's row and its row index.
  void RemoveRow(Entity* entity);
  // Releases the rows before the list is freed.
  void Cleanup();
  int RowCount() const;

  // Brings the matrix up to date with what every row's entity perceives now (the mission start
  // runs it between the centres' planning passes); the list without targets has nothing to do.
  virtual void Update() {}

  // The observer's perception of the object, 0..1.
  virtual float GetVisibility(const Entity* observer, const Entity* object) const { return 1.0f; }
  // The game time (ms) the observer last saw the object; `now` is the current game time, which
  // the list without targets answers for every pair.
  virtual int32_t GetLastSeenTime(const Entity* observer, const Entity* object, int32_t now) const { return now; }

private:
  void AddRow(Entity* entity);

  AutoArray<SoftLink<Entity>> rows_;
};
