/*
 * Keeps a matrix of looks: rows are entities that units observe from, columns are candidate
 * targets, and a cell holds the result and time of the last look. Prepare must run before Step, as
 * it brings rows, columns and the frame's parties up to date. Step then evaluates the cells that
 * are due through the observer's group and notes the outcome, which GetVisibility and
 * GetLastSeenTime read. An entity also stores its own row index, so the methods that add or remove
 * rows have to keep both sides in step.
 */
#include "sim/ai/targets/sensor_list.hpp"

#include <algorithm>

#include "entity/entity.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"

// An entity with a row index of 0 or more counts as listed and is left alone. The first freed row
// is used again before a new one is added, and its cells are cleared so that the newcomer does not
// inherit the looks of the former holder.
void SensorList::AddRow(Entity* entity) {
  if (!entity || entity->GetSensorRowIndex() >= 0) return;
  int row = -1;
  for (int i = 0; i < rows_.Size() && row < 0; i++) {
    if (rows_[i].IsNull()) row = i;
  }
  if (row >= 0) {
    rows_[row] = entity;
  } else {
    row = rows_.Add(SoftLink<Entity>(entity));
  }
  entity->SetSensorRowIndex(row);
  schedule_.Grow(rows_.Size(), schedule_.Columns());
  schedule_.ClearRow(row);
}

// Searches by link and skips freed rows, so a null entity gives -1.
int SensorList::GetRow(const Entity* entity) const {
  for (int i = 0; i < rows_.Size(); i++) {
    if (!rows_[i].IsNull() && rows_[i].GetLink() == entity) return i;
  }
  return -1;
}

void SensorList::RemoveRow(Entity* entity) {
  const int row = GetRow(entity);
  if (row >= 0) {
    rows_[row].Free();
    schedule_.ClearRow(row);
  }
  // Reset even when no row was found, since AddRow turns away an entity whose index is not
  // negative.
  if (entity) entity->SetSensorRowIndex(-1);
}

void SensorList::Cleanup() {
  // The indices must be reset while the links still exist; otherwise AddRow would refuse these
  // entities later.
  for (int i = 0; i < rows_.Size(); i++) {
    if (Entity* e = rows_[i].GetLink()) e->SetSensorRowIndex(-1);
  }
  rows_.Clear();
  columns_.clear();
  columnKeys_.clear();
  listed_.clear();
  columnOf_.clear();
  schedule_.Resize(0, 0);
  schedule_.Queue().clear();
}

int SensorList::RowCount() const {
  int n = 0;
  for (int i = 0; i < rows_.Size(); i++) {
    if (!rows_[i].IsNull()) n++;
  }
  return n;
}

// --- The matrix -------------------------------------------------------------------------------

AIBrain* SensorList::ObserverOf(const Entity* entity) {
  const auto* ai = dynamic_cast<const EntityAI*>(entity);
  AIBrain* brain = ai ? ai->ObserverBrain() : nullptr;
  // Only a living unit whose own vehicle is this very entity observes through it.
  if (!brain || !brain->IsAlive() || brain->GetVehicle() != entity) return nullptr;
  return brain;
}

// An observer without a row of his own uses the row of the vehicle he is in. Null when either side
// is not in the matrix.
const SensorCell* SensorList::PairCell(const Entity* observer, const Entity* object) const {
  if (!observer || !object) return nullptr;
  int row = GetRow(observer);
  if (row < 0) {
    const auto* vehicle = dynamic_cast<const Entity*>(observer->GetInVehicleLink());
    row = vehicle ? GetRow(vehicle) : -1;
  }
  const int column = GetColumn(object);
  if (row < 0 || column < 0 || row >= schedule_.Rows() || column >= schedule_.Columns()) return nullptr;
  return &schedule_.Cell(row, column);
}

float SensorList::GetVisibility(const Entity* observer, const Entity* object) const {
  const SensorCell* cell = PairCell(observer, object);
  // A pair without a cell counts as fully visible.
  return cell ? cell->second : 1.0f;
}

// Gives milliseconds. A pair without a cell gives `now`, a target never seen Time::kMin. With a
// last look at 100 s, a sighting at 99.5 s still gives `now`, but one at 98 s gives 98000.
int32_t SensorList::GetLastSeenTime(const Entity* observer, const Entity* object, int32_t now) const {
  const SensorCell* cell = PairCell(observer, object);
  if (!cell) return now;
  if (cell->lastSeen.Ms() <= Time::kMin) return Time::kMin;
  if (!cell->tested) return now;
  // Seen at the last look (within its second): seen still.
  if (!(cell->lastSeen < cell->lastCheck - 1.0f)) return now;
  return cell->lastSeen.Ms();
}

int SensorList::GetColumn(const Entity* entity) const {
  auto it = columnOf_.find(entity);
  // The map is keyed by address and can still hold an entity that has died, so a column whose link
  // is null counts as not found.
  if (it == columnOf_.end() || columns_[it->second].IsNull()) return -1;
  return it->second;
}

