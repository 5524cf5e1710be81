// The AI steering of armed entities: braking, following a hand-fed path, driving to a point
// and stopping there, the stop wait before the engine goes off, the column leader's limit, the
// speed estimate on the world clock, and the entity's default steering.

#include <gtest/gtest.h>

#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/command/ai_locker.hpp"
#include "sim/ai/targets/lock_cache.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/steering/path_following.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr float kNoLimit = std::numeric_limits<float>::max();

class ClockScope {
public:
  ClockScope() : saved_(now) {}
  ~ClockScope() { now = saved_; }
  void Set(float seconds) { now = Time(static_cast<int32_t>(std::lrint(seconds * 1000.0f))); }

private:
  Time saved_;
};

DriveFrame Truck() {
  DriveFrame f;
  f.maxSpeed = 72.0f;  // 20 m/s
  f.brakeDistance = 10.0f;
  f.precision = 2.0f;
  f.steerAhead = 1.0f;
  f.predictTurn = 2.0f;
  f.toleranceNear = 2.0f;
  f.toleranceFar = 10.0f;
  return f;
}

// A straight path north from the origin: a point every 20 m, 2 s apart (10 m/s).
Path NorthPath(int points) {
  Path p;
  for (int i = 0; i < points; i++) p.Add(Vector3(0.0f, 0.0f, 20.0f * i), 2.0f * i);
  return p;
}

// Moves the frame by one step of the output (a point that turns at once).
void Step(DriveFrame& f, const SteeringOutput& out, float dt) {
  const float h = std::atan2(f.direction.x, f.direction.z) + out.headingChange;
  f.direction = Vector3(std::sin(h), 0.0f, std::cos(h));
  f.forwardSpeed = out.speedWanted;
  f.velocity = f.direction * out.speedWanted;
  f.position = f.position + f.velocity * dt;
}

// An entity that drives itself: its own brain is its driver's.
class SelfDriven : public EntityAIFull {
public:
  SelfDriven(EntityType* type, LODShape* shape) : EntityAIFull(type, shape) {}
  AIBrain* PersonBrain() const override { return brain.GetRef(); }
  Entity* DriverPerson() const override { return brain ? const_cast<SelfDriven*>(this) : nullptr; }
  Ref<AIBrain> brain;
};

}  // namespace

TEST(BrakingSpeedLimit, FallsWithTheDistanceAndNeverBelowOne) {
  struct Case {
    float distance, limit;
  };
  // brakeDistance 10, maxSpeed 72 km/h: a = 40 m.
  const Case cases[] = {
      {40.0f, kNoLimit}, {50.0f, kNoLimit}, {39.0f, 19.5f}, {20.0f, 10.0f}, {10.0f, 5.0f},
      {4.0f, 2.0f},  // 0.1 a: d / a
      {3.9f, 2.0f}, {0.0f, 2.0f},  // within 0.1 a: 10 % of the top speed
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(BrakingSpeedLimit(c.distance * c.distance, 10.0f, 72.0f), c.limit) << c.distance;
  }
  // A slow type: 10 % of 18 km/h is 0.5 m/s, lifted to 1.
  EXPECT_FLOAT_EQ(BrakingSpeedLimit(1.0f, 10.0f, 18.0f), 1.0f);
  EXPECT_FLOAT_EQ(BrakingSpeedLimit(36.0f * 36.0f, 10.0f, 18.0f), 4.5f);
}

TEST(FollowPath, TurnsOntoAHandFedPathAndDrivesItsSegmentSpeed) {
  ClockScope clock;
  clock.Set(100.0f);
  const Path path = NorthPath(10);
  DriveFrame f = Truck();
  DriveMemory memory;
  SteeringOutput out;
  // Beside the path, facing along it: the heading turns towards it (left), at the path's speed.
  f.position = Vector3(4.0f, 0.0f, 30.0f);
  EXPECT_FALSE(FollowPath(f, path, 1.0f, memory, out));
  EXPECT_LT(out.headingChange, -0.1f);
  EXPECT_FLOAT_EQ(out.speedWanted, 10.0f);
  // Reversing mirrors the look-ahead point: a point ahead-left becomes a turn to the right.
  SteeringOutput back;
  FollowPath(f, path, -1.0f, memory, back);
  EXPECT_GT(back.headingChange, 0.0f);
  EXPECT_FLOAT_EQ(back.speedWanted, -10.0f);
  // Far off the path the speed falls to 5 % of the top speed (1 m/s), but one off its path
  // point keeps at least maxSpeed / 14.4 to get back.
  f.position = Vector3(15.0f, 0.0f, 30.0f);
  FollowPath(f, path, 1.0f, memory, out);
  EXPECT_FLOAT_EQ(out.speedWanted, 5.0f);
  f.position = Vector3(6.0f, 0.0f, 30.0f);  // f = 1 - 0.95 x 4/8: 10.5 m/s, the segment's 10
  FollowPath(f, path, 1.0f, memory, out);
  EXPECT_FLOAT_EQ(out.speedWanted, 10.0f);
  f.position = Vector3(9.0f, 0.0f, 30.0f);  // f = 1 - 0.95 x 7/8: 3.375 m/s, lifted to 5
  FollowPath(f, path, 1.0f, memory, out);
  EXPECT_FLOAT_EQ(out.speedWanted, 5.0f);
  // A temporary limit holds until its deadline.
  f.position = Vector3(0.0f, 0.0f, 30.0f);
  memory.speedLimit = 3.0f;
  memory.speedLimitUntil = now + 1.0f;
  FollowPath(f, path, 1.0f, memory, out);
  EXPECT_FLOAT_EQ(out.speedWanted, 3.0f);
  clock.Set(101.5f);
  FollowPath(f, path, 1.0f, memory, out);
  EXPECT_FLOAT_EQ(out.speedWanted, 10.0f);
}

