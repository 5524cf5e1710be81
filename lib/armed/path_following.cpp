// The default steering of AI-driven entities along a planned path or to a point, and the
// movement bookkeeping it relies on (stop wait, destination speed estimate, column leader limit,
// reference cell, stuck test).

#include "armed/path_following.hpp"

#include <algorithm>
#include <cmath>

#include "ai/ai_locker.hpp"
#include "core/math/random_generator.hpp"

namespace {

constexpr float kPathKmh = 0.2777778f;  // km/h to m/s

// Values outside x0 to x1 take the nearer end's result. Equal x0 and x1 make a plain step, since
// one of the two returns is then taken before the division.
float PathLerp(float x, float x0, float x1, float y0, float y1) {
  if (x <= x0) return y0;
  if (x >= x1) return y1;
  return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// For a level direction the result has the same length: (0, 0, 1) gives (1, 0, 0).
Vector3 PathRightOf(const Vector3& direction) { return Vector3(direction.z, 0.0f, -direction.x); }

}  // namespace

// Takes the squared distance. From four brake distances inwards the limit falls in a line with
// distance, down to a tenth of top speed and not below 1 m/s. With a brake distance of 10 and 72
// km/h (20 m/s), 20 m away gives 10 m/s and 2 m away gives 2 m/s. A brake distance of 0 takes the
// first return, so nothing is divided by zero.
float BrakingSpeedLimit(float distance2, float brakeDistance, float maxSpeedKmh) {
  const float a = 4.0f * brakeDistance;
  if (distance2 >= a * a) return std::numeric_limits<float>::max();
  const float d = std::sqrt(std::max(distance2, 0.0f));
  const float top = maxSpeedKmh * kPathKmh;
  const float v = d < 0.1f * a ? top * 0.1f : top * d / a;
  return std::max(v, 1.0f);
}

// Projects the position on each segment and interpolates the cost at the nearest projection:
// halfway between costs 2 and 6 gives 4. On a tie the earlier segment wins, and an empty path
// gives 0 for both results.
float PathParameterAt(const Path& path, const Vector3& position, float* distance) {
  const int n = path.Size();
  if (n == 0) {
    if (distance) *distance = 0.0f;
    return 0.0f;
  }
  float best = position.Distance(path[0].pos), bestT = path[0].cost;
  for (int i = 1; i < n; i++) {
    const Vector3& a = path[i - 1].pos;
    const Vector3 ab = path[i].pos - a;
    const float len2 = ab.SquareSize();
    // A segment of no length counts as its end point, which avoids dividing by zero.
    const float u = len2 > 0.0f ? std::clamp((position - a).DotProduct(ab) / len2, 0.0f, 1.0f) : 1.0f;
    const float dist = position.Distance(a + ab * u);
    if (dist < best) {
      best = dist;
      bestT = path[i - 1].cost + (path[i].cost - path[i - 1].cost) * u;
    }
  }
  if (distance) *distance = best;
  return bestT;
}

namespace {

// Needs at least two points. A parameter exactly on a point belongs to the segment that ends
// there, and one past the end to the last segment: with costs 0, 2 and 5, parameter 2 gives 1 and
// parameter 9 gives 2.
int PathSegmentEnd(const Path& path, float parameter) {
  const int n = path.Size();
  int i = 1;
  while (i < n - 1 && path[i].cost < parameter) i++;
  return i;
}

}  // namespace

// Only the end point of the segment is tested, not the stretch leading to it.
bool PathSegmentLocked(const Path& path, float parameter, const PathLocks& locks) {
  if (path.Size() < 2 || !locks.cache) return false;
  return IsPointLockedAgainst(*locks.cache, locks.own, path[PathSegmentEnd(path, parameter)].pos, locks.onFoot);
}

// Cost counts as travel time, so 10 m at a cost of 2 gives 5 m/s. Passing locks makes a locked
// segment return 0; FollowPath passes none, because it times the lock itself.
float PathSegmentSpeed(const Path& path, float parameter, const PathLocks* locks) {
  const int n = path.Size();
  if (n < 2) return 0.0f;
  const int i = PathSegmentEnd(path, parameter);
  const OperInfoResult& a = path[i - 1];
  const OperInfoResult& b = path[i];
  if (locks && PathSegmentLocked(path, parameter, *locks)) return 0.0f;
  // A huge cost is no usable time, so the segment is driven at a crawl.
  if (a.cost > 1e20f || b.cost > 1e20f) return 1.0f;
  const float dist = a.pos.Distance(b.pos);
  // Costs that do not rise would divide by zero or turn the speed negative.
  if (!(b.cost > a.cost)) return 100.0f * dist;
  return std::max(dist / (b.cost - a.cost), 0.001f);
}

// Gives x to the right, y up and z ahead. The frame's direction must be level and of unit length
// for the results to be in metres.
Vector3 ToModel(const DriveFrame& frame, const Vector3& point) {
  const Vector3 rel = point - frame.position;
  return Vector3(rel.DotProduct(PathRightOf(frame.direction)), rel.y, rel.x * frame.direction.x + rel.z * frame.direction.z);
}

float HeadingTo(const DriveFrame& frame, const Vector3& point) {
  const Vector3 m = ToModel(frame, point);
  return std::atan2(m.x, m.z);
}

// Returns true on arrival, with all wanted speeds and turns zeroed. A negative sign follows the
// path in reverse.
bool FollowPath(const DriveFrame& frame, const Path& path, float sign, DriveMemory& memory, SteeringOutput& out) {
  float d = 0.0f;
  const float t = PathParameterAt(path, frame.position, &d);
  Vector3 ahead = path.PosAtCost(t + frame.steerAhead);
  const Vector3 turn = path.PosAtCost(t + frame.predictTurn);
  // 2. A small correction towards a look-ahead point off to the side.
  const float s = std::clamp(frame.forwardSpeed / 15.0f, 0.0f, 1.0f);
  const Vector3 aheadModel = ToModel(frame, ahead);
  // Taken before the side deviation is added, so the correction does not work against that offset.
  // A point 10 m to the right gives 0.2 rad, scaled down below 15 m/s.
  const float c = s > 0.0f && aheadModel.z > 0.0f ? std::clamp(0.02f * aheadModel.x, -0.25f, 0.25f) : 0.0f;
  // 3. A vehicle keeps its allowed side deviation.
  ahead = ahead + PathRightOf(frame.direction) * frame.sideDeviation;
  // 4.
  const Vector3 a = ToModel(frame, ahead), f = ToModel(frame, turn);
  if (sign >= 0.0f) {
    out.headingChange = std::atan2(a.x, a.z) + s * c;
    out.headingChangeFinal = std::atan2(f.x, f.z);
  } else {
    // In reverse both axes are negated, so the angle is measured from the rear of the vehicle.
    out.headingChange = std::atan2(-a.x, -a.z) - s * c;
    out.headingChangeFinal = std::atan2(-f.x, -f.z);
  }
  // 5. The segment's speed, slower the farther off the path. A lock ahead holds the driver
  // while it is a short one; the planner routes by the landscape's fields alone, so planning
  // again would only give him the same points, and past kLockWait he drives on: the vehicles in
  // the way steer him round its holder.
  const bool locked = PathSegmentLocked(path, t, frame.locks);
  // One unlocked call ends the hold, so the next lock gets a full wait of its own.
  if (!locked) {
    memory.lockHeld = false;
  } else if (!memory.lockHeld) {
    memory.lockHeld = true;
    memory.lockHeldSince = now;
  }
  const bool lockHolds = locked && !(now.DiffClamped(memory.lockHeldSince) >= kLockWait);
  const float v = lockHolds ? 0.0f : PathSegmentSpeed(path, t);
  float speed = v * sign;
  const float least = std::max(0.5f, frame.maxSpeed / 72.0f);
  // Only a positive speed is raised, so the zero of a held lock still stops the vehicle.
  if (speed > 0.0f && speed < least) speed = least;
  if (frame.onRoad) {
    const Vector3 nearest = path.PosAtCost(t);
    const float side = (frame.position - nearest).DotProduct(PathRightOf(frame.direction));
    // On a road the deviation is free up to 3 m left and 1 m right of the path: 5 m to the left
    // counts as 2 m.
    d = side < -3.0f ? -side - 3.0f : side > 1.0f ? side - 1.0f : 0.0f;
  }
  const float k = PathLerp(d, frame.toleranceNear, frame.toleranceFar, 1.0f, 0.05f);
  const float cap = std::max(0.5f, k * frame.maxSpeed * kPathKmh);
  speed = std::clamp(speed, -cap, cap);
  // 6. Arrival.
  const float p = frame.precision;
  // Once arrived, the radius triples so that small drifts do not start the vehicle again: with
  // precision 2 it arrives within 2 m and sets off again from 6 m. leaderDirect takes precedence
  // and has no such margin.
  const float radius = frame.leaderDirect ? 0.9f * p : memory.directDrive ? 3.0f * p : p;
  const Vector3& end = path.Size() > 0 ? path[path.Size() - 1].pos : frame.position;
  const bool nearEnd = (end - frame.position).SquareSize() < radius * radius;
  // Being near the end is not enough for a follower whose leader still moves, unless the path has
  // a final time.
  if ((nearEnd && (frame.leadsSubgroup || frame.leaderSpeed < 1.0f || frame.pathFinalTime)) || frame.pathDone) {
    memory.directDrive = true;
    out.speedWanted = out.sideSpeedWanted = out.headingChange = out.headingChangeFinal = 0.0f;
    return true;
  }
  memory.directDrive = false;
  if (path.PosAtCost(t).Distance(frame.position) > radius && speed != 0.0f) {
    // A quarter of top speed, 5 m/s at 72 km/h. It is applied after the tolerance cap and may
    // raise the speed above it, so a vehicle off the path still gets back to it.
    const float floor = frame.maxSpeed * 0.06944445f;
    if (std::fabs(speed) < floor) speed = speed > 0.0f ? floor : -floor;
  }
  // 7.
  if (now < memory.speedLimitUntil) speed = std::clamp(speed, -memory.speedLimit, memory.speedLimit);
  out.speedWanted = speed;
  out.sideSpeedWanted = 0.0f;
  return false;
}

// Heads straight for the target without a path and returns true once there. The arrival radius is
// wider after arriving: with precision 4 and a larger radiusLimit, it stops within 3 m and moves
// again beyond 6 m.
bool DriveToPoint(const DriveFrame& frame, const Vector3& target, const Vector3& targetVelocity, float radiusLimit,
                  DriveMemory& memory, SteeringOutput& out) {
  const float top = frame.maxSpeed * kPathKmh;
  const float radius =
      std::min(radiusLimit, std::max(0.1f, frame.precision)) * (memory.directDrive ? 1.5f : 0.75f);
  const float d2 = (target - frame.position).SquareSizeXZ();
  if (d2 <= radius * radius) {
    // Arrived: direct drive, which stands every vehicle; once it has come to rest there its
    // engine goes off.
    memory.directDrive = true;
    out.speedWanted = out.sideSpeedWanted = out.headingChange = out.headingChangeFinal = 0.0f;
    out.engineOff = memory.stopped;  // standing there, it does not turn
    return true;
  }
  memory.directDrive = false;
  out.engineOff = false;
  const float estimate = SpeedEstimate(memory, target, now);
  out.headingChange = HeadingTo(frame, target);
  if (frame.brainSpeedLimit >= 0.0f) {
    float speed = frame.brainSpeedLimit;
    const float brake = BrakingSpeedLimit(d2, frame.brakeDistance, frame.maxSpeed);
    if (brake < std::numeric_limits<float>::max()) {
      // The target's own estimated speed is added so that a moving target is not braked for as if
      // it stood: a braking limit of 5 and an estimate of 4 give 10.2 m/s, if top speed allows.
      const float cap = std::min(brake + 1.3f * estimate, top);
      speed = std::clamp(speed, -cap, cap);
    }
    out.speedWanted = speed;
  } else {
    // Aims one second of the target's motion ahead, plus a share of the gap. With invFormationTime
    // 0.2 the whole gap counts, and the distance to that aim becomes the speed in m/s.
    const Vector3 aim = frame.position + targetVelocity + (target - frame.position) * (5.0f * frame.invFormationTime);
    out.headingChange = HeadingTo(frame, aim);
    out.speedWanted = std::max(aim.Distance(frame.position), 1.5f);
  }
  // A point close behind: back up to it.
  const Vector3 m = ToModel(frame, target);
  // Behind means within 45 degrees of straight back.
  const bool behind = m.z < 0.0f && std::fabs(m.x) < -m.z;
  // Without a followed vehicle it backs up only within three seconds of top speed, 60 m at 72
  // km/h; with one, only if that vehicle goes the same way.
  if (behind && ((frame.hasFollowedVehicle && frame.followedSameWay) ||
                 (!frame.hasFollowedVehicle && d2 < std::pow(frame.maxSpeed * 0.8333334f, 2.0f)))) {
    out.headingChange = std::atan2(-m.x, -m.z);
    out.speedWanted = -out.speedWanted;
  }
  out.headingChangeFinal = out.headingChange;
  return false;
}

namespace {

bool StandsForStopWait(const DriveMemory& memory, const SteeringOutput& out, float speed) {
  return memory.stopped && std::fabs(out.headingChange) < 0.05f && std::fabs(speed) < 0.1f &&
         std::fabs(out.speedWanted) < 0.1f;
}

}  // namespace

// Draws a number only when a wait is about to start, so the stream advances once per wait and not
// once per call. Both overloads share one standing test, which keeps the draw and the start
// together.
bool UpdateStopWait(DriveMemory& memory, const SteeringOutput& out, float speed, Time at, RandomGenerator& random) {
  const float draw = StandsForStopWait(memory, out, speed) && !memory.waiting ? random.RandomValue() : 0.0f;
  return UpdateStopWait(memory, out, speed, at, draw);
}

// Returns true for a single call when the wait ends; standing on starts a new wait. Any movement
// or wanted turn cancels it. A draw of 0.25 waits 25 s.
bool UpdateStopWait(DriveMemory& memory, const SteeringOutput& out, float speed, Time at, float random) {
  const bool standing = StandsForStopWait(memory, out, speed);
  if (!standing) {
    memory.waiting = false;
    return false;
  }
  if (!memory.waiting) {
    memory.waiting = true;
    memory.waitUntil = at + (20.0f + 20.0f * random);
    return false;
  }
  if (at < memory.waitUntil) return false;
  memory.waiting = false;
  return true;
}

// Smooths the speed by blending in the last estimate with a weight of half a second: 10 m in 0.5 s
// after an estimate of 10 gives 15, not 20. That weight also keeps the division finite when no
// time has passed. Each call moves the stored sample, and the first gives 0.
float SpeedEstimate(DriveMemory& memory, const Vector3& position, Time at) {
  if (!memory.estimateStarted) {
    memory.estimateStarted = true;
    memory.estimate = 0.0f;
  } else {
    const float elapsed = std::max(at - memory.estimateTime, 0.0f);
    memory.estimate = (position.Distance(memory.estimatePosition) + 0.5f * memory.estimate) / (elapsed + 0.5f);
  }
  memory.estimatePosition = position;
  memory.estimateTime = at;
  return memory.estimate;
}

float ColumnLeaderLimit(float ownForwardSpeed, float followerForwardSpeed, float distance, float formationZMean,
                        float maxSpeedKmh) {
  const float top = maxSpeedKmh * kPathKmh;
  const float g = std::max(formationZMean, 0.001f);
  // The wanted gap is the own speed plus 1.2 g. With g 10, own speed 8, follower speed 10,
  // distance 30 and top speed 20, the gap is 10 m too long, b is 0.1 and the limit is 8 m/s.
  const float b = std::clamp((distance - 2.0f * (0.5f * std::fabs(ownForwardSpeed) + 0.6f * g)) * 0.1f / g, -1.0f, 1.0f);
  return std::max(0.1f * top, followerForwardSpeed - b * top);
}

// The reference stays put until the position is more than one cell away, so small movements do not
// change it. At 72 km/h the cell is 66 m, and a coordinate of 100 becomes 132.
Vector3 UpdateReferencePosition(const Vector3& reference, const Vector3& position, float maxSpeedKmh) {
  const float a = std::clamp(maxSpeedKmh * 0.91666675f, 20.0f, 500.0f);
  if (reference.Distance(position) <= a) return reference;
  auto snap = [a](float v) {
    const float x = v + 0.5f * a;
    return x - std::fmod(x, a);
  };
  return Vector3(snap(position.x), snap(position.y), snap(position.z));
}

bool IsStuck(float speed2, float maxSpeedKmh, float secondsSinceMoved) {
  return speed2 < 0.1f * maxSpeedKmh * kPathKmh && secondsSinceMoved > 2.0f;
}
