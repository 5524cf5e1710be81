#pragma once

// Path following of AI-driven entities: turning the path a driver's brain planned (Path, cost =
// seconds from the start) into a wanted speed, side speed and heading change each AI step. The
// vehicle's own pilot applies the result. The functions work on a DriveFrame (what the steering
// reads of the entity and its type) and a DriveMemory (what the steering keeps between steps),
// so that every vehicle kind and the tests feed them alike.
//
// Main thread, inside the AI step.

#include <limits>
#include <vector>

#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "sim/ai/paths/path.hpp"

class AIBrain;
class AILocker;
class LockCache;
class RandomGenerator;

// The lock cells a path's segment speed is tested against: the landscape's lock cache (none:
// nothing is locked), the entity's own locker (its own lock does not stop it) and whether its
// driver is on foot (then only the inner locks count). And the driver's brain, whose planner's
// field costs tell the ground his vehicle cannot cross, which a way round a lock keeps off
// (none: all ground is passable).
struct PathLocks {
  const LockCache* cache = nullptr;
  const AIBrain* ground = nullptr;
  const AILocker* own = nullptr;
  bool onFoot = false;
};

// What the steering functions hand the pilot.
struct SteeringOutput {
  float speedWanted = 0.0f;      // forward, m/s (negative reverses)
  float sideSpeedWanted = 0.0f;  // lateral correction, m/s
  float headingChange = 0.0f;    // radians, positive to the right
  float headingChangeFinal = 0.0f;
  int pathPoint = 0;  // the path point the pilot predicts from
  bool mayTurnToTarget = false;
  // Set by the caller: the vehicle keeps its heading, and it turns in place now (the
  // formation-place mode reads both).
  bool keepHeading = false;
  bool turningInPlace = false;
  // Set by DriveToPoint: the entity stands at its point (stop flag set, not turning), so its
  // engine goes off; the vehicle's AI step switches it off.
  bool engineOff = false;
  // Set by the column pilot: the point its follower heads for this step (the column's target),
  // which the collision avoidance steers aside from while it passes a vehicle in the way.
  bool hasSteerPoint = false;
  Vector3 steerPoint{0, 0, 0};
};

// The entity and its type as the steering reads them.
struct DriveFrame {
  Vector3 position{0, 0, 0};
  Vector3 direction{0, 0, 1};  // forward, unit
  Vector3 velocity{0, 0, 0};
  float forwardSpeed = 0.0f;  // along direction, m/s
  float maxSpeed = 0.0f;      // km/h, as configured
  float brakeDistance = 0.0f;
  float precision = 1.0f;         // path precision, m
  float steerAhead = 1.0f;        // look-ahead time along the path, s
  float predictTurn = 1.0f;       // turn-prediction time, s
  float toleranceNear = 2.0f;     // path tolerance: full speed within, m
  float toleranceFar = 10.0f;     // and 5 % of it beyond, m
  float sideDeviation = 0.0f;     // the allowed side deviation
  float radius = 0.0f;            // the entity's radius, m
  bool onRoad = false;            // the driver's road state is not 0
  bool leadsSubgroup = true;      // the entity is its subgroup leader's vehicle
  float leaderSpeed = 0.0f;       // that leader's vehicle's speed
  bool pathFinalTime = false;     // the path has a final time or a forced end
  bool pathDone = false;          // the brain's path-done flag
  bool leaderDirect = false;      // planning mode LEADER DIRECT
  float brainSpeedLimit = -1.0f;  // the vehicle's limit while its commander leads (below 0: none)
  float invFormationTime = 0.1f;  // the type's 1 / formation time
  bool hasFollowedVehicle = false;  // DriveToPoint: a followed vehicle is given ...
  bool followedSameWay = false;     // ... and faces the way the entity does
  PathLocks locks;                  // the lock cells the path's speed reads
};