TEST(PlanLockDetour, GoesRoundTheLockedStretchOnItsFreerSideAndBackOntoThePath) {
  // A path north along x = 300, a point every 10 m; a driver of radius 3.9 m at z = 310 and
  // lock discs of 8 m (a holder of radius up to 5.5 m) standing round z = 335.
  Path path;
  for (int i = 0; i <= 12; i++) path.Add(Vector3(300, 0, 300.0f + 10.0f * static_cast<float>(i)), static_cast<float>(i));
  constexpr float kRadius = 3.9f, kLock = 8.0f;
  struct Case {
    const char* what;
    std::vector<Vector3> holders;
    int side;  // -1 left of the path, 1 right, 0 no way round
  };
  std::vector<Vector3> wall;
  for (float x = 266.0f; x <= 334.0f; x += 4.0f) wall.push_back(Vector3(x, 0, 335));
  const Case cases[] = {
      {"nothing locked", {}, 0},
      {"on the path: to the left", {Vector3(300, 0, 335)}, -1},
      {"right of the path: to the left", {Vector3(303, 0, 335)}, -1},
      {"left of the path: to the right", {Vector3(297, 0, 335)}, 1},
      {"two in a row", {Vector3(300, 0, 335), Vector3(301, 0, 348)}, -1},
      {"locked 30 m to both sides", wall, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LockCache cache;
    std::vector<AILocker> lockers(c.holders.size());
    for (size_t i = 0; i < c.holders.size(); i++) lockers[i].LockAt(cache, c.holders[i], kLock, false, false, 0.0f);
    PathLocks locks;
    locks.cache = &cache;
    const std::vector<Vector3> way = PlanLockDetour(path, 1.0f, locks, kRadius);
    for (AILocker& locker : lockers) locker.Unlock();
    if (c.side == 0) {
      EXPECT_TRUE(way.empty());
      continue;
    }
    ASSERT_GE(way.size(), 2u);
    // From the driver's path point to the path again past the stretch.
    EXPECT_NEAR(way.front().x, 300.0f, 0.01f);
    EXPECT_NEAR(way.front().z, 310.0f, 0.01f);
    EXPECT_NEAR(way.back().x, 300.0f, 0.01f);
    EXPECT_GT(way.back().z, c.holders.back().z + kLock + kRadius);
    // On the chosen side, every point of it (and between them) more than the driver's radius
    // plus the holder's largest (the lock's size - 2.5) from each holder.
    float farthest = 0.0f;
    for (size_t i = 0; i + 1 < way.size(); i++) {
      farthest = std::max(farthest, (way[i].x - 300.0f) * static_cast<float>(c.side));
      for (const Vector3& holder : c.holders) {
        for (float u : {0.0f, 0.5f}) {
          const Vector3 at = way[i] + (way[i + 1] - way[i]) * u;
          EXPECT_GT(at.DistanceXZ(holder), kRadius + kLock - 2.5f) << "at " << at.x << ", " << at.z;
        }
      }
    }
    EXPECT_GT(farthest, 2.0f);
  }
}

TEST(PlanLockDetour, KeepsOffGroundTheVehicleCannotCross) {
  // Squares of 10 m; a path north along x = 305, in the middle of its square, a point every
  // 10 m; a lock disc of 8 m on it at z = 335 (or 2 m left of it) and a driver of radius 3.9 m.
  // Deep water in the squares left (x 290..300) or right (310..320) of the path's square, which
  // a land vehicle cannot cross: the way round takes the other side, or there is none.
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(64, 10.0f);
  Landscape* const previous = TheLandscape;
  TheLandscape = &land;
  Ref<EntityAIType> type = new EntityAIType("DetourTruck");
  Ref<LODShape> model = new LODShape;
  model->SetBoundingSphere(3.9f);
  Ref<EntityAIFull> truck = new EntityAIFull(type.GetRef(), model.GetRef());
  Ref<AIBrain> driver = new AIBrain(truck.GetRef());
  Path path;
  for (int i = 0; i <= 12; i++) path.Add(Vector3(305, 0, 300.0f + 10.0f * static_cast<float>(i)), static_cast<float>(i));
  constexpr float kRadius = 3.9f, kLock = 8.0f;
  constexpr int kLeft = 29, kRight = 31;
  struct Case {
    const char* what;
    float holderX;
    std::vector<int> water;  // square columns of deep water
    int side;                // -1 left of the path, 1 right, 0 no way round
  };
  const Case cases[] = {
      {"dry ground: to the left", 305, {}, -1},
      {"water on the left: to the right", 305, {kLeft}, 1},
      {"held left of the path, water on the right: to the left", 303, {kRight}, -1},
      {"water on both sides: none", 305, {kLeft, kRight}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int x : c.water) {
      for (int z = 20; z < 50; z++) land.SetGeography(x, z, 3);
    }
    LockCache cache(&land);
    AILocker locker;
    const Vector3 holder(c.holderX, 0, 335);
    locker.LockAt(cache, holder, kLock, false, false, 0.0f);
    PathLocks locks;
    locks.cache = &cache;
    locks.ground = driver.GetRef();
    const std::vector<Vector3> way = PlanLockDetour(path, 1.0f, locks, kRadius);
    // Without the driver's ground every row goes round: the water alone turns it.
    PathLocks anyGround = locks;
    anyGround.ground = nullptr;
    EXPECT_FALSE(PlanLockDetour(path, 1.0f, anyGround, kRadius).empty());
    locker.Unlock();
    for (int x : c.water) {
      for (int z = 20; z < 50; z++) land.SetGeography(x, z, 0);
    }
    if (c.side == 0) {
      EXPECT_TRUE(way.empty());
      continue;
    }
    ASSERT_GE(way.size(), 2u);
    float farthest = 0.0f;
    for (const Vector3& at : way) {
      farthest = std::max(farthest, (at.x - 305.0f) * static_cast<float>(c.side));
      const int square = static_cast<int>(std::floor(at.x / 10.0f));
      EXPECT_EQ(std::count(c.water.begin(), c.water.end(), square), 0) << "at " << at.x << ", " << at.z;
      EXPECT_GT(at.DistanceXZ(holder), kRadius + kLock - 2.5f) << "at " << at.x << ", " << at.z;
    }
    EXPECT_GT(farthest, 5.0f);
    EXPECT_NEAR(way.back().x, 305.0f, 0.01f);
  }
  TheLandscape = previous;
}

TEST(FollowPath, StandsShortOfTheFirstLockAlongThePathAheadForTheWait) {
  // The path north, a point every 20 m at 10 m/s; a lock disc of 8 m on a path point, in the
  // middle of a segment, or beside the path. A driver of radius 3.9 m arriving at the path's
  // speed brakes to stand his radius + kLockStopMargin short of where the path enters the
  // disc (within the lock cells' and the samples' size), not a segment early and not inside
  // it, and stands there for the wait.
  ClockScope clock;
  const Path path = NorthPath(12);
  constexpr float kRadius = 3.9f, kLock = 8.0f;
  struct Case {
    const char* what;
    Vector3 holder;
  };
  const Case cases[] = {
      {"on a path point", Vector3(0, 0, 100)},
      {"in the middle of a segment", Vector3(0, 0, 110)},
      {"5 m beside the path", Vector3(5, 0, 110)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LockCache cache;
    AILocker locker;
    locker.LockAt(cache, c.holder, kLock, false, false, 0.0f);
    DriveFrame f = Truck();
    f.radius = kRadius;
    f.locks.cache = &cache;
    f.forwardSpeed = 10.0f;
    DriveMemory memory;
    SteeringOutput out;
    float stoodAt = -1.0f, stood = 0.0f, fastest = 0.0f;
    for (int i = 0; i < 400; i++) {
      clock.Set(100.0f + 0.1f * static_cast<float>(i));
      FollowPath(f, path, 1.0f, memory, out);
      if (out.speedWanted == 0.0f) {
        if (stoodAt < 0.0f) stoodAt = f.position.z;
        stood += 0.1f;
      } else if (stoodAt >= 0.0f) {
        break;  // the wait is over
      }
      if (stoodAt < 0.0f) fastest = std::max(fastest, out.speedWanted);
      Step(f, out, 0.1f);
    }
    locker.Unlock();
    const float enters = c.holder.z - std::sqrt(kLock * kLock - c.holder.x * c.holder.x);
    const float stand = enters - kRadius - kLockStopMargin;
    ASSERT_GE(stoodAt, 0.0f);
    EXPECT_FLOAT_EQ(fastest, 10.0f);
    EXPECT_GT(stoodAt, stand - 2.5f);
    EXPECT_LT(stoodAt, stand + 2.5f);
    EXPECT_GE(stood, kLockWait - 0.15f);
    EXPECT_LE(stood, kLockWait + 0.25f);
  }
}

TEST(FollowPath, DrivesTheWholePathAndStandsAtItsEnd) {
  const Path path = NorthPath(10);  // 180 m
  DriveFrame f = Truck();
  f.position = Vector3(6.0f, 0.0f, 0.0f);
  f.direction = Vector3(1.0f, 0.0f, 0.0f);  // facing east, off the path
  DriveMemory memory;
  SteeringOutput out;
  bool arrived = false;
  float worst = 0.0f;
  for (int i = 0; i < 2000 && !arrived; i++) {
    arrived = FollowPath(f, path, 1.0f, memory, out);
    Step(f, out, 0.05f);
    if (f.position.z > 40.0f) worst = std::max(worst, std::fabs(f.position.x));
  }
  ASSERT_TRUE(arrived);
  EXPECT_NEAR(f.position.z, 180.0f, 2.0f);
  EXPECT_LT(worst, 1.0f);  // on the path once turned onto it
  EXPECT_TRUE(memory.directDrive);
  EXPECT_EQ(out.speedWanted, 0.0f);
  EXPECT_EQ(out.headingChange, 0.0f);
}

TEST(DriveToPoint, BrakesAndStopsAtThePoint) {
  ClockScope clock;
  DriveFrame f = Truck();
  f.brainSpeedLimit = 20.0f;
  DriveMemory memory;
  SteeringOutput out;
  const Vector3 target(30.0f, 0.0f, 100.0f);
  bool arrived = false;
  float speedAt20 = -1.0f;
  for (int i = 0; i < 4000 && !arrived; i++) {
    clock.Set(10.0f + 0.05f * i);
    arrived = DriveToPoint(f, target, Vector3(), 10.0f, memory, out);
    const float d = (target - f.position).SizeXZ();
    if (speedAt20 < 0.0f && d < 20.0f) speedAt20 = out.speedWanted;
    Step(f, out, 0.05f);
  }
  ASSERT_TRUE(arrived);
  EXPECT_LT((target - f.position).SizeXZ(), 1.5f);  // min(10, precision 2) x 0.75
  EXPECT_GT(speedAt20, 0.0f);
  EXPECT_LE(speedAt20, 10.5f);  // the braking limit at 20 m
  EXPECT_EQ(out.speedWanted, 0.0f);
  // Once arrived, direct drive widens the radius: a small drift does not start it again.
  f.position = f.position + Vector3(1.0f, 0.0f, 0.0f);
  EXPECT_TRUE(DriveToPoint(f, target, Vector3(), 10.0f, memory, out));
}

TEST(DriveToPoint, KeepsUpWithAMovingPlace) {
  // Without a brain limit: the aim is position + the place's velocity + 5 x 0.1 x the offset.
  ClockScope clock;
  DriveFrame f = Truck();
  DriveMemory memory;
  SteeringOutput still, moving;
  DriveToPoint(f, Vector3(0.0f, 0.0f, 20.0f), Vector3(), 1e10f, memory, still);
  EXPECT_FLOAT_EQ(still.speedWanted, 10.0f);
  EXPECT_FLOAT_EQ(still.headingChange, 0.0f);
  // The place drives east at 8 m/s: aim (8, 0, 10), steered to it at its distance per second.
  DriveToPoint(f, Vector3(0.0f, 0.0f, 20.0f), Vector3(8.0f, 0.0f, 0.0f), 1e10f, memory, moving);
  EXPECT_NEAR(moving.speedWanted, std::sqrt(164.0f), 1e-4f);
  EXPECT_NEAR(moving.headingChange, std::atan2(8.0f, 10.0f), 1e-4f);
  EXPECT_FLOAT_EQ(moving.headingChangeFinal, moving.headingChange);
}

TEST(DriveToPoint, BacksUpToAPointCloseBehind) {
  ClockScope clock;
  DriveFrame f = Truck();
  f.brainSpeedLimit = 5.0f;
  DriveMemory memory;
  SteeringOutput out;
  DriveToPoint(f, Vector3(1.0f, 0.0f, -20.0f), Vector3(), 10.0f, memory, out);
  EXPECT_LT(out.speedWanted, 0.0f);
  EXPECT_LT(std::fabs(out.headingChange), 0.1f);
  // Far behind (beyond maxSpeed x 0.83 m) it turns round instead.
  DriveToPoint(f, Vector3(1.0f, 0.0f, -80.0f), Vector3(), 10.0f, memory, out);
  EXPECT_GT(out.speedWanted, 0.0f);
  EXPECT_GT(std::fabs(out.headingChange), 3.0f);
}

TEST(StopWait, EngineGoesOffAfterTwentyToFortySeconds) {
  for (float random : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(random);
    DriveMemory memory;
    memory.stopped = true;
    SteeringOutput standing;
    const Time start(50000);
    EXPECT_FALSE(UpdateStopWait(memory, standing, 0.0f, start, random));
    const float wait = 20.0f + 20.0f * random;
    EXPECT_FALSE(UpdateStopWait(memory, standing, 0.0f, start + (wait - 0.1f), 0.9f));
    EXPECT_TRUE(UpdateStopWait(memory, standing, 0.0f, start + wait, 0.9f));
  }
  // Moving or turning in between ends the wait; it starts again from then.
  DriveMemory memory;
  memory.stopped = true;
  SteeringOutput standing, turning;
  turning.headingChange = 0.2f;
  const Time start(0);
  UpdateStopWait(memory, standing, 0.0f, start, 0.0f);
  EXPECT_FALSE(UpdateStopWait(memory, turning, 0.0f, start + 10.0f, 0.0f));
  EXPECT_FALSE(UpdateStopWait(memory, standing, 0.0f, start + 15.0f, 0.0f));
  EXPECT_FALSE(UpdateStopWait(memory, standing, 0.0f, start + 25.0f, 0.0f));
  EXPECT_TRUE(UpdateStopWait(memory, standing, 0.0f, start + 35.0f, 0.0f));
  // Not stopped: never.
  memory = DriveMemory{};
  UpdateStopWait(memory, standing, 0.0f, start, 0.0f);
  EXPECT_FALSE(UpdateStopWait(memory, standing, 0.0f, start + 100.0f, 0.0f));
}

TEST(StopWait, DrawsItsLengthOncePerWait) {
  DriveMemory memory;
  memory.stopped = true;
  SteeringOutput standing, moving;
  moving.speedWanted = 3.0f;
  RandomGenerator random(11);
  RandomGenerator expected(11);
  // Standing for many steps takes one draw, and that draw sets the wait.
  const float first = expected.RandomValue();
  for (int i = 0; i < 50; i++) UpdateStopWait(memory, standing, 0.0f, Time(100 * i), random);
  EXPECT_EQ(random.GetSeed(), expected.GetSeed());
  EXPECT_NEAR(memory.waitUntil - Time(0), 20.0f + 20.0f * first, 0.002f);
  // Moving takes none; the next wait takes one more.
  for (int i = 0; i < 5; i++) UpdateStopWait(memory, moving, 2.0f, Time(6000 + 100 * i), random);
  EXPECT_EQ(random.GetSeed(), expected.GetSeed());
  for (int i = 0; i < 5; i++) UpdateStopWait(memory, standing, 0.0f, Time(7000 + 100 * i), random);
  expected.RandomValue();
  EXPECT_EQ(random.GetSeed(), expected.GetSeed());
}

TEST(ColumnLeaderLimit, WaitsForAFollowerFallingBehind) {
  // formationZ 20 both, top 20 m/s, the leader standing: B = (60 - 24) x 0.1 / 20 = 0.18.
  EXPECT_NEAR(ColumnLeaderLimit(0.0f, 8.0f, 60.0f, 20.0f, 72.0f), 8.0f - 0.18f * 20.0f, 1e-4f);
  EXPECT_FLOAT_EQ(ColumnLeaderLimit(0.0f, 3.0f, 60.0f, 20.0f, 72.0f), 2.0f);  // 10 % of the top speed
  EXPECT_FLOAT_EQ(ColumnLeaderLimit(0.0f, 25.0f, 224.0f, 20.0f, 72.0f), 5.0f);  // the full top speed subtracted
  EXPECT_FLOAT_EQ(ColumnLeaderLimit(0.0f, 25.0f, 400.0f, 20.0f, 72.0f), 5.0f);
  EXPECT_FLOAT_EQ(ColumnLeaderLimit(0.0f, 5.0f, 4.0f, 20.0f, 72.0f), 7.0f);  // close behind: B = -0.1
}

TEST(SpeedEstimate, ReadsTheWorldClock) {
  DriveMemory memory;
  EXPECT_EQ(SpeedEstimate(memory, Vector3(0, 0, 0), Time(1000)), 0.0f);
  // 10 m in 1.5 s: (10 + 0) / (1.5 + 0.5).
  EXPECT_FLOAT_EQ(SpeedEstimate(memory, Vector3(0, 0, 10), Time(2500)), 5.0f);
  // A paused clock: no time passed, the estimate decays through the 0.5 s term only.
  EXPECT_FLOAT_EQ(SpeedEstimate(memory, Vector3(0, 0, 10), Time(2500)), 5.0f);
}

TEST(DriveBookkeeping, ReferenceCellAndStuckTest) {
  // a = clamp(72 x 0.9167, 20, 500) = 66 m.
  const Vector3 ref(0, 0, 0);
  EXPECT_EQ(UpdateReferencePosition(ref, Vector3(50, 0, 0), 72.0f).x, 0.0f);
  const Vector3 moved = UpdateReferencePosition(ref, Vector3(100, 0, 10), 72.0f);
  EXPECT_NEAR(moved.x, 132.0f, 1e-3f);  // 133 snapped down to the 66 m grid
  EXPECT_NEAR(moved.z, 0.0f, 1e-3f);
  EXPECT_TRUE(IsStuck(1.0f, 72.0f, 3.0f));   // 1 < 0.1 x 20
  EXPECT_FALSE(IsStuck(1.0f, 72.0f, 1.0f));  // moved within 2 s
  EXPECT_FALSE(IsStuck(4.0f, 72.0f, 3.0f));
}

TEST(SteerUnit, FollowsTheDriverBrainsPathAndStandsWithoutOne) {
  ClockScope clock;
  clock.Set(5.0f);
  Ref<EntityAIType> type = new EntityAIType("SteerTruck");
  type->maxSpeed = 72.0f;
  Ref<LODShape> model = new LODShape;
  model->SetBoundingSphere(3.0f);
  Ref<SelfDriven> truck = new SelfDriven(type, model);
  SteeringOutput out;
  EXPECT_FALSE(truck->SteerUnit(out).arrived);  // no driver brain
  EXPECT_EQ(out.speedWanted, 0.0f);
  Ref<AIBrain> brain = new AIBrain(truck);
  truck->brain = brain;
  truck->SteerUnit(out);
  EXPECT_EQ(out.speedWanted, 0.0f);  // no path
  brain->GetPath() = NorthPath(5);
  truck->SteerUnit(out);
  EXPECT_GT(out.speedWanted, 5.0f);
  truck->limitSpeed = 2.0f;  // the vehicle's own limit: its plain brain leads itself
  truck->SteerUnit(out);
  EXPECT_FLOAT_EQ(out.speedWanted, 2.0f);
  brain->SetForcedSpeed(3.5f);  // a forced speed replaces the vehicle's limit
  truck->SteerUnit(out);
  EXPECT_FLOAT_EQ(out.speedWanted, 3.5f);
  brain->SetForcedSpeed(-1.0f);
  truck->SteerUnit(out);
  EXPECT_FLOAT_EQ(out.speedWanted, 2.0f);
  truck->userStopped = true;
  truck->SteerUnit(out);
  EXPECT_EQ(out.speedWanted, 0.0f);
}

namespace {

// A leader that drove north to z = 0 (its trail a point every 5 m) and a follower behind it.
class ColumnPilotTest : public ::testing::Test {
protected:
  ColumnPilotTest() : type_(new EntityAIType("ColumnTruck")), model_(new LODShape) {
    type_->maxSpeed = 72.0f;
    type_->formationZ = 20.0f;
    type_->_formationTime = 2.0f;
    model_->SetBoundingSphere(3.0f);
    leader_ = new EntityAIFull(type_, model_);
    follower_ = new EntityAIFull(type_, model_);
    for (int i = 0; i < 12; i++) MoveTo(*leader_, -55.0f + 5.0f * i, 10.0f + i);
  }
  void MoveTo(EntityAIFull& e, float z, float t) {
    clock_.Set(t);
    e.SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, z)));
    e.Simulate(0.01f, 0);
  }
  ClockScope clock_;
  Ref<EntityAIType> type_;
  Ref<LODShape> model_;
  Ref<EntityAIFull> leader_, follower_;
};

}  // namespace

