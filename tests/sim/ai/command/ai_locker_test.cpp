// Position locks: the discs of lock cells a standing unit takes (outer and inner counters, the
// on-foot rule), the radius cut with its report, the balance of locks and unlocks, short stops,
// and the test that lets a unit through its own lock.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/math/time_values.hpp"
#include "sim/ai/command/ai_locker.hpp"
#include "sim/ai/targets/lock_cache.hpp"
#include "terrain/road.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace ai_locker_test {
namespace {

// The default cache: 32 squares of 50 m, lock cells of 1.5625 m.
constexpr float kGrid = 50.0f;
constexpr float kCell = kGrid / 32.0f;

class ClockScope {
public:
  ClockScope() : saved_(now) {}
  ~ClockScope() { now = saved_; }
  void Set(float seconds) { now = Time(static_cast<int32_t>(std::lrint(seconds * 1000.0f))); }

private:
  Time saved_;
};

// The centre of lock cell (i, j).
Vector3 CellCentre(int i, int j) { return Vector3((i + 0.5f) * kCell, 0.0f, (j + 0.5f) * kCell); }

// The number of cells around (ci, cj) whose byte, masked, is not 0.
int CountLocked(const LockCache& cache, int ci, int cj, int mask) {
  int n = 0;
  for (int i = ci - 40; i <= ci + 40; i++) {
    for (int j = cj - 40; j <= cj + 40; j++) n += (cache.IsLocked(i, j, false) & mask) != 0;
  }
  return n;
}

// The cells of a disc counted straight from its definition: within `reach` cells of p's cell,
// inside the map and with centres nearer than r, or p's cell.
int DiscByDefinition(const Vector3& p, float r, int reach = 40) {
  const int ci = static_cast<int>(std::floor(p.x / kCell)), cj = static_cast<int>(std::floor(p.z / kCell));
  int n = 0;
  for (int i = ci - reach; i <= ci + reach; i++) {
    for (int j = cj - reach; j <= cj + reach; j++) {
      if (i < 0 || j < 0) continue;
      const Vector3 c = CellCentre(i, j);
      const float dx = c.x - p.x, dz = c.z - p.z;
      n += (dx * dx + dz * dz < r * r) || (i == ci && j == cj);
    }
  }
  return n;
}

}  // namespace

TEST(PositionLock, DiscsOfOuterAndInnerLocksBySizeAndSoldier) {
  struct Case {
    const char* name;
    float size;
    bool soldier;
    float inner;
  };
  const Case cases[] = {
      {"soldier: inner 1 m", 4.0f, true, 1.0f},
      {"vehicle of ground radius 2: size 5.5, inner max(4, 3.3)", 5.5f, false, 4.0f},
      {"large vehicle: inner 0.6 x 12", 12.0f, false, 7.2f},
  };
  const Vector3 p = CellCentre(400, 300) + Vector3(0.3f, 0.0f, -0.2f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LockCache cache;
    AILocker locker;
    locker.LockAt(cache, p, c.size, c.soldier, false, 0.0f);
    EXPECT_TRUE(locker.IsLocked());
    EXPECT_FLOAT_EQ(locker.GetInnerRadius(), c.inner);
    EXPECT_EQ(CountLocked(cache, 400, 300, 0x0F), DiscByDefinition(p, c.size));
    EXPECT_EQ(CountLocked(cache, 400, 300, 0xF0), DiscByDefinition(p, c.inner));
    // The on-foot rule: a unit on foot reads the inner counter alone.
    const Vector3 ring = p + Vector3(0.5f * (c.size + c.inner), 0.0f, 0.0f);
    const int x = LockCellOf(ring.x, kGrid), z = LockCellOf(ring.z, kGrid);
    EXPECT_EQ(cache.IsLocked(x, z, false), 0x01);
    EXPECT_EQ(cache.IsLocked(x, z, true), 0);
    EXPECT_EQ(cache.IsLocked(400, 300, false), 0x11);
    EXPECT_EQ(cache.IsLocked(400, 300, true), 0x10);
    EXPECT_TRUE(IsPointLockedAgainst(cache, nullptr, ring, false));
    EXPECT_FALSE(IsPointLockedAgainst(cache, nullptr, ring, true));
    EXPECT_TRUE(IsPointLockedAgainst(cache, nullptr, p, true));
    // The owner's own lock alone does not hold it; anyone else's does.
    EXPECT_FALSE(IsPointLockedAgainst(cache, &locker, ring, false));
    EXPECT_FALSE(IsPointLockedAgainst(cache, &locker, p, false));
    AILocker stranger;
    EXPECT_TRUE(IsPointLockedAgainst(cache, &stranger, p, false));
  }
}