// What the steering keeps between steps.
struct DriveMemory {
  bool directDrive = false;
  Time speedLimitUntil;  // a temporary limit holds before this time
  float speedLimit = std::numeric_limits<float>::max();
  bool waiting = false;
  Time waitUntil;
  bool stopped = false;  // the stop flag: the rest delay passed since the last movement
  // The last stored position (SetLastPosition): the steering brakes to stop there; unset while
  // it lies within sqrt(0.1) m of the origin.
  Vector3 lastPosition{0, 0, 0};
  // The speed estimate of a moving destination.
  Vector3 estimatePosition{0, 0, 0};
  Time estimateTime;
  float estimate = 0.0f;
  bool estimateStarted = false;
  // A lock on the path ahead holds the driver from this time on (lockHeld). A short stop (a
  // crewed vehicle that can move, until 20 s after it last moved) holds him while it is one;
  // any other holder, once it has held him for kLockWait, is driven round (see FollowPath).
  bool lockHeld = false;
  Time lockHeldSince;
  // Once the wait is over, the way round the locked stretch ahead: points a metre apart
  // beside the path, driven to the last one (see FollowPath). Empty: none.
  std::vector<Vector3> detour;
};

// How long a lock on the path ahead that is not a short stop holds a driver: as long as a path
// is kept before it is planned again. Then such a holder (a wreck, an empty or unmovable car, a
// sentry standing by the way) is driven round: see PlanLockDetour. A short stop holds him for as
// long as it is one.
inline constexpr float kLockWait = 5.0f;

// The speed limit that brings a vehicle to rest at a point d2 (squared metres) away: none (the
// largest float) from 4 x brakeDistance on, else falling in proportion to the distance to 10 %
// of the top speed within 0.4 x brakeDistance; never below 1 m/s.
float BrakingSpeedLimit(float distance2, float brakeDistance, float maxSpeedKmh);

// The point of the path at its cost parameter, the parameter nearest a position (and the
// horizontal distance to that point), and the segment speed at a parameter as PathSegmentSpeed
// reads it: 0 when the lock cell of the segment's end point is locked against the entity.
float PathParameterAt(const Path& path, const Vector3& position, float* distance = nullptr);
float PathSegmentSpeed(const Path& path, float parameter, const PathLocks* locks = nullptr);
// Whether the lock cell of the end point of the segment at the parameter is locked against the
// entity (no cache: never). FollowPath's stop reads the whole path ahead instead: LockStopRoom.
bool PathSegmentLocked(const Path& path, float parameter, const PathLocks& locks);

// The way round the locked stretch of the path ahead of parameter t, for a driver whose wait
// for it has run out: the path's points a metre apart from t on, shifted sideways (to the
// side that needs the smaller shift; to the left when both need the same) until they lie
// outside the lock cells, plus max(0, radius - 2.5) + 1 m and kept so beside the stretch for
// the driver's radius + 1 m before and after it, with ramps of at most 0.7 m aside per metre
// along. A lock disc is at least 2.5 m wider than its holder's radius, so the driver's centre
// passes more than both radii from the holder's. A side whose shift, or whose way, reaches a
// landscape square the planner prices impassable off the road for the driver's vehicle
// (locks.ground) is not taken: the way goes round the other side. Empty when nothing within
// 80 m of t is locked, neither side is free of locks within 30 m and on passable ground, or
// the way does not come back to the path within 120 m of t.
std::vector<Vector3> PlanLockDetour(const Path& path, float t, const PathLocks& locks, float radius);

// Who holds the lock a driver stops for: a vehicle with a living driver that has just stopped
// (a short stop, see AILocker) will drive on by itself, so the driver behind it waits for it; a
// wreck, an empty vehicle, one without a living driver, or one that has stood on long after it
// last moved, stays, and once the lock wait is over the driver goes round it (PlanLockDetour).
// So: whether a lock of the locked stretch of the path ahead of parameter t (the stretch the
// way round would pass: from the first locked point within 80 m to the last one before a free
// run of 2 x radius + 2 m) is a short stop against the driver. No cache: false.
bool LockAheadIsAShortStop(const Path& path, float t, const PathLocks& locks, float radius);

// The stop before a lock on the path: the driver's centre stands his radius + kLockStopMargin
// short of the first locked point of the path ahead of parameter t (sampled a metre apart).
// Looked for within the braking distance at `speed` (speed^2 / (2 kLockBraking)), the stop
// margin and kLockLookSlack; the room left to that stand point (below 0: past it), or the
// largest float when nothing there is locked. FollowPath brakes to the stand point and holds
// the driver there.
inline constexpr float kLockStopMargin = 1.0f;
inline constexpr float kLockBraking = 4.0f;  // m/s^2, well within what a car's brakes give
inline constexpr float kLockLookSlack = 2.0f;
float LockStopRoom(const Path& path, float t, const PathLocks& locks, float radius, float speed);