namespace {

// A landscape with a road 5 m to the right of every target the follower asks about.
class RoadBesideSurface : public LandscapeSurface {
public:
  bool FindRoadPointNear(Vector3& point, const Vector3& target, const Vector3& front, float leastAhead, float width,
                         float length, bool onFoot) const override {
    asked++;
    askedFront = front;
    askedAhead = leastAhead;
    point = target + Vector3(5, 0, 0);
    return true;
  }
  float LandGrid() const override { return 40.0f; }
  mutable int asked = 0;
  mutable Vector3 askedFront;
  mutable float askedAhead = 0.0f;
};

}  // namespace

TEST_F(ColumnPilotTest, OnARoadTheFollowerAimsAtTheRoadNearTheNewestTrail) {
  RoadBesideSurface road;
  const LandscapeSurface* saved = SetLandscapeSurface(&road);
  follower_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, -60.0f)));
  SteeringOutput off;
  follower_->ColumnPilot(off, *leader_, nullptr, false);
  EXPECT_EQ(road.asked, 0);
  EXPECT_LT(std::fabs(off.headingChange), 0.05f);
  SteeringOutput on;
  follower_->ColumnPilot(on, *leader_, nullptr, true);
  SetLandscapeSurface(saved);
  ASSERT_EQ(road.asked, 1);
  // The front 3 m (its radius) ahead; the leader stands: an eighth of the 40 m cell ahead.
  EXPECT_NEAR(road.askedFront.z, -57.0f, 1e-4f);
  EXPECT_FLOAT_EQ(road.askedAhead, 5.0f);
  // The standing leader's look-back is still 7 m: the road beside (5, -10) lies to the right.
  const Vector3 aim(5.0f, 0.0f, -10.0f);
  EXPECT_NEAR(on.headingChange, std::atan2(aim.x, aim.z + 60.0f), 1e-3f);
  EXPECT_GT(on.speedWanted, 0.0f);
}