bool SensorList::Serves(const AIBrain& unit, const Entity* sensor) const {
  if (!sensor) return false;
  const int row = sensor->GetSensorRowIndex();
  // The index stored in the entity is trusted only if that row links back to the same entity.
  if (row < 0 || row >= rows_.Size() || rows_[row].GetLink() != sensor) return false;
  return ObserverOf(sensor) == &unit;
}

namespace {

// How both parties looked at a cell's test, for telling later how far each has changed.
void RememberSeenStates(const SensorParty& observer, const SensorParty& target, SensorCell& cell) {
  if (observer.entity) observer.entity->GetSeenState(cell.observerSeen);
  if (target.entity) target.entity->GetSeenState(cell.targetSeen);
}

}  // namespace

namespace {

template <class Record>
void FillOwner(Record& record, const AIBrain* brain, EntityAI* entity) {
  const AIGroup* group = brain ? brain->GetGroup() : nullptr;
  const AICenter* centre = group ? group->GetCenter() : nullptr;
  record.brain = brain;
  record.group = group;
  record.centre = centre;
  auto* armed = dynamic_cast<EntityAIFull*>(entity);
  // An entity that is no EntityAIFull counts as unarmed. Without a centre the flag is false.
  record.unarmedCivilian = centre && centre->GetSide() == 3 && !(armed && armed->HasWeapons());
}

}  // namespace

// Works in two passes: the first marks the column of each candidate, adding what is new, and the
// second frees the columns left unmarked. `viewed` is kept for FillRecords.
void SensorList::Prepare(const AutoArray<EntityAI*>& candidates, const Object* viewed) {
  viewed_ = viewed;
  // Columns: those gone or no longer listed leave; new candidates take a free column.
  std::fill(listed_.begin(), listed_.end(), uint8_t{0});
  for (int i = 0; i < candidates.Size(); i++) {
    EntityAI* e = candidates[i];
    if (!e) continue;
    int column = GetColumn(e);
    if (column < 0) {
      // The address may still map to the column of a dead entity, so that entry goes before the
      // new one is made.
      columnOf_.erase(e);
      for (int c = 0; c < static_cast<int>(columns_.size()) && column < 0; c++) {
        // A dead entity's column has a null link but keeps its key until the second pass below, so
        // both must be empty before the column is used again.
        if (columns_[c].IsNull() && columnKeys_[c] == nullptr) column = c;
      }
      if (column < 0) {
        column = static_cast<int>(columns_.size());
        columns_.emplace_back();
        columnKeys_.push_back(nullptr);
        listed_.push_back(0);
      }
      columns_[column] = SoftLink<Entity>(e);
      columnKeys_[column] = e;
      columnOf_[e] = column;
      schedule_.Grow(schedule_.Rows(), static_cast<int>(columns_.size()));
      // Wipes the looks at the column's former holder.
      schedule_.ClearColumn(column);
    }
    listed_[column] = 1;
    // A unit that observes through the candidate senses from its row.
    if (ObserverOf(e)) AddRow(e);
  }
  for (int c = 0; c < static_cast<int>(columns_.size()); c++) {
    if (listed_[c] || columnKeys_[c] == nullptr) continue;
    // A new entity at a dead one's address has its own column by now.
    auto it = columnOf_.find(columnKeys_[c]);
    if (it != columnOf_.end() && it->second == c) columnOf_.erase(it);
    columnKeys_[c] = nullptr;
    columns_[c].Free();
    schedule_.ClearColumn(c);
  }
  schedule_.Grow(rows_.Size(), static_cast<int>(columns_.size()));

  // The parties of this frame.
  for (int r = 0; r < rows_.Size(); r++) {
    SensorParty& party = schedule_.Row(r);
    Entity* e = rows_[r].GetLink();
    // Rows and columns that have lost their entity stay in place with exists = false, so that
    // indices remain valid. Step skips them by this flag.
    party.exists = e != nullptr;
    AIBrain* brain = e ? ObserverOf(e) : nullptr;
    party.hasBrainVehicle = brain != nullptr;
    party.position = e ? e->Position() : Vector3(0, 0, 0);
    party.entity = DynCast<EntityAI>(e);
  }
  for (int c = 0; c < static_cast<int>(columns_.size()); c++) {
    SensorParty& party = schedule_.Column(c);
    Entity* e = columns_[c].GetLink();
    party.exists = e != nullptr;
    party.hasBrainVehicle = false;
    party.position = e ? e->Position() : Vector3(0, 0, 0);
    party.entity = DynCast<EntityAI>(e);
  }
}