// What the driver brain hears of its path each step (entity_ai_steering.cpp): see
// EntityAIFull::SteerUnit. And the speed limit of a follower going round an obstacle to his
// formation place: the subgroup's speed plus half the gap per second (below 0: none, when the
// subgroup gives no speed).
class AIBrain;
void PathProgressCalls(AIBrain& brain, const Path& path, const DriveFrame& frame, bool directDrive);
float FormationWaySpeedLimit(float subgroupSpeed, float gapToPlace);

// The heading change (radians, positive right) towards a world point, in the frame's axes.
float HeadingTo(const DriveFrame& frame, const Vector3& point);
// A world point in the frame's model space (x right, z forward).
Vector3 ToModel(const DriveFrame& frame, const Vector3& point);

// Follows the path (sign 1 forwards, -1 backwards); whether direct drive is on afterwards (the
// path's end is within the arrival radius: the output then stands, as the default direct
// steering of every vehicle does). A lock on the path ahead (LockStopRoom) brakes the driver to
// stand short of it and holds him there while it stays: while it is a short stop (up to 20 s
// after its holder last moved), else for at most kLockWait; then, driving
// forwards, he follows the way round the stretch (PlanLockDetour) to its end and takes up the
// path again (driving on along the path when there is no way round).
bool FollowPath(const DriveFrame& frame, const Path& path, float sign, DriveMemory& memory, SteeringOutput& out);

// Drives straight to a point, braking to stop within its arrival radius; whether it arrived.
// Without a brain speed limit it steers to position + targetVelocity (the target's, per
// second) + 5 x invFormationTime x (target - position), so that a moving target is kept up with.
bool DriveToPoint(const DriveFrame& frame, const Vector3& target, const Vector3& targetVelocity, float radiusLimit,
                  DriveMemory& memory, SteeringOutput& out);

// Stores the position the steering brakes to (see DriveMemory::lastPosition).
inline void SetLastPosition(DriveMemory& memory, const Vector3& position) { memory.lastPosition = position; }

// The stop wait of a standing entity: once it stands (stop flag, turning < 0.05, slower than
// 0.1 m/s) a wait of 20 + 20 x random(0..1) seconds starts; true once it has run out (the
// engine goes off). Movement ends the wait. `random` is a draw in 0..1.
bool UpdateStopWait(DriveMemory& memory, const SteeringOutput& out, float speed, Time at, float random);
// The same drawing from `random` only when a wait starts, so that a standing entity takes one
// draw per wait rather than one per step.
bool UpdateStopWait(DriveMemory& memory, const SteeringOutput& out, float speed, Time at, RandomGenerator& random);

// The estimated speed of a moving destination, on the world's clock (a paused or scaled game
// then estimates what the simulation sees).
float SpeedEstimate(DriveMemory& memory, const Vector3& position, Time at);

// A column leader's limit so that its follower keeps up: with g the mean formationZ of both
// and w their distance, at most max(0.1 top, follower's forward speed - B x top), B =
// clamp((w - 2 (0.5 |own speed| + 0.6 g)) x 0.1 / g, -1, 1). top = maxSpeed / 3.6.
float ColumnLeaderLimit(float ownForwardSpeed, float followerForwardSpeed, float distance, float formationZMean,
                        float maxSpeedKmh);

// The coarse reference cell: with a = clamp(maxSpeed x 0.91666675, 20, 500), a reference
// farther than a from the position moves to the position + a/2 snapped down to the grid of a.
Vector3 UpdateReferencePosition(const Vector3& reference, const Vector3& position, float maxSpeedKmh);

// Stuck: the squared speed is compared with 0.1 x the top speed in m/s (a squared value against a
// speed, as the driving rules have always done) and the last movement is over 2 s old.
bool IsStuck(float speed2, float maxSpeedKmh, float secondsSinceMoved);