TEST_F(ColumnPilotTest, FollowsTheTrailOfAStandingLeaderAtASafeDistance) {
  ASSERT_TRUE(leader_->HoldsPositionLock());  // standing
  // The look-back: at least 1.5 x 3 + 2.5 = 7 m along the trail: the point at z = -10.
  EXPECT_FLOAT_EQ(leader_->TrailPoint(7.0f).z, -10.0f);
  SteeringOutput out;
  // Far behind: drives on, straight along the trail.
  follower_->SetTransform(Matrix4P(M3Identity, Vector3(0.5f, 0.0f, -60.0f)));
  follower_->ColumnPilot(out, *leader_, nullptr);
  EXPECT_GT(out.speedWanted, 5.0f);
  EXPECT_LT(std::fabs(out.headingChange), 0.05f);
  // The trail point beside it: holds.
  follower_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, -8.0f)));
  follower_->ColumnPilot(out, *leader_, nullptr);
  EXPECT_EQ(out.speedWanted, 0.0f);
  // Nearer the standing leader it slows: k1 = (30 - 0.6 x 20) x 0.4 / 20, u = k1 x the top speed.
  follower_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, -30.0f)));
  follower_->ColumnPilot(out, *leader_, nullptr);
  EXPECT_GT(out.speedWanted, 0.0f);
  EXPECT_LE(out.speedWanted, 20.0f * (30.0f - 12.0f) * 0.4f / 20.0f + 1e-4f);
  // A userStopped follower gets zero outputs.
  follower_->userStopped = true;
  follower_->ColumnPilot(out, *leader_, nullptr);
  EXPECT_EQ(out.speedWanted, 0.0f);
  EXPECT_EQ(out.headingChange, 0.0f);
}

