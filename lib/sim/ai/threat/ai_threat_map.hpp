#pragma once

// AIMap: a side's threat map. For every square of the landscape grid three bytes say how
// strongly the enemies the side knows threaten the square (soft, armoured and air targets).
// The centre sends an event whenever a known enemy enters or leaves the map; applying an event
// marks the squares within the enemy's reach dirty; dirty squares are recomputed from the
// enemies in force a limited number at a time, on the main thread within frame budget
// category 6 or as a job of the lower-priority worker pool.
//
// Threads: the main thread owns the map while the job is neither queued nor running (IsBusy);
// only then does it hand events over, apply them, read `changed` or free `finished`. The job
// owns pending, active, the dirty flags and the cursor while it runs. The threat cells are
// relaxed atomics: the main thread may read them at any time (a read may see the value from
// before the square's recomputation). `incoming` is the main thread's alone.
//
// The reach of an add event is fixed when it is applied (from the view distance of that run)
// and travels with its remove, so that a remove marks exactly the squares its add marked, even
// when the view distance changed in between.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/containers/quad_tree.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/threads/job_manager.hpp"
#include "sim/armed/entity_ai.hpp"

class AITargetInfo;

// One enemy entering (remove false) or leaving (remove true) the map.
struct ThreatEvent {
  int32_t key = 0;  // the target object's id; pairs an add with its remove
  Ref<EntityAIType> type;
  int32_t x = 0;
  int32_t z = 0;
  Vector3 pos{0.0f, 0.0f, 0.0f};
  Vector3 dir{0.0f, 0.0f, 0.0f};
  bool remove = false;
  // Metres; the reach the add marked with (negative until an add is applied).
  float reach = -1.0f;
};

// A square whose threat changed since the centre last read the list, and by how much.
struct ThreatChange {
  int32_t x = 0;
  int32_t z = 0;
  float amount = 0.0f;
};

// What the map reads of the landscape. Called from the job's thread while it runs: an
// implementation must only read data the main thread does not change during a mission.
class AIMapTerrain {
public:
  virtual ~AIMapTerrain() = default;
  // Squares per side (0: no landscape) and their size in metres.
  virtual int Size() const = 0;
  virtual float SquareSize() const = 0;
  virtual float SurfaceY(float x, float z) const = 0;
  // How clear the terrain leaves the line between two points: 1 clear, less when blocked.
  virtual float Visible(const Vector3& from, const Vector3& to) const = 0;
  // The geography flags of a landscape square (bits 7 and 8: the forest density 0 to 3).
  virtual int Geography(int x, int z) const = 0;
};

// The terrain of the global landscape (nothing while there is none).
AIMapTerrain& LandscapeMapTerrain();

// The infrared scanning range of a type at a view distance (m): irScanToEyeFactor times the
// distance, raised to irScanRangeMin, then cut to irScanRangeMax.
float IRScanRangeAt(const EntityAIType& type, float viewDistance);

class AIMap : public Job {
public:
  // Limits of one run of Update.
  static constexpr int kEventsPerRun = 8;
  static constexpr int kRecomputationsPerRun = 100;
  static constexpr int kRowsPerRun = 16;
  // The frame budget category of the map's work on the main thread.
  static constexpr int kBudgetCategory = 6;
  // The job's deadline in the pool, milliseconds from its submission.
  static constexpr int kJobDeadline = 2000;

  // terrain: null for the global landscape's; jobs: null for the global lower-priority pool.
  explicit AIMap(AIMapTerrain* terrain = nullptr, JobManager* jobs = nullptr);
  ~AIMap() override;
  AIMap(const AIMap&) = delete;
  AIMap& operator=(const AIMap&) = delete;

  // Cancels the job and sizes everything to the terrain, every threat 0, nothing dirty.
  void Reset();
  // Takes the job back (waits for a running one to stop), then drops every event and change.
  void Cancel();
  // Queued or running: the main thread must leave the map alone.
  bool IsBusy() const;
  // The number of worker threads of the pool (0: the main thread does the work).
  int WorkerCount() const;
  // Hands the map to the pool; it runs Update there.
  void Submit();