void SensorList::FillRecords() {
  // Starting from fresh records leaves the default values in rows whose entity is gone.
  rowRecords_.assign(rows_.Size(), SensorRowRecord{});
  for (int r = 0; r < rows_.Size(); r++) {
    auto* e = dynamic_cast<EntityAI*>(rows_[r].GetLink());
    if (!e) continue;
    SensorRowRecord& record = rowRecords_[r];
    const AIBrain* brain = e->EffectiveCommanderBrain();
    FillOwner(record, brain, e);
    record.notViewed = brain && brain->GetVehicle() != viewed_;
  }
  columnRecords_.assign(columns_.size(), SensorColumnRecord{});
  for (int c = 0; c < static_cast<int>(columns_.size()); c++) {
    auto* e = dynamic_cast<EntityAI*>(columns_[c].GetLink());
    if (!e) continue;
    SensorColumnRecord& record = columnRecords_[c];
    // Columns ask for CommanderUnit, where rows take EffectiveCommanderBrain.
    const AIBrain* brain = e->CommanderUnit();
    FillOwner(record, brain, e);
    record.radius = e->GetRadius();
    record.brainTest = brain && brain->IsAlive();
  }
}

// Sets cell.second to 1 if the target is sensed, else 0, and returns the interval until the next
// look. Pairs that cannot be tested get the longest one: no target, no observing unit or group, or
// a unit whose sensing is not kScan.
float SensorList::EvaluateCell(int row, int column, SensorCell& cell) {
  cell.second = 0.0f;
  Entity* observer = row >= 0 && row < rows_.Size() ? rows_[row].GetLink() : nullptr;
  Entity* target = column >= 0 && column < static_cast<int>(columns_.size()) ? columns_[column].GetLink() : nullptr;
  AIBrain* unit = observer ? ObserverOf(observer) : nullptr;
  AIGroup* group = unit ? unit->GetGroup() : nullptr;
  if (!target || !group || group->VehicleSensingOf(*unit) != AIGroup::VehicleSensing::kScan) {
    return kFarIntervalMax;
  }
  // The context belongs to the observer, so it is built once and serves the following cells of the
  // same row. Step sets contextRow_ to -1 to keep a context from outliving its pass.
  if (contextRow_ != row) {
    context_ = SensorContext();
    group->MakeSensorContext(*unit, context_);
    contextRow_ = row;
  }
  TargetNormal* knowledge = group->GetTargets().Find(target);
  // A target that is not in the group's list is not tested and does not add to evaluated_.
  if (!knowledge || !context_.sensor) return kFarIntervalMax;
  evaluated_++;
  // These references keep the knowledge and the unit alive for the length of SenseKnowledge,
  // should that call release them elsewhere.
  Ref<TargetNormal> held(knowledge);
  Ref<AIBrain> heldUnit(unit);
  if (group->SenseKnowledge(*unit, context_, *knowledge, 0.0f)) {
    cell.second = 1.0f;
    return kNearInterval;
  }
  // The farther the target is beyond sensing range, the later the next look. An unseen target
  // within range has a negative gap, which the clamp turns into the near interval.
  const float gap = target->Position().Distance(context_.sensor->Position()) - context_.sensingRange;
  return std::clamp(gap * kFarIntervalPerMetre, kNearInterval, kFarIntervalMax);
}

namespace {

// A look at the cell at `at`: tested then, and seen then when it reached the target.
void NoteLook(SensorCell& cell, Time at) {
  cell.lastCheck = at;
  cell.tested = true;
  // Reads the result in cell.second, so it must follow EvaluateCell. On a miss lastSeen keeps the
  // earlier sighting.
  if (cell.second > 0.0f) cell.lastSeen = at;
}

}  // namespace

// Runs in two passes: cells that RefreshRecords hands to `evaluate` come first, then the requests
// queued row by row. Both store the interval, the time, the positions and the seen states, against
// which later changes can be measured.
void SensorList::Step(Time at) {
  contextRow_ = -1;
  FillRecords();
  // A recomputed cell counts as looked at now: it is not queued again in the same frame.
  const SensorSchedule::Evaluate evaluate = [this, at](int row, int column, SensorCell& cell) {
    if (!schedule_.Column(column).exists) return;
    cell.interval = EvaluateCell(row, column, cell);
    NoteLook(cell, at);
    cell.observerAt = schedule_.Row(row).position;
    cell.targetAt = schedule_.Column(column).position;
    RememberSeenStates(schedule_.Row(row), schedule_.Column(column), cell);
  };
  schedule_.RefreshRecords(rowRecords_, columnRecords_, evaluate);
  std::vector<SensorSchedule::Request>& queue = schedule_.Queue();
  queue.clear();
  for (int r = 0; r < schedule_.Rows(); r++) {
    if (schedule_.Row(r).exists) schedule_.ScheduleRow(r, at);
  }
  // Makes the second pass build its contexts anew instead of taking over the last one of the first
  // pass.
  contextRow_ = -1;
  for (const SensorSchedule::Request& q : queue) {
    SensorCell& cell = schedule_.Cell(q.row, q.column);
    cell.interval = EvaluateCell(q.row, q.column, cell);
    NoteLook(cell, at);
    cell.observerAt = schedule_.Row(q.row).position;
    cell.targetAt = schedule_.Column(q.column).position;
    RememberSeenStates(schedule_.Row(q.row), schedule_.Column(q.column), cell);
    // Its request is served, so the mark is taken off.
    cell.queued = 0;
  }
  queue.clear();
  contextRow_ = -1;
}