namespace {

// A driver brain that records what the steering tells it, with the formation facts a test sets.
class RecordingBrain : public AIBrain {
public:
  using AIBrain::AIBrain;
  void Replan() override { replans++; }
  void NextWaypoint() override { nextWaypoints++; }
  void OnVehicleStopped() override { stops++; }
  Vector3 GetFormationPosition(bool) override { return place; }
  float GetSubgroupSpeed() const override { return subgroupSpeed; }
  bool LeadsSubgroup() const override { return leads; }
  int PlanningModeOf() const override { return mode; }

  int replans = 0, nextWaypoints = 0, stops = 0;
  Vector3 place{0, 0, 0};
  float subgroupSpeed = -1.0f;
  bool leads = true;
  int mode = 2;  // LEADER PLANNED
};

struct SteerFixture {
  SteerFixture() : type(new EntityAIType("SteerTruck")), model(new LODShape) {
    type->maxSpeed = 72.0f;
    model->SetBoundingSphere(3.0f);
    truck = new SelfDriven(type, model);
    brain = new RecordingBrain(truck);
    truck->brain = brain;
  }
  Ref<EntityAIType> type;
  Ref<LODShape> model;
  Ref<SelfDriven> truck;
  Ref<RecordingBrain> brain;
};

}  // namespace

