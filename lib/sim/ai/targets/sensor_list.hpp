#pragma once

// SensorList: the unit-by-target sensor matrix. One row per observing entity (a unit on foot or
// a vehicle, sensing for the brain that observes through it), one column per AI entity that can
// be a target, one cell per pair. Each frame the world fills the rows' and columns' parties
// (`Prepare`), lets the groups take what they sense outside the matrix, and then steps the
// matrix (`Step`): rows and columns whose owner changed are recomputed, the due cells of every
// row are queued and the queue is evaluated by the group's sensing test of the pair.
// Visibility and last-seen queries answer from the pair's last look.
//
// Main thread only. The world owns the list; a row or column links its entity without holding
// it and reads null once the entity died.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/armed/sensing/sensor_schedule.hpp"

class AIBrain;
class Entity;
class EntityAI;
class Object;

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

  // The mission start's pass between the centres' planning passes. The matrix is stepped by the
  // world's sensing pass each frame (Prepare, Step), which needs the frame's candidates; this
  // pass has nothing more to do.
  virtual void Update() {}

  // The observer's perception of the object, 0..1: for a pair the matrix holds, the last look
  // at it (1 when the observer's sensing reached it, else 0); 1 for any other pair. The
  // observer is a person: his row is his own or his vehicle's.
  virtual float GetVisibility(const Entity* observer, const Entity* object) const;
  // The game time (ms) the observer last saw the object, for a pair the matrix holds: `now`
  // (the current game time, which the matrix's own clock follows) when its last look reached the
  // target or it was not looked at yet, Time::kMin when no look ever did, else the time of the
  // last look that did. `now` for any other pair.
  virtual int32_t GetLastSeenTime(const Entity* observer, const Entity* object, int32_t now) const;

  // Before the groups sense: every candidate becomes a column (those gone or no longer listed
  // leave theirs), every candidate a living brain observes through gets a row, and the parties
  // of all rows and columns are filled. `viewed` is the object the world views through.
  void Prepare(const AutoArray<EntityAI*>& candidates, const Object* viewed);
  // After the groups sensed: refreshes the row and column records (recomputing changed ones),
  // queues the due cells of every row at `at` and evaluates the queue.
  void Step(Time at);
  // Whether the matrix senses for the unit through its vehicle: the vehicle has a row whose
  // observer the unit is. The group's own pass leaves such a unit's pairs to the matrix.
  bool Serves(const AIBrain& unit, const Entity* sensor) const;
  // The column of an entity, -1 when it has none.
  int GetColumn(const Entity* entity) const;

  // The brain that observes through a row's entity: the entity's observer brain, when its
  // vehicle is that entity (a crew member's own row senses nothing: his vehicle's does).
  static AIBrain* ObserverOf(const Entity* entity);
  // Evaluates one cell: the pair's sensing by the observer's group (the observing unit's sense
  // of the group's knowledge of the target); answers the cell's base interval in seconds.
  float EvaluateCell(int row, int column, SensorCell& cell);
  // Base intervals: a target within the sensing range is looked at again soon; one beyond it
  // the later the farther it is, and whenever either side moved by the interval's metres.
  static constexpr float kNearInterval = 0.01f;
  static constexpr float kFarIntervalPerMetre = 0.01f;
  static constexpr float kFarIntervalMax = 1.0f;

  SensorSchedule& Schedule() { return schedule_; }
  int Evaluated() const { return evaluated_; }

private:
  void AddRow(Entity* entity);
  // The cell of the observer's row (his own or his vehicle's) and the object's column; null for
  // a pair the matrix does not hold.
  const SensorCell* PairCell(const Entity* observer, const Entity* object) const;
  void FillRecords();

  AutoArray<SoftLink<Entity>> rows_;
  // Columns: the target links, what each was registered under (to drop a dead one's entry) and
  // whether this frame's candidates still list it.
  std::vector<SoftLink<Entity>> columns_;
  std::vector<const Entity*> columnKeys_;
  std::vector<uint8_t> listed_;
  std::unordered_map<const Entity*, int> columnOf_;
  SensorSchedule schedule_;
  std::vector<SensorRowRecord> rowRecords_;
  std::vector<SensorColumnRecord> columnRecords_;
  const Object* viewed_ = nullptr;
  // The sensing side of the row being evaluated, made once per row and step.
  int contextRow_ = -1;
  SensorContext context_;
  int evaluated_ = 0;
};
