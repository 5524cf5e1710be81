// Sensor matrix cell scheduling: due times by distance and movement, queueing once, and the
// recomputation of rows and columns whose owners changed.

#include <gtest/gtest.h>

#include <vector>

#include "sim/armed/entity_ai.hpp"
#include "sim/armed/sensing/sensor_schedule.hpp"

namespace {

SensorParty Observer(const Vector3& at) {
  SensorParty p;
  p.exists = p.hasBrainVehicle = true;
  p.position = at;
  return p;
}

}  // namespace

TEST(SensorSchedule, NextCheckTimeByDistanceBand) {
  struct Case {
    float distance, delay;
  };
  // A base interval of 1 s and no movement since the last check.
  const Case cases[] = {{300.0f, 20.0f}, {700.0f, 40.0f}, {30.0f, 2.5f}, {100.0f, 10.0f}, {200.0f, 10.0f}};
  for (const Case& c : cases) {
    SensorCell cell;
    cell.lastCheck = Time(5000);
    cell.interval = 1.0f;
    cell.targetAt = Vector3(c.distance, 0.0f, 0.0f);
    const Time due = SensorNextCheckTime(cell, Observer(Vector3(0, 0, 0)), Vector3(c.distance, 0.0f, 0.0f));
    EXPECT_EQ(due.Ms(), 5000 + static_cast<int>(c.delay * 1000.0f)) << c.distance;
  }
  // Movement brings the check forward; more than the scaled interval makes it due at once.
  SensorCell cell;
  cell.lastCheck = Time(5000);
  cell.interval = 1.0f;
  cell.targetAt = Vector3(300.0f, 0.0f, 0.0f);
  EXPECT_EQ(SensorNextCheckTime(cell, Observer(Vector3(0.5f, 0, 0)), Vector3(300.5f, 0, 0)).Ms(), 15000);
  EXPECT_EQ(SensorNextCheckTime(cell, Observer(Vector3(1.5f, 0, 0)), Vector3(301.0f, 0, 0)).Ms(), 5000);
  // No brain or vehicle: never due.
  SensorParty none;
  none.exists = true;
  EXPECT_EQ(SensorNextCheckTime(cell, none, Vector3(0, 0, 0)).Ms(), Time::kMax);
  // Saturating: a late last check does not wrap.
  cell.lastCheck = Time(Time::kMax - 10);
  EXPECT_EQ(SensorNextCheckTime(cell, Observer(Vector3(0, 0, 0)), Vector3(300, 0, 0)).Ms(), Time::kMax);
}

TEST(SensorSchedule, QueuesDueCellsOnce) {
  SensorSchedule s;
  s.Resize(2, 3);
  s.Row(0) = Observer(Vector3(0, 0, 0));
  s.Row(1) = Observer(Vector3(0, 0, 0));
  for (int c = 0; c < 3; c++) {
    s.Column(c).exists = c != 1;  // column 1 has no target
    s.Column(c).position = Vector3(30.0f, 0.0f, 0.0f);
    for (int r = 0; r < 2; r++) {
      s.Cell(r, c).targetAt = Vector3(30.0f, 0.0f, 0.0f);
      s.Cell(r, c).interval = 1.0f;
    }
  }
  s.ScheduleRow(0, Time(2000));  // due at 2.5 s: nothing yet
  EXPECT_TRUE(s.Queue().empty());
  s.ScheduleRow(0, Time(2500));
  ASSERT_EQ(s.Queue().size(), 2u);
  EXPECT_EQ(s.Queue()[0].column, 0);
  EXPECT_EQ(s.Queue()[1].column, 2);
  s.ScheduleRow(0, Time(9000));  // still queued: not again
  EXPECT_EQ(s.Queue().size(), 2u);
  s.ScheduleColumn(2, Time(9000));  // row 1's cell only
  ASSERT_EQ(s.Queue().size(), 3u);
  EXPECT_EQ(s.Queue()[2].row, 1);
  s.ScheduleRow(5, Time(9000));  // no such row
  EXPECT_EQ(s.Queue().size(), 3u);
}

TEST(SensorSchedule, RecomputesOnlyChangedOwners) {
  SensorSchedule s;
  s.Resize(2, 2);
  for (int i = 0; i < 2; i++) {
    s.Row(i) = Observer(Vector3(0, 0, 0));
    s.Column(i).exists = true;
  }
  int evaluated = 0;
  const SensorSchedule::Evaluate evaluate = [&](int, int, SensorCell& cell) {
    evaluated++;
    cell.interval = 0.5f;
    cell.second = 2.0f;
  };
  int brain = 0, group = 0, tracking = 0;
  std::vector<SensorRowRecord> rows(2);
  std::vector<SensorColumnRecord> columns(2);
  s.RefreshRecords(rows, columns, evaluate);  // as stored: nothing
  EXPECT_EQ(evaluated, 0);
  // A moved observer with the same owners is not recomputed.
  s.Row(0).position = Vector3(100, 0, 0);
  s.RefreshRecords(rows, columns, evaluate);
  EXPECT_EQ(evaluated, 0);
  rows[0].brain = &brain;       // row 0's commander changed: its two cells
  columns[1].tracking = &tracking;  // column 1's tracking object: its two cells
  s.RefreshRecords(rows, columns, evaluate);
  EXPECT_EQ(evaluated, 4);
  EXPECT_FLOAT_EQ(s.Cell(0, 0).interval, 0.5f);
  EXPECT_FLOAT_EQ(s.Cell(1, 1).second, 2.0f);
  EXPECT_FLOAT_EQ(s.Cell(1, 0).interval, 1.0f);
  // The unarmed-civilian flag alone does not change a row; a column's radius does.
  rows[0].unarmedCivilian = true;
  columns[0].radius = 2.0f;
  s.RefreshRecords(rows, columns, evaluate);
  EXPECT_EQ(evaluated, 6);
  // A row without an observer is left alone.
  s.Row(1).exists = false;
  rows[1].group = &group;
  s.RefreshRecords(rows, columns, evaluate);
  EXPECT_EQ(evaluated, 6);
}

namespace {

// An entity that tells a fixed change since any seen state, however far it moved.
class Leaning : public EntityAIFull {
public:
  explicit Leaning(EntityAIType* type) : EntityAIFull(type) {}
  float SeenStateDifference(const EntitySeenState& saved) const override { return change; }
  float change = 0.0f;
};

}  // namespace

TEST(SensorSchedule, AnEntityPartyCountsItsSeenStateChangeInPlaceOfItsDisplacement) {
  Ref<EntityAIType> type(new EntityAIType("leaning"));
  Ref<Leaning> target(new Leaning(type.GetRef())), observer(new Leaning(type.GetRef()));
  SensorCell cell;
  cell.lastCheck = Time(5000);
  cell.interval = 1.0f;
  cell.targetAt = Vector3(300.0f, 0.0f, 0.0f);
  SensorParty looker = Observer(Vector3(0, 0, 0));
  looker.entity = observer.GetRef();
  // Still in place but leaning: 0.5 + 0.5 of the 2 s interval beyond 200 m is gone.
  target->change = 0.5f;
  observer->change = 0.5f;
  EXPECT_EQ(SensorNextCheckTime(cell, looker, Vector3(300.0f, 0, 0), target.GetRef()).Ms(), 15000);
  // Moved far but unchanged by its own measure: not due before the full delay.
  target->change = observer->change = 0.0f;
  EXPECT_EQ(SensorNextCheckTime(cell, looker, Vector3(310.0f, 0, 0), target.GetRef()).Ms(), 25000);
}