TEST(SteerUnit, TellsTheDriverBrainHowItGoesAlongItsPath) {
  ClockScope clock;
  SteerFixture f;
  const DriveFrame frame = f.truck->MakeDriveFrame();
  const float u = std::max(frame.precision, frame.toleranceFar);
  // The path north from z = 0 to 180 (costs 0 .. 18); the truck at z = 60 (t = 6).
  struct Case {
    const char* name;
    float x, z;
    float age;        // of the plan, s
    int state;        // the brain's planning state
    int mode;         // its planning mode
    float replanMark, nextMark;
    int replans, nextWaypoints, stops;
  } cases[] = {
      {"on the path", 0, 60, 1, 3, 2, -1, -1, 0, 0, 0},
      {"at its end", 0, 180 - 0.5f * frame.precision, 1, 3, 2, -1, -1, 0, 0, 1},
      {"far off it, a fresh plan", 2.5f * u, 60, 1, 3, 2, -1, -1, 1, 0, 0},
      {"a little off it, a fresh plan", 1.2f * u, 60, 1, 3, 2, -1, -1, 0, 0, 0},
      {"a little off it, an aged plan", 1.2f * u, 60, 3, 3, 2, -1, -1, 1, 0, 0},
      {"a little off it while planning", 1.2f * u, 60, 3, 10, 2, -1, -1, 0, 0, 0},
      {"past the replan mark", 0, 60, 1, 3, 2, 4, 5, 1, 0, 0},
      {"past the next-waypoint mark", 0, 60, 1, 3, 2, -1, 5, 0, 1, 0},
      {"before the next-waypoint mark", 0, 60, 1, 3, 2, -1, 8, 0, 0, 0},
      {"far off it in LEADER DIRECT", 2.5f * u, 60, 3, 3, 3, 4, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    clock.Set(100.0f);
    Path path = NorthPath(10);
    path.SetSearchTime(Time(static_cast<int32_t>((100.0f - c.age) * 1000.0f)));
    path.SetReplanCost(c.replanMark);
    path.SetNextWaypointCost(c.nextMark);
    f.brain->GetPath() = path;
    f.brain->SetPlanningState(c.state);
    f.brain->mode = c.mode;
    f.brain->replans = f.brain->nextWaypoints = f.brain->stops = 0;
    f.truck->SetPosition(Vector3(c.x, 0, c.z));
    SteeringOutput out;
    f.truck->SteerUnit(out);
    EXPECT_EQ(f.brain->replans, c.replans) << c.name;
    EXPECT_EQ(f.brain->nextWaypoints, c.nextWaypoints) << c.name;
    EXPECT_EQ(f.brain->stops, c.stops) << c.name;
  }
}

TEST(SteerUnit, AFollowerGoingRoundToHisPlaceKeepsHisSubgroupsSpeedPlusHalfTheGap) {
  ClockScope clock;
  clock.Set(100.0f);
  SteerFixture f;
  f.brain->GetPath() = NorthPath(10);
  f.truck->SetPosition(Vector3(0, 0, 60));
  f.brain->place = Vector3(0, 0, 70);
  struct Case {
    const char* name;
    int mode;
    bool leads;
    float subgroupSpeed;
    float speed;  // the path's own is 10 m/s
  } cases[] = {
      {"a follower going round", 4, false, 3.0f, 3.0f + 0.5f * 10.0f},
      {"his subgroup standing", 4, false, 0.0f, 5.0f},
      {"no subgroup speed given", 4, false, -1.0f, 10.0f},
      {"the leader", 4, true, 3.0f, 10.0f},
      {"a planned path of his own", 5, false, 3.0f, 10.0f},
  };
  for (const Case& c : cases) {
    f.brain->mode = c.mode;
    f.brain->leads = c.leads;
    f.brain->subgroupSpeed = c.subgroupSpeed;
    SteeringOutput out;
    f.truck->SteerUnit(out);
    EXPECT_FLOAT_EQ(out.speedWanted, c.speed) << c.name;
  }
}

TEST(CheckPathAge, AnAgedPathIsRenewedByTheLeaderOrReplannedByOthers) {
  ClockScope clock;
  SteerFixture f;
  struct Case {
    const char* name;
    float age;
    int points;
    bool leads;
    int state, mode;
    int replans, nextWaypoints;
  } cases[] = {
      {"a fresh plan", 4.5f, 5, true, 3, 2, 0, 0},
      {"the leader's aged plan", 5.5f, 5, true, 3, 2, 0, 1},
      {"a follower's aged plan", 5.5f, 5, false, 3, 4, 1, 0},
      {"while a search runs", 9.0f, 5, false, 10, 4, 0, 0},
      {"in LEADER DIRECT", 9.0f, 5, true, 3, 3, 0, 0},
      {"no path", 9.0f, 1, true, 3, 2, 0, 0},
  };
  for (const Case& c : cases) {
    clock.Set(100.0f);
    Path path = NorthPath(c.points);
    path.SetSearchTime(Time(static_cast<int32_t>((100.0f - c.age) * 1000.0f)));
    f.brain->GetPath() = path;
    f.brain->leads = c.leads;
    f.brain->mode = c.mode;
    f.brain->SetPlanningState(c.state);
    f.brain->replans = f.brain->nextWaypoints = 0;
    f.truck->CheckPathAge();
    EXPECT_EQ(f.brain->replans, c.replans) << c.name;
    EXPECT_EQ(f.brain->nextWaypoints, c.nextWaypoints) << c.name;
  }
}

namespace {

// The landscape around every position is still loading.
class AreaAroundNotLoaded : public EntityServices {
public:
  AreaAroundNotLoaded() : previous_(SetEntityServices(this)) {}
  ~AreaAroundNotLoaded() override { SetEntityServices(previous_); }
  bool IsAreaReadyAround(const Vector3& position) const override {
    asked++;
    at = position;
    return false;
  }
  mutable int asked = 0;
  mutable Vector3 at;

private:
  EntityServices* previous_;
};

}  // namespace

TEST_F(ColumnPilotTest, TheFollowerPlansItsOwnWayToTheTrailAndKeepsTheColumnsSpacingOnIt) {
  Ref<SelfDriven> follower = new SelfDriven(type_, model_);
  Ref<AIBrain> brain = new AIBrain(follower);
  follower->brain = brain;
  follower->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, -60.0f)));
  SteeringOutput out;
  // No way of its own yet: the brain is sent to the trail point 7 m behind the standing leader,
  // forced (it has no path), and the follower heads there itself meanwhile.
  follower->ColumnPilot(out, *leader_, nullptr);
  ASSERT_TRUE(brain->HasPlanningTarget());
  EXPECT_NEAR(brain->GetPlanningTarget().z, -10.0f, 1e-3f);
  EXPECT_EQ(brain->GetWantedMode(), PMFormationPlanned);
  EXPECT_TRUE(brain->IsWantedForced());
  EXPECT_LT(std::fabs(out.headingChange), 0.05f);
  // The planned way, 3 m to the right of the trail, driven at 20 m/s by its costs.
  auto planned = [&] {
    Path p;
    for (int i = 0; i <= 5; i++) p.Add(Vector3(3.0f, 0.0f, -60.0f + 10.0f * i), 0.5f * i);
    p.SetSearchTime(now);
    return p;
  };
  brain->GetPath() = planned();
  follower->ColumnPilot(out, *leader_, nullptr);
  EXPECT_FALSE(brain->IsWantedForced());  // a fresh path that ends by the trail point
  EXPECT_EQ(brain->GetPath().Size(), 6);
  EXPECT_GT(out.headingChange, 0.02f);  // the path steers: it turns right towards the way
  EXPECT_GT(out.speedWanted, 2.0f);
  // Nearer the leader the column bounds the path's 20 m/s: k1 = (|(3, -30)| - 12) x 0.4 / 20.
  follower->SetTransform(Matrix4P(M3Identity, Vector3(3.0f, 0.0f, -30.0f)));
  follower->ColumnPilot(out, *leader_, nullptr);
  EXPECT_GT(out.speedWanted, 0.0f);
  EXPECT_NEAR(out.speedWanted, 20.0f * (std::sqrt(909.0f) - 12.0f) * 0.02f, 1e-3f);
  // A way planned 3 s ago whose end is off the trail point is planned again, forced, once the
  // landscape around the trail point is loaded.
  Path old = planned();
  old.SetSearchTime(now - 3.0f);
  {
    AreaAroundNotLoaded unloaded;
    brain->GetPath() = old;
    follower->ColumnPilot(out, *leader_, nullptr);
    EXPECT_FALSE(brain->IsWantedForced());
    ASSERT_GE(unloaded.asked, 1);
    EXPECT_NEAR(unloaded.at.z, -10.0f, 1e-3f);
  }
  brain->GetPath() = old;
  follower->ColumnPilot(out, *leader_, nullptr);
  EXPECT_TRUE(brain->IsWantedForced());
  EXPECT_LT(brain->GetPath().Size(), 2);
}