  // Builds an event of the record (main thread). An add needs the record's object; a remove
  // is built from the object's id even after the object is gone, so that no threat stays
  // behind. False when no event was built (no object id, no type).
  bool AddEvent(const AITargetInfo& info, bool remove);
  // Moves incoming to pending (nothing while the job is busy); a remove meets the last pending
  // event with its key, and when that is an add of the same type both are dropped.
  void HandOver();
  // Applies the first pending event; false when there was none.
  bool ApplyEvent();
  // Applies every pending event, while the job is idle.
  void ProcessAllEvents();
  // One budgeted run: up to 8 events, then at most 100 recomputations over at most 16 rows.
  // inBudget: measure against frame budget category 6 and stop when it has no time left (the
  // main thread's form). False when it stopped because a stop was requested.
  bool Update(bool inBudget);
  bool Run() override { return Update(false); }

  // The view distance (m) the next run uses for the reach of the adds it applies; set by the
  // main thread while the job is idle.
  void SetViewDistance(float viewDistance) { viewDistance_ = viewDistance; }

  int Size() const { return size_; }
  float SquareSize() const { return squareSize_; }
  // The raw cell (bytes 0 to 2 the threat components); 0 outside the grid. Any thread.
  int32_t GetCell(int x, int z) const;
  bool IsDirty(int x, int z) const { return dirty_ && dirty_->Get(x, z) != 0; }
  // Recomputes the square from the events in force (what Update does for a dirty square).
  void RecomputeSquare(int x, int z);

  // The lists, for the main thread while the job is idle.
  const AutoArray<ThreatChange>& Changed() const { return changed_; }
  void ClearChanged() { changed_.Clear(); }
  void FreeFinished() { finished_.clear(); }
  int IncomingCount() const { return static_cast<int>(incoming_.size()); }
  int PendingCount() const { return static_cast<int>(pending_.size()); }
  int ActiveCount() const { return static_cast<int>(active_.size()); }
  int FinishedCount() const { return static_cast<int>(finished_.size()); }
  // The squares the last Update examined and recomputed.
  int LastExamined() const { return lastExamined_; }
  int LastRecomputed() const { return lastRecomputed_; }
  int LastRows() const { return lastRows_; }
  int RowCursor() const { return row_; }
  int ColumnCursor() const { return column_; }

private:
  using EventList = std::vector<std::unique_ptr<ThreatEvent>>;
  // The events in force as the recomputation reads them, side by side in one block: most
  // squares lie beyond most enemies' reach, so the distance test comes first and reads little.
  struct InForce {
    int32_t x, z;
    float reach2;
    Vector3 pos, dir;
    const EntityAIType* type;
    // The columns of the current row the event may reach (set for the row's events).
    int32_t x0, x1;
  };
  void RebuildInForce();

  // The reach of a type for the view distance of this run; 0 for a type without weapons.
  float ReachOf(const EntityAIType& type) const;
  void MarkCircle(int x, int z, float reach);
  // Examines one square of the current row at the cursor; true when it was recomputed.
  bool ExamineAtCursor();
  bool OutOfTime(bool inBudget) const;

  AIMapTerrain* terrain_;
  JobManager* jobs_;
  int32_t row_ = 0;
  int32_t column_ = 0;
  EventList pending_;
  EventList active_;
  std::vector<InForce> inForce_;
  // The events in force that reach row `rowInForceZ_` (in their order above; -1: none chosen
  // yet): the squares of a row are recomputed one after another, and most enemies reach few rows.
  std::vector<InForce> rowInForce_;
  int32_t rowInForceZ_ = -1;
  AutoArray<uint8_t> rowDirty_;
  std::unique_ptr<QuadTree<uint8_t>> dirty_;
  std::unique_ptr<std::atomic<int32_t>[]> threat_;
  int32_t size_ = 0;
  float squareSize_ = 50.0f;
  EventList incoming_;
  AutoArray<ThreatChange> changed_;
  EventList finished_;
  // Set by the main thread while the job is idle; the job reads it as the run's snapshot.
  float viewDistance_ = 1200.0f;
  float runViewDistance_ = 1200.0f;
  int lastExamined_ = 0;
  int lastRecomputed_ = 0;
  int lastRows_ = 0;
};