TEST(PositionLock, LockCellsRoundHalvesToEven) {
  // v = x x 32 / 50 - 0.5 to the nearest, halves to even: the whole part except on exact odd
  // boundaries.
  EXPECT_EQ(LockCellOf(0.0f, kGrid), 0);           // -0.5 -> 0 (even)
  EXPECT_EQ(LockCellOf(kCell * 0.7f, kGrid), 0);   // 0.2
  EXPECT_EQ(LockCellOf(kCell * 1.0f, kGrid), 0);   // 0.5 -> 0
  EXPECT_EQ(LockCellOf(kCell * 1.2f, kGrid), 1);
  EXPECT_EQ(LockCellOf(kCell * 3.0f, kGrid), 2);   // 2.5 -> 2
  EXPECT_EQ(LockCellOf(kCell * 2.0f, kGrid), 2);   // 1.5 -> 2
  EXPECT_EQ(LockCellOf(-kCell * 0.2f, kGrid), -1);
}

TEST(PositionLock, ARadiusBeyondTheWidestDiscIsCutAndReported) {
  struct Case {
    float radius;
    int cells;
    bool reported;
  };
  const Case cases[] = {
      {4.0f, 3, false},    // 4 x 0.64 + 0.5 = 3.06
      {0.0f, 0, false},    // 0.5 -> 0 (even)
      {-3.0f, 0, false},   // negative: 0
      {48.0f, 31, false},  // 31.22
      {48.5f, 32, true},   // 31.54 rounds to the 32 cells of 50 m
      {60.0f, 32, true},
      {std::numeric_limits<float>::infinity(), 32, true},
      {std::numeric_limits<float>::quiet_NaN(), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    test_support::RecordingFrameFunctions recorder;
    EXPECT_EQ(LockDiscCells(c.radius, kGrid), c.cells);
    bool seen = false;
    for (const std::string& line : recorder.Logs()) seen = seen || line.rfind("Bad lock radius ", 0) == 0;
    EXPECT_EQ(seen, c.reported);
  }
  // A lock of a bad radius takes the widest disc only, and leaves nothing behind.
  test_support::RecordingFrameFunctions recorder;
  LockCache cache;
  AILocker locker;
  const Vector3 p = CellCentre(500, 500);
  locker.LockAt(cache, p, 60.0f, false, false, 0.0f);
  EXPECT_EQ(CountLocked(cache, 500, 500, 0x0F), DiscByDefinition(p, 60.0f, 32));
  ASSERT_FALSE(recorder.Logs().empty());
  EXPECT_EQ(recorder.Logs().front(), "Bad lock radius 60");
  locker.Unlock();
  EXPECT_TRUE(cache.IsEmpty());
}

TEST(PositionLock, LocksAndUnlocksBalanceAndFieldsLeaveTheCache) {
  ClockScope clock;
  clock.Set(1000.0f);
  LockCache cache;
  AILocker a, b;
  // A lock across the corner of four squares takes four fields.
  const Vector3 corner(100.0f, 0.0f, 100.0f);
  a.LockAt(cache, corner, 5.5f, false, false, 0.0f);
  EXPECT_EQ(cache.GetFieldCount(), 4);
  b.LockAt(cache, corner + Vector3(2.0f, 0.0f, 0.0f), 5.5f, false, false, 0.0f);
  const int x = LockCellOf(corner.x + 1.0f, kGrid), z = LockCellOf(corner.z, kGrid);
  EXPECT_EQ(cache.IsLocked(x, z, false), 0x22);
  // Overlapping locks hold even their owners back.
  EXPECT_TRUE(IsLockCellLockedAgainst(cache, &a, x, z, false));
  // A small move keeps the lock; a larger one moves it.
  a.LockAt(cache, corner + Vector3(0.3f, 0.0f, 0.3f), 5.5f, false, false, 0.0f);
  EXPECT_EQ(a.GetPosition().x, corner.x);
  a.LockAt(cache, corner + Vector3(0.0f, 0.0f, 30.0f), 5.5f, false, false, 0.0f);
  EXPECT_EQ(a.GetPosition().z, corner.z + 30.0f);
  EXPECT_EQ(cache.IsLocked(x, z, false), 0x11);
  b.Unlock();
  b.Unlock();  // nothing more
  a.Unlock();
  EXPECT_TRUE(cache.IsEmpty());
  EXPECT_EQ(CountLocked(cache, 64, 64, 0xFF), 0);
  // At the map's edge only the cells inside are locked, and unlocked again without a report.
  test_support::RecordingFrameFunctions recorder;
  a.LockAt(cache, Vector3(1.0f, 0.0f, 1.0f), 5.5f, false, false, 0.0f);
  EXPECT_EQ(CountLocked(cache, 0, 0, 0x0F), DiscByDefinition(Vector3(1.0f, 0.0f, 1.0f), 5.5f));  // 15 cells
  a.Unlock();
  EXPECT_TRUE(cache.IsEmpty());
  EXPECT_TRUE(recorder.Logs().empty());
  // A nibble saturates at 15; the 16th unlock finds 0.
  AILocker many[16];
  for (AILocker& l : many) l.LockAt(cache, corner, 4.0f, false, false, 0.0f);
  EXPECT_EQ(cache.IsLocked(LockCellOf(corner.x, kGrid), LockCellOf(corner.z, kGrid), false), 0xFF);
  for (AILocker& l : many) l.Unlock();
  EXPECT_TRUE(cache.IsEmpty());
}

TEST(PositionLock, AStopSoonAfterAnUnlockIsAShortStop) {
  ClockScope clock;
  clock.Set(500.0f);
  LockCache cache;
  AILocker locker;
  const Vector3 p(300.0f, 0.0f, 300.0f);
  locker.LockAt(cache, p, 5.5f, false, true, 0.0f);
  EXPECT_FALSE(locker.IsShortStop());  // it never unlocked
  locker.Unlock();
  locker.MarkUnlockTime();
  clock.Set(510.0f);
  locker.LockAt(cache, p, 5.5f, false, true, 0.0f);
  EXPECT_TRUE(locker.IsShortStop());
  locker.Unlock();
  locker.LockAt(cache, p, 5.5f, false, false, 0.0f);  // no driver: never short
  EXPECT_FALSE(locker.IsShortStop());
  clock.Set(531.0f);
  locker.LockAt(cache, p, 5.5f, false, true, 0.0f);  // 21 s after: a standing lock, in place
  EXPECT_FALSE(locker.IsShortStop());
  EXPECT_EQ(cache.IsLocked(LockCellOf(p.x, kGrid), LockCellOf(p.z, kGrid), false), 0x11);
  locker.Unlock();
  EXPECT_TRUE(cache.IsEmpty());
}

TEST(PositionLock, ALockKnowsItsHoldersAndTellsAShortStopApart) {
  ClockScope clock;
  clock.Set(500.0f);
  LockCache cache;
  // A crewed vehicle that has just stopped (a short stop) and, 7 m east of it, an empty one;
  // locks of 5.5 m, inner discs of 4 m.
  AILocker crewed, empty;
  const Vector3 p(300.0f, 0.0f, 300.0f), q(307.0f, 0.0f, 300.0f);
  crewed.MarkUnlockTime();
  crewed.LockAt(cache, p, 5.5f, false, true, 0.0f);
  empty.LockAt(cache, q, 5.5f, false, false, 0.0f);
  ASSERT_TRUE(crewed.IsShortStop());
  struct Row {
    const char* what;
    Vector3 at;
    const AILocker* own;
    bool onFoot;
    bool shortStop;
  };
  const Row rows[] = {
      {"the crewed one's centre", p, nullptr, false, true},
      {"where both locks reach", Vector3(303.5f, 0.0f, 300.0f), nullptr, false, true},
      {"the empty one's centre", q, nullptr, false, false},
      {"only the crewed one's outer disc, for a vehicle", Vector3(297.5f, 0.0f, 296.0f), nullptr, false, true},
      {"only the crewed one's outer disc, for a unit on foot", Vector3(297.5f, 0.0f, 296.0f), nullptr, true, false},
      {"the crewed one's own lock, for itself", Vector3(297.5f, 0.0f, 296.0f), &crewed, false, false},
      {"free ground", Vector3(320.0f, 0.0f, 320.0f), nullptr, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(IsPointAShortStopAgainst(cache, r.own, r.at, r.onFoot), r.shortStop);
  }
  EXPECT_TRUE(IsPointLockedAgainst(cache, nullptr, q, false));
  // Standing on for 20 s after it last moved, its stop is no longer a short one.
  clock.Set(521.0f);
  crewed.LockAt(cache, p, 5.5f, false, true, 0.0f);
  EXPECT_TRUE(IsPointLockedAgainst(cache, nullptr, p, false));
  EXPECT_FALSE(IsPointAShortStopAgainst(cache, nullptr, p, false));
  // An unlocked holder, and one that goes without unlocking, are no holders any more.
  crewed.Unlock();
  crewed.MarkUnlockTime();
  crewed.LockAt(cache, p, 5.5f, false, true, 0.0f);
  EXPECT_TRUE(IsPointAShortStopAgainst(cache, nullptr, p, false));
  crewed.Unlock();
  EXPECT_FALSE(IsPointAShortStopAgainst(cache, nullptr, p, false));
  {
    AILocker gone;
    gone.MarkUnlockTime();
    gone.LockAt(cache, q, 5.5f, false, true, 0.0f);
    EXPECT_TRUE(IsPointAShortStopAgainst(cache, nullptr, q, false));
  }
  EXPECT_FALSE(IsPointAShortStopAgainst(cache, nullptr, q, false));
  empty.Unlock();
}

TEST(PositionLock, FieldsOutliveTheirCacheSafely) {
  AILocker locker;
  {
    LockCache cache;
    locker.LockAt(cache, Vector3(200.0f, 0.0f, 200.0f), 5.5f, false, false, 0.0f);
  }
  locker.Unlock();  // the fields forget the cache that went first
  EXPECT_FALSE(locker.IsLocked());
}

// A road along x at z = 300 through the middle of the map, and a second one crossing it.
class RoadLocks : public ::testing::Test {
protected:
  void SetUp() override {
    RoadLink along, across;
    along.points.Add(Vector3(260, 0, 300));
    along.points.Add(Vector3(340, 0, 300));
    along.pointTypes.Add(0);
    along.pointTypes.Add(1);
    along.transform = Matrix4P(M3Identity, Vector3(300, 0, 300));
    across.points.Add(Vector3(310, 0, 260));
    across.points.Add(Vector3(310, 0, 340));
    across.transform = Matrix4P(M3Identity, Vector3(310, 0, 300));
    net_.Add(5, 5, along);
    net_.Add(5, 5, across);
    cache_.SetRoadNet(&net_);
  }
  const RoadLink& Along() const { return net_.Links(5, 5)[0]; }
  const RoadLink& Across() const { return net_.Links(5, 5)[1]; }
  std::vector<int> Cells() const {
    std::vector<int> out;
    for (int i = 150; i < 250; i++) {
      for (int j = 150; j < 250; j++) out.push_back(cache_.IsLocked(i, j, false));
    }
    return out;
  }
  RoadNet net_{32};
  LockCache cache_;
};

TEST_F(RoadLocks, AVehicleLocksTheRoadsItStandsOnAndRelocksThemFromItsState) {
  ClockScope clock;
  clock.Set(100.0f);
  AILocker locker;
  // On the crossing: both roads hold it (3 m either side of the centre lines).
  locker.LockAt(cache_, Vector3(309, 0, 301), 5.5f, false, true, 0.5f);
  EXPECT_EQ(Along().GetLockState(false), 0x11);
  EXPECT_EQ(Across().GetLockState(false), 0x11);
  EXPECT_EQ(Along().GetLockState(true), 0x10);
  EXPECT_EQ(Along().GetShortStopLockState(false), 0);
  const std::vector<int> cells = Cells();

  AILockState state;
  locker.Unlock(&state);
  EXPECT_EQ(Along().GetLockState(false), 0);
  EXPECT_EQ(Across().GetLockState(false), 0);
  EXPECT_TRUE(cache_.IsEmpty());
  EXPECT_EQ(state.outerRoads.size(), 2u);
  EXPECT_EQ(state.innerRoads.size(), 2u);

  locker.Relock(state);
  EXPECT_TRUE(locker.IsLocked());
  EXPECT_EQ(Along().GetLockState(false), 0x11);
  EXPECT_EQ(Across().GetLockState(false), 0x11);
  EXPECT_EQ(Cells(), cells);
  // A second relock while locked changes nothing.
  locker.Relock(state);
  EXPECT_EQ(Along().GetLockState(false), 0x11);
  locker.Unlock();
  EXPECT_EQ(Along().GetLockState(false), 0);
  EXPECT_TRUE(cache_.IsEmpty());
}

TEST_F(RoadLocks, ShortStopsAndSoldiersCountOnTheirOwnCounters) {
  ClockScope clock;
  clock.Set(100.0f);
  AILocker car, soldier;
  car.LockAt(cache_, Vector3(280, 0, 300), 5.5f, false, true, 0.5f);
  car.Unlock();
  car.MarkUnlockTime();
  clock.Set(110.0f);
  // Ten seconds after it moved, with a driver: a short stop.
  car.LockAt(cache_, Vector3(280, 0, 301), 5.5f, false, true, 0.5f);
  EXPECT_TRUE(car.IsShortStop());
  EXPECT_EQ(Along().GetShortStopLockState(false), 0x11);
  EXPECT_EQ(Along().GetLockState(false), 0);
  // A soldier takes the outer counter only.
  soldier.LockAt(cache_, Vector3(330, 0, 299), 4.0f, true, false, 0.5f);
  EXPECT_EQ(Along().GetLockState(false), 0x01);
  EXPECT_EQ(Along().GetLockState(true), 0);
  EXPECT_TRUE(soldier.InnerRoads().empty());
  // Off the road nothing is counted.
  AILocker away;
  away.LockAt(cache_, Vector3(200, 0, 200), 5.5f, false, false, 0.5f);
  EXPECT_TRUE(away.OuterRoads().empty());
  away.Unlock();
  car.Unlock();
  soldier.Unlock();
  EXPECT_EQ(Along().GetLockState(false) | Along().GetShortStopLockState(false), 0);
}

}  // namespace ai_locker_test