TEST_F(ColumnPilotTest, BehindAFreshlyPlacedStandingLeaderTheFollowerAimsBehindHim) {
  // Placed at z = 100 facing north, one step and not moved: its trail is a line behind it, a
  // point every 0.1 x formationZ = 2 m.
  Ref<EntityAIFull> placed = new EntityAIFull(type_, model_);
  MoveTo(*placed, 100.0f, 40.0f);
  EXPECT_FLOAT_EQ(placed->TrailPoint(7.0f).z, 92.0f);
  Ref<SelfDriven> follower = new SelfDriven(type_, model_);
  Ref<AIBrain> brain = new AIBrain(follower);
  follower->brain = brain;
  follower->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 60.0f)));
  SteeringOutput out;
  follower->ColumnPilot(out, *placed, nullptr);
  ASSERT_TRUE(brain->HasPlanningTarget());
  EXPECT_NEAR(brain->GetPlanningTarget().x, 0.0f, 1e-3f);
  EXPECT_NEAR(brain->GetPlanningTarget().z, 92.0f, 1e-3f);
  EXPECT_LT(std::fabs(out.headingChange), 0.05f);
  EXPECT_GT(out.speedWanted, 0.0f);
}

namespace {

// An entity under fire on the landscape squares of column 1 (threat 10), safe elsewhere.
class ThreatenedOnColumnOne : public EntityAIFull {
public:
  using EntityAIFull::EntityAIFull;
  float GetFieldThreat(int x, int z) override {
    squares.push_back({x, z});
    return x == 1 ? 10.0f : 0.0f;
  }
  std::vector<std::pair<int, int>> squares;
};

}  // namespace

TEST(LineCost, WalksTheSegmentSquareBySquareWeighingTheThreat) {
  Ref<EntityAIType> type = new EntityAIType("CostTruck");
  Ref<LODShape> model = new LODShape;
  Ref<ThreatenedOnColumnOne> truck = new ThreatenedOnColumnOne(type, model);
  // Without a landscape the squares are 50 m; the plain type's cost is 1 a metre. From
  // (10, 10) to (110, 60): squares (0, 0), (1, 0), (1, 1), (2, 1) for 0.4, 0.4, 0.1 and 0.1 of
  // the length; half of it lies in column 1, which costs 1 + 0.1 x 10 more.
  const float length = std::sqrt(100.0f * 100.0f + 50.0f * 50.0f);
  EXPECT_NEAR(truck->LineCost(Vector3(10, 0, 10), Vector3(110, 0, 60), 1.0f), 1.5f * length, 1e-3f);
  const std::vector<std::pair<int, int>> walked = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};
  EXPECT_EQ(truck->squares, walked);
  // Backwards the same squares and cost; the weight scales the safe part.
  EXPECT_NEAR(truck->LineCost(Vector3(110, 0, 60), Vector3(10, 0, 10), 1.0f), 1.5f * length, 1e-3f);
  EXPECT_NEAR(truck->LineCost(Vector3(10, 0, 10), Vector3(110, 0, 60), 3.0f), 3.5f * length, 1e-3f);
  // Along a border line and within one square.
  EXPECT_NEAR(truck->LineCost(Vector3(0, 0, 20), Vector3(0, 0, 120), 1.0f), 100.0f, 1e-3f);
  EXPECT_NEAR(truck->LineCost(Vector3(60, 0, 20), Vector3(70, 0, 20), 1.0f), 20.0f, 1e-3f);
  EXPECT_EQ(truck->LineCost(Vector3(60, 0, 20), Vector3(60, 5, 20), 1.0f), 0.0f);
}

