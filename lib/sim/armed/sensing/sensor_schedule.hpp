#pragma once

// Scheduling of the unit-by-target sensor matrix: each cell (observer row, target column) keeps
// when it was last evaluated, where both were then and its base interval; a cell is queued for
// evaluation only once its own delay has run out, nearer pairs sooner and moving pairs at once.
// Rows and columns keep a record of who owns them; a changed record recomputes its cells.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "sim/armed/sensing/seen_state.hpp"

class EntityAI;

struct SensorCell {
  uint8_t queued = 0;  // set when queued, cleared by the evaluation
  Time lastCheck;
  Vector3 observerAt{0, 0, 0};
  Vector3 targetAt{0, 0, 0};
  // The parties' seen states then (for entities that tell how far they changed).
  EntitySeenState observerSeen, targetSeen;
  float interval = 1.0f;  // base interval, s
  float second = 0.0f;    // the evaluation's second value
  bool tested = false;    // looked at since the cell was set up
  Time lastSeen{Time::kMin};  // the last look that reached the target (kMin: none yet)
};

// Who owns a row: the effective-commander brain, its group and side centre, whether it is an
// unarmed civilian and whether its vehicle is not the one the world views through.
struct SensorRowRecord {
  const void* brain = nullptr;
  const void* group = nullptr;
  const void* centre = nullptr;
  bool unarmedCivilian = false;
  bool notViewed = false;
  // Equal when the three links and the viewing flag are (the civilian flag follows the links).
  bool operator==(const SensorRowRecord& o) const {
    return brain == o.brain && group == o.group && centre == o.centre && notViewed == o.notViewed;
  }
};

// Who owns a column: the row's links and flag, the target's radius, a second value, a brain
// test and its tracking object.
struct SensorColumnRecord {
  const void* brain = nullptr;
  const void* group = nullptr;
  const void* centre = nullptr;
  bool unarmedCivilian = false;
  float radius = 0.0f;
  float second = 0.0f;
  bool brainTest = false;
  const void* tracking = nullptr;
  bool operator==(const SensorColumnRecord& o) const {
    return brain == o.brain && group == o.group && centre == o.centre && unarmedCivilian == o.unarmedCivilian &&
           radius == o.radius && second == o.second && brainTest == o.brainTest && tracking == o.tracking;
  }
};

// An observer or target as the schedule sees it this frame.
struct SensorParty {
  bool exists = false;
  bool hasBrainVehicle = false;  // an observer: a brain with a vehicle
  Vector3 position{0, 0, 0};     // the observer's vehicle's, or the target's
  // The entity itself, when it tells how far it changed since a seen state (else the
  // position's displacement counts).
  const EntityAI* entity = nullptr;
};

// The time a cell is next due: never (the largest time) for an observer without a brain or a
// vehicle; else its last check + 10 x the interval (doubled beyond 200 m, again beyond 600 m,
// a quarter within 50 m) less both changes since (each party's seen-state difference, or its
// displacement), not below 0.
Time SensorNextCheckTime(const SensorCell& cell, const SensorParty& observer, const Vector3& targetPosition,
                         const EntityAI* target = nullptr);

class SensorSchedule {
public:
  struct Request {
    int row = -1, column = -1;
  };
  // Evaluates a cell: its base interval and second value (the sensor matrix's evaluation).
  using Evaluate = std::function<void(int row, int column, SensorCell& cell)>;

  void Resize(int rows, int columns);
  // Grows the matrix to at least rows x columns, keeping every cell, party and record there is.
  void Grow(int rows, int columns);
  // A row's or column's owner left (or a new one takes its place): its cells, party and record
  // start afresh and its queued requests are dropped.
  void ClearRow(int row);
  void ClearColumn(int column);
  int Rows() const { return static_cast<int>(rows_.size()); }
  int Columns() const { return static_cast<int>(columns_.size()); }
  SensorCell& Cell(int row, int column) { return cells_[static_cast<size_t>(row) * columns_.size() + column]; }
  const SensorCell& Cell(int row, int column) const {
    return cells_[static_cast<size_t>(row) * columns_.size() + column];
  }
  SensorParty& Row(int row) { return rows_[row]; }
  SensorParty& Column(int column) { return columns_[column]; }
  SensorRowRecord& RowRecord(int row) { return rowRecords_[row]; }
  SensorColumnRecord& ColumnRecord(int column) { return columnRecords_[column]; }

  // Queues the due cells of a row (over the columns whose target exists) or of a column (over
  // the rows whose observer exists), at time `at`.
  void ScheduleRow(int row, Time at);
  void ScheduleColumn(int column, Time at);
  // Replaces changed row and column records with the fresh ones and recomputes their cells.
  void RefreshRecords(const std::vector<SensorRowRecord>& rows, const std::vector<SensorColumnRecord>& columns,
                      const Evaluate& evaluate);
  void RecomputeRow(int row, const Evaluate& evaluate);
  void RecomputeColumn(int column, const Evaluate& evaluate);

  std::vector<Request>& Queue() { return queue_; }
  int Recomputed() const { return recomputed_; }

private:
  void ScheduleCell(int row, int column, Time at);
  std::vector<SensorParty> rows_, columns_;
  std::vector<SensorRowRecord> rowRecords_;
  std::vector<SensorColumnRecord> columnRecords_;
  std::vector<SensorCell> cells_;
  std::vector<Request> queue_;
  int recomputed_ = 0;
};