TEST_F(ColumnPilotTest, AFollowerAtTheEndOfItsOwnWayTellsItsBrainItStopped) {
  Ref<SelfDriven> follower = new SelfDriven(type_, model_);
  Ref<RecordingBrain> brain = new RecordingBrain(follower);
  follower->brain = brain;
  follower->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, -60.0f)));
  Path way;
  way.Add(Vector3(0.0f, 0.0f, -80.0f), 0.0f);
  way.Add(Vector3(0.0f, 0.0f, -40.0f), 2.0f);
  way.SetSearchTime(now);
  brain->GetPath() = way;
  SteeringOutput out;
  follower->ColumnPilot(out, *leader_, nullptr);
  EXPECT_EQ(brain->stops, 0);  // on its way
  follower->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, -40.05f)));  // within the 0.1 m precision
  follower->ColumnPilot(out, *leader_, nullptr);
  EXPECT_EQ(brain->stops, 1);  // at its end
}

TEST(SteerUnit, BrakesToStopAtTheLastStoredPosition) {
  ClockScope clock;
  clock.Set(100.0f);
  SteerFixture f;
  f.type->_brakeDistance = 10.0f;  // braking from 40 m on
  f.brain->GetPath() = NorthPath(10);
  f.truck->SetPosition(Vector3(0, 0, 60));
  struct Case {
    const char* name;
    int mode;
    Vector3 last;  // the stored position
    float speed;   // the path's own is 10 m/s
  } cases[] = {
      {"none stored", 2, Vector3(0, 0, 0), 10.0f},
      {"10 m ahead", 2, Vector3(0, 0, 70), 5.0f},
      {"2 m ahead", 2, Vector3(0, 0, 62), 2.0f},
      {"beyond the braking distance", 2, Vector3(0, 0, 110), 10.0f},
      {"LEADER DIRECT keeps its own limit", 3, Vector3(0, 0, 62), 4.0f},
  };
  for (const Case& c : cases) {
    f.brain->mode = c.mode;
    SetLastPosition(f.truck->DriveState(), c.last);
    SteeringOutput out;
    f.truck->SteerUnit(out);
    EXPECT_FLOAT_EQ(out.speedWanted, c.speed) << c.name;
  }
}

TEST(DriveToPoint, AtThePointTheEngineGoesOffOnceTheVehicleHasStopped) {
  ClockScope clock;
  DriveFrame f = Truck();
  struct Case {
    const char* name;
    Vector3 target;
    bool stopped;
    bool engineOff;
  } cases[] = {
      {"standing at the point", Vector3(0.5f, 0.0f, 0.0f), true, true},
      {"at the point, still rolling", Vector3(0.5f, 0.0f, 0.0f), false, false},
      {"standing short of the point", Vector3(0.0f, 0.0f, 30.0f), true, false},
  };
  for (const Case& c : cases) {
    DriveMemory memory;
    memory.stopped = c.stopped;
    SteeringOutput out;
    out.engineOff = !c.engineOff;
    DriveToPoint(f, f.position + c.target, Vector3(), 10.0f, memory, out);
    EXPECT_EQ(out.engineOff, c.engineOff) << c.name;
  }
}

// A leg runs straight between its two ends on the ground, 8 m above the valley floor halfway:
// a truck on the floor under the line is on its path (the full segment speed, and the parameter
// of the point above it), and one 3 m beside it is 3 m off, however far below the line.
TEST(FollowPath, TheDistanceFromThePathIsMeasuredOverTheGround) {
  Path path;
  path.Add(Vector3(0.0f, 20.0f, 0.0f), 0.0f);
  path.Add(Vector3(0.0f, 20.0f, 200.0f), 20.0f);
  float d = -1.0f;
  EXPECT_FLOAT_EQ(PathParameterAt(path, Vector3(3.0f, 12.0f, 100.0f), &d), 10.0f);
  EXPECT_FLOAT_EQ(d, 3.0f);
  EXPECT_FLOAT_EQ(PathParameterAt(path, Vector3(0.0f, 50.0f, -10.0f), &d), 0.0f);
  EXPECT_FLOAT_EQ(d, 10.0f);
  DriveFrame f = Truck();
  f.position = Vector3(0.0f, 12.0f, 100.0f);
  DriveMemory memory;
  SteeringOutput out;
  EXPECT_FALSE(FollowPath(f, path, 1.0f, memory, out));
  EXPECT_FLOAT_EQ(out.speedWanted, 10.0f);
}

TEST(FollowPath, OnARoadTheSpeedCapReadsTheSidewaysOffsetFromTheLane) {
  // A 10 m/s truck on a 10 m/s path; the cap falls from the full speed at 0 m off to 5 % at 4 m.
  const Path path = NorthPath(10);
  struct Case {
    float side;           // sideways offset, right positive
    bool onRoad;
    float speed;
  };
  // On a road: 3 m to the left and 1 m to the right are the lane; d = 2 beyond either gives
  // 1 - 0.95 x 2/4 = 0.525 of 10 m/s. Off a road d is the distance itself.
  const Case cases[] = {
      {-5.0f, true, 5.25f}, {0.5f, true, 10.0f}, {3.0f, true, 5.25f}, {-2.5f, true, 10.0f},
      {0.5f, false, 8.8125f}, {3.0f, false, 2.875f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << (c.onRoad ? " on road" : " off road"));
    DriveFrame f = Truck();
    f.maxSpeed = 36.0f;
    f.toleranceNear = 0.0f;
    f.toleranceFar = 4.0f;
    f.onRoad = c.onRoad;
    f.position = Vector3(c.side, 0.0f, 30.0f);
    DriveMemory memory;
    SteeringOutput out;
    FollowPath(f, path, 1.0f, memory, out);
    EXPECT_NEAR(out.speedWanted, c.speed, 1e-4f);
  }
}

namespace {

// A landscape that is road everywhere.
class RoadEverywhere : public LandscapeSurface {
public:
  int RoadStateAt(const Vector3&, float) const override { return road; }
  int road = 1;
};

}  // namespace

TEST(SteerUnit, TheDriveFrameIsOnARoadWhenTheDriverIs) {
  SteerFixture f;
  RoadEverywhere road;
  const LandscapeSurface* saved = SetLandscapeSurface(&road);
  const bool onRoad = f.truck->MakeDriveFrame().onRoad;
  road.road = 0;
  const bool offRoad = f.truck->MakeDriveFrame().onRoad;
  road.road = 1;
  f.truck->brain = nullptr;  // nobody drives: no road state
  const bool noDriver = f.truck->MakeDriveFrame().onRoad;
  SetLandscapeSurface(saved);
  EXPECT_TRUE(onRoad);
  EXPECT_FALSE(offRoad);
  EXPECT_FALSE(noDriver);
}
