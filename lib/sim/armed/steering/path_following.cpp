// The default steering of AI-driven entities along a planned path or to a point, and the
// movement bookkeeping it relies on (stop wait, destination speed estimate, column leader limit,
// reference cell, stuck test).

#include "sim/armed/steering/path_following.hpp"

#include <algorithm>
#include <cmath>

#include "core/math/random_generator.hpp"
#include "sim/ai/command/ai_locker.hpp"
#include "sim/ai/paths/path_planner.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr float kPathKmh = 0.2777778f;  // km/h to m/s

float PathLerp(float x, float x0, float x1, float y0, float y1) {
  if (x <= x0) return y0;
  if (x >= x1) return y1;
  return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

Vector3 PathRightOf(const Vector3& direction) { return Vector3(direction.z, 0.0f, -direction.x); }

}  // namespace

float BrakingSpeedLimit(float distance2, float brakeDistance, float maxSpeedKmh) {
  const float a = 4.0f * brakeDistance;
  if (distance2 >= a * a) return std::numeric_limits<float>::max();
  const float d = std::sqrt(std::max(distance2, 0.0f));
  const float top = maxSpeedKmh * kPathKmh;
  const float v = d < 0.1f * a ? top * 0.1f : top * d / a;
  return std::max(v, 1.0f);
}

float PathParameterAt(const Path& path, const Vector3& position, float* distance) {
  const int n = path.Size();
  if (n == 0) {
    if (distance) *distance = 0.0f;
    return 0.0f;
  }
  // The nearest point in space (a path up the floors of a building keeps them apart), its
  // distance measured over the ground: a path's points lie on the ground at its corners only,
  // and a leg runs straight between them through the hills and over the valleys, where a
  // vehicle on the ground (or an aircraft above it) is no farther off its way than its
  // horizontal offset.
  float best = position.Distance(path[0].pos), bestT = path[0].cost;
  Vector3 nearest = path[0].pos;
  for (int i = 1; i < n; i++) {
    const Vector3& a = path[i - 1].pos;
    const Vector3 ab = path[i].pos - a;
    const float len2 = ab.SquareSize();
    const float u = len2 > 0.0f ? std::clamp((position - a).DotProduct(ab) / len2, 0.0f, 1.0f) : 1.0f;
    const float dist = position.Distance(a + ab * u);
    if (dist < best) {
      best = dist;
      bestT = path[i - 1].cost + (path[i].cost - path[i - 1].cost) * u;
      nearest = a + ab * u;
    }
  }
  if (distance) *distance = position.DistanceXZ(nearest);
  return bestT;
}

namespace {

int PathSegmentEnd(const Path& path, float parameter) {
  const int n = path.Size();
  int i = 1;
  while (i < n - 1 && path[i].cost < parameter) i++;
  return i;
}

}  // namespace

bool PathSegmentLocked(const Path& path, float parameter, const PathLocks& locks) {
  if (path.Size() < 2 || !locks.cache) return false;
  return IsPointLockedAgainst(*locks.cache, locks.own, path[PathSegmentEnd(path, parameter)].pos, locks.onFoot);
}

float PathSegmentSpeed(const Path& path, float parameter, const PathLocks* locks) {
  const int n = path.Size();
  if (n < 2) return 0.0f;
  const int i = PathSegmentEnd(path, parameter);
  const OperInfoResult& a = path[i - 1];
  const OperInfoResult& b = path[i];
  if (locks && PathSegmentLocked(path, parameter, *locks)) return 0.0f;
  if (a.cost > 1e20f || b.cost > 1e20f) return 1.0f;
  const float dist = a.pos.Distance(b.pos);
  if (!(b.cost > a.cost)) return 100.0f * dist;
  return std::max(dist / (b.cost - a.cost), 0.001f);
}

namespace {

// The way round a locked stretch: samples a metre apart, looked for this far along the path,
// at most this far aside (in steps of half a metre), rising aside at most this much per metre.
constexpr float kDetourStep = 1.0f;
constexpr int kDetourReach = 80;
constexpr int kDetourSamples = 120;
constexpr float kDetourSideStep = 0.5f;
constexpr float kDetourMaxSide = 30.0f;
constexpr float kDetourSlope = 0.7f;
// A lock disc reaches at least this much farther than its holder's radius.
constexpr float kLockRoom = 2.5f;
// A driver this far off his way round leaves it to the path.
constexpr float kDetourLeave = 10.0f;
// On the way round he drives at most this part of his top speed.
constexpr float kDetourPace = 0.2f;

struct PathSample {
  Vector3 pos;
  Vector3 right;  // the path's horizontal right there, unit
};

// Hands `take` the path's points every kDetourStep metres from where it is at parameter t on,
// at most `most` of them, until it answers false; how many it was handed.
template <class Take>
int WalkPathAhead(const Path& path, float t, int most, Take take) {
  const int n = path.Size();
  if (n < 2 || most <= 0) return 0;
  int i = PathSegmentEnd(path, t);
  Vector3 at = path.PosAtCost(t);
  int count = 0;
  float toNext = 0.0f;  // the first sample is at t itself
  while (count < most && i < n) {
    const Vector3 segment = path[i].pos - at;
    const float length = segment.SizeXZ();
    if (!(length > 1e-4f)) {
      at = path[i].pos;
      i++;
      continue;
    }
    const Vector3 right = PathRightOf(Vector3(segment.x / length, 0.0f, segment.z / length));
    if (length >= toNext) {
      at = at + segment * (toNext / length);
      count++;
      if (!take(PathSample{at, right})) break;
      toNext = kDetourStep;
    } else {
      toNext -= length;
      at = path[i].pos;
      i++;
    }
  }
  return count;
}

int SamplePathAhead(const Path& path, float t, PathSample* out, int most) {
  int k = 0;
  return WalkPathAhead(path, t, most, [&](const PathSample& sample) {
    out[k++] = sample;
    return true;
  });
}

// Whether the driver's vehicle can cross the ground at a point: the planner's price of its
// landscape square off the road, as the search for a free field reads it. A square the path
// itself crosses is asked too: a road or a bridge over ground that is impassable beside it
// leads along it, not round.
class GroundCheck {
public:
  explicit GroundCheck(const AIBrain* brain) : brain_(brain) {
    const float grid = TheLandscape ? TheLandscape->GetLandGrid() : 0.0f;
    grid_ = grid > 0.0f ? grid : 50.0f;
  }
  bool Passable(const Vector3& point) {
    if (!brain_) return true;
    int x = 0, z = 0;
    if (!SquareOf(point, x, z)) return false;
    // The last square asked about: a way crosses few squares.
    if (!known_ || x != x_ || z != z_) {
      known_ = true;
      x_ = x;
      z_ = z;
      passable_ = brain_->PlannerFieldCost(x, z, false, true, 0.0f) < kPlannerImpassable;
    }
    return passable_;
  }

private:
  bool SquareOf(const Vector3& point, int& x, int& z) const {
    const float fx = std::floor(point.x / grid_), fz = std::floor(point.z / grid_);
    if (!(std::fabs(fx) < 1e8f && std::fabs(fz) < 1e8f)) return false;
    x = static_cast<int>(fx);
    z = static_cast<int>(fz);
    return true;
  }

  const AIBrain* brain_;
  float grid_ = 50.0f;
  bool known_ = false, passable_ = true;
  int x_ = 0, z_ = 0;
};

}  // namespace

bool LockAheadIsAShortStop(const Path& path, float t, const PathLocks& locks, float radius) {
  if (!locks.cache) return false;
  const LockCache& cache = *locks.cache;
  const int freeRunEnds = static_cast<int>(std::ceil((2.0f * std::max(radius, 0.0f) + 2.0f) / kDetourStep));
  bool inStretch = false, shortStop = false;
  int k = 0, freeRun = 0;
  WalkPathAhead(path, t, kDetourSamples, [&](const PathSample& sample) {
    const int at = k++;
    if (IsPointLockedAgainst(cache, locks.own, sample.pos, locks.onFoot)) {
      if (!inStretch && at >= kDetourReach) return false;
      inStretch = true;
      freeRun = 0;
      shortStop = IsPointAShortStopAgainst(cache, locks.own, sample.pos, locks.onFoot);
      return !shortStop;
    }
    return !(inStretch && ++freeRun >= freeRunEnds);
  });
  return shortStop;
}

std::vector<Vector3> PlanLockDetour(const Path& path, float t, const PathLocks& locks, float radius) {
  std::vector<Vector3> way;
  if (!locks.cache) return way;
  PathSample samples[kDetourSamples];
  const int count = SamplePathAhead(path, t, samples, kDetourSamples);
  const auto locked = [&locks](const Vector3& p) { return IsPointLockedAgainst(*locks.cache, locks.own, p, locks.onFoot); };
  // The locked stretch: from the first locked sample to the last one before a free run that
  // the driver's body fits in.
  const float margin = std::max(0.0f, radius - kLockRoom) + 1.0f;
  const int dilation = static_cast<int>(std::ceil(margin / kDetourStep));
  const int freeRunEnds = static_cast<int>(std::ceil((2.0f * radius + 2.0f) / kDetourStep));
  int first = -1, last = -1, freeRun = 0;
  for (int k = 0; k < count; k++) {
    if (locked(samples[k].pos)) {
      if (first < 0 && k >= kDetourReach) break;
      if (first < 0) first = k;
      last = k;
      freeRun = 0;
    } else if (first >= 0 && ++freeRun >= freeRunEnds) {
      break;
    }
  }
  if (first < 0) return way;
  // How far aside each sample of the stretch is free, to the left (0) and to the right (1): a
  // side whose shift meets ground the vehicle cannot cross is none.
  GroundCheck ground(locks.ground);
  float need[2][kDetourSamples] = {};
  float worst[2] = {0.0f, 0.0f};
  bool possible[2] = {true, true};
  for (int side = 0; side < 2; side++) {
    const float sign = side == 0 ? -1.0f : 1.0f;
    for (int k = first; k <= last && possible[side]; k++) {
      if (!locked(samples[k].pos)) continue;
      float aside = kDetourSideStep;
      for (;; aside += kDetourSideStep) {
        const Vector3 at = samples[k].pos + samples[k].right * (sign * aside);
        if (aside > kDetourMaxSide || !ground.Passable(at)) {
          possible[side] = false;
          break;
        }
        if (!locked(at)) break;
      }
      need[side][k] = aside;
      worst[side] = std::max(worst[side], aside);
    }
  }
  // Kept aside by the margin that keeps a driver wider than the lock's room clear, for as far
  // along the path round each locked sample; ramps in and out. None when it does not come back
  // to the path within the samples, or crosses ground the vehicle cannot.
  const auto wayOnSide = [&](int side) {
    std::vector<Vector3> points;
    const float sign = side == 0 ? -1.0f : 1.0f;
    const int end =
        std::min(count - 1, last + dilation + static_cast<int>(std::ceil((worst[side] + margin) / kDetourSlope)) + 2);
    float aside[kDetourSamples] = {};
    for (int k = 0; k <= end; k++) {
      float most = 0.0f;
      for (int j = std::max(first, k - dilation); j <= std::min(last, k + dilation); j++) most = std::max(most, need[side][j]);
      aside[k] = most > 0.0f ? most + margin : 0.0f;
    }
    const float step = kDetourSlope * kDetourStep;
    for (int k = 1; k <= end; k++) aside[k] = std::max(aside[k], aside[k - 1] - step);
    for (int k = end - 1; k >= 0; k--) aside[k] = std::max(aside[k], aside[k + 1] - step);
    if (aside[end] > 0.0f) return points;
    points.reserve(static_cast<size_t>(end) + 1);
    for (int k = 0; k <= end; k++) {
      const Vector3 at = samples[k].pos + samples[k].right * (sign * aside[k]);
      if (aside[k] > 0.0f && !ground.Passable(at)) return std::vector<Vector3>();  // the path's own points pass
      points.push_back(at);
    }
    return points;
  };
  // The side that needs the smaller shift first (the left on a tie), then the other.
  const int preferred = !possible[0] ? 1 : !possible[1] ? 0 : worst[1] < worst[0] ? 1 : 0;
  for (int side : {preferred, 1 - preferred}) {
    if (!possible[side]) continue;
    way = wayOnSide(side);
    if (!way.empty()) break;
  }
  return way;
}

float LockStopRoom(const Path& path, float t, const PathLocks& locks, float radius, float speed) {
  constexpr float kNone = std::numeric_limits<float>::max();
  if (!locks.cache) return kNone;
  const float stand = std::max(radius, 0.0f) + kLockStopMargin;
  const float reach = speed * speed / (2.0f * kLockBraking) + stand + kLockLookSlack;
  const int most = std::clamp(static_cast<int>(std::ceil(reach / kDetourStep)) + 1, 1, kDetourSamples);
  float room = kNone;
  int k = 0;
  WalkPathAhead(path, t, most, [&](const PathSample& sample) {
    if (IsPointLockedAgainst(*locks.cache, locks.own, sample.pos, locks.onFoot)) {
      room = static_cast<float>(k) * kDetourStep - stand;
      return false;
    }
    k++;
    return true;
  });
  return room;
}

namespace {

// Where the driver is along his way round (in points, the fraction between two), and how far
// off it he is.
float DetourProgress(const std::vector<Vector3>& way, const Vector3& position, float& off) {
  float best = -1.0f, along = 0.0f;
  for (size_t i = 0; i + 1 < way.size(); i++) {
    Vector3 ab = way[i + 1] - way[i];
    ab.y = 0.0f;
    Vector3 ap = position - way[i];
    ap.y = 0.0f;
    const float length2 = ab.SquareSize();
    const float u = length2 > 0.0f ? std::clamp(ap.DotProduct(ab) / length2, 0.0f, 1.0f) : 0.0f;
    const float d2 = (ap - ab * u).SquareSize();
    if (best < 0.0f || d2 < best) {
      best = d2;
      along = static_cast<float>(i) + u;
    }
  }
  off = best < 0.0f ? 0.0f : std::sqrt(best);
  return along;
}

Vector3 DetourPointAt(const std::vector<Vector3>& way, float along) {
  const float last = static_cast<float>(way.size() - 1);
  const float a = std::clamp(along, 0.0f, last);
  const size_t i = static_cast<size_t>(std::floor(a));
  if (i + 1 >= way.size()) return way.back();
  return way[i] + (way[i + 1] - way[i]) * (a - static_cast<float>(i));
}

}  // namespace

Vector3 ToModel(const DriveFrame& frame, const Vector3& point) {
  const Vector3 rel = point - frame.position;
  return Vector3(rel.DotProduct(PathRightOf(frame.direction)), rel.y, rel.x * frame.direction.x + rel.z * frame.direction.z);
}

float HeadingTo(const DriveFrame& frame, const Vector3& point) {
  const Vector3 m = ToModel(frame, point);
  return std::atan2(m.x, m.z);
}

bool FollowPath(const DriveFrame& frame, const Path& path, float sign, DriveMemory& memory, SteeringOutput& out) {
  float d = 0.0f;
  const float t = PathParameterAt(path, frame.position, &d);
  Vector3 ahead = path.PosAtCost(t + frame.steerAhead);
  const Vector3 turn = path.PosAtCost(t + frame.predictTurn);
  // 2. A small correction towards a look-ahead point off to the side.
  const float s = std::clamp(frame.forwardSpeed / 15.0f, 0.0f, 1.0f);
  const Vector3 aheadModel = ToModel(frame, ahead);
  const float c = s > 0.0f && aheadModel.z > 0.0f ? std::clamp(0.02f * aheadModel.x, -0.25f, 0.25f) : 0.0f;
  // 3. A vehicle keeps its allowed side deviation.
  ahead = ahead + PathRightOf(frame.direction) * frame.sideDeviation;
  // 4.
  const Vector3 a = ToModel(frame, ahead), f = ToModel(frame, turn);
  if (sign >= 0.0f) {
    out.headingChange = std::atan2(a.x, a.z) + s * c;
    out.headingChangeFinal = std::atan2(f.x, f.z);
  } else {
    out.headingChange = std::atan2(-a.x, -a.z) - s * c;
    out.headingChangeFinal = std::atan2(-f.x, -f.z);
  }
  // 5. The segment's speed, slower the farther off the path. A lock on the path ahead brakes
  // the driver to stand short of it and holds him there while it is a short one; the planner
  // routes by the landscape's fields alone, so planning again would only give him the same
  // points. Past kLockWait its holder counts as standing there for good (a wreck, a parked
  // car): driving forwards he goes round the locked stretch beside the path, as far aside as
  // the lock cells are free, on ground his vehicle can cross, and takes up the path past it.
  // Without a way round he drives on along the path.
  //
  // Steers along the way round, a short look-ahead in front; false once he is done with it, has
  // left it, or his path no longer leads to its end (a new plan).
  const auto steerDetour = [&]() {
    float off = 0.0f, rejoin = 0.0f;
    const float along = DetourProgress(memory.detour, frame.position, off);
    PathParameterAt(path, memory.detour.back(), &rejoin);
    if (sign < 0.0f || off > kDetourLeave || rejoin > kDetourLeave ||
        along >= static_cast<float>(memory.detour.size()) - 1.5f) {
      memory.detour.clear();
      return false;
    }
    const float reach = std::clamp(std::fabs(frame.forwardSpeed) * frame.steerAhead, 2.0f, 5.0f);
    out.headingChange = out.headingChangeFinal = HeadingTo(frame, DetourPointAt(memory.detour, along + reach / kDetourStep));
    return true;
  };
  bool onDetour = !memory.detour.empty() && steerDetour();
  // He brakes to stand short of the first lock on the path ahead, and is held once there (or
  // past it; a metre more once held, as the samples fall a little differently each step).
  const float lockRoom = onDetour ? std::numeric_limits<float>::max()
                                  : LockStopRoom(path, t, frame.locks, frame.radius, std::fabs(frame.forwardSpeed));
  const bool locked = lockRoom <= (memory.lockHeld ? 2.0f : 1.0f) * kDetourStep;
  if (!locked) {
    memory.lockHeld = false;
  } else if (!memory.lockHeld) {
    memory.lockHeld = true;
    memory.lockHeldSince = now;
  }
  const bool lockHolds = locked && (!(now.DiffClamped(memory.lockHeldSince) >= kLockWait) ||
                                    LockAheadIsAShortStop(path, t, frame.locks, frame.radius));
  if (locked && !lockHolds && sign >= 0.0f && memory.detour.empty()) {
    memory.detour = PlanLockDetour(path, t, frame.locks, frame.radius);
    // It starts where he stands.
    if (!memory.detour.empty() && frame.position.DistanceXZ(memory.detour.front()) > kDetourStep) {
      memory.detour.insert(memory.detour.begin(), frame.position);
    }
    onDetour = memory.detour.size() >= 2 && steerDetour();
    if (!onDetour) memory.detour.clear();
  }
  const float v = lockHolds ? 0.0f : PathSegmentSpeed(path, t);
  float speed = v * sign;
  const float least = std::max(0.5f, frame.maxSpeed / 72.0f);
  if (speed > 0.0f && speed < least) speed = least;
  if (frame.onRoad) {
    const Vector3 nearest = path.PosAtCost(t);
    const float side = (frame.position - nearest).DotProduct(PathRightOf(frame.direction));
    d = side < -3.0f ? -side - 3.0f : side > 1.0f ? side - 1.0f : 0.0f;
  }
  const float k = PathLerp(d, frame.toleranceNear, frame.toleranceFar, 1.0f, 0.05f);
  const float cap = std::max(0.5f, k * frame.maxSpeed * kPathKmh);
  speed = std::clamp(speed, -cap, cap);
  // 6. Arrival.
  const float p = frame.precision;
  const float radius = frame.leaderDirect ? 0.9f * p : memory.directDrive ? 3.0f * p : p;
  const Vector3& end = path.Size() > 0 ? path[path.Size() - 1].pos : frame.position;
  const bool nearEnd = (end - frame.position).SquareSize() < radius * radius;
  if ((nearEnd && (frame.leadsSubgroup || frame.leaderSpeed < 1.0f || frame.pathFinalTime)) || frame.pathDone) {
    memory.directDrive = true;
    out.speedWanted = out.sideSpeedWanted = out.headingChange = out.headingChangeFinal = 0.0f;
    return true;
  }
  memory.directDrive = false;
  if (path.PosAtCost(t).Distance(frame.position) > radius && speed != 0.0f) {
    const float floor = frame.maxSpeed * 0.06944445f;
    if (std::fabs(speed) < floor) speed = speed > 0.0f ? floor : -floor;
  }
  if (!locked && lockRoom < std::numeric_limits<float>::max()) {
    const float brake = std::sqrt(2.0f * kLockBraking * lockRoom);
    speed = std::clamp(speed, -brake, brake);
  }
  if (onDetour) {
    // Round what holds the lock he goes at a manoeuvring pace, half of it while he turns hard.
    const float turn = std::min(std::fabs(out.headingChange), 0.5f);
    const float pace = std::max(least, frame.maxSpeed * kPathKmh * kDetourPace * (1.0f - turn));
    speed = std::clamp(speed, -pace, pace);
  }
  // 7.
  if (now < memory.speedLimitUntil) speed = std::clamp(speed, -memory.speedLimit, memory.speedLimit);
  out.speedWanted = speed;
  out.sideSpeedWanted = 0.0f;
  return false;
}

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
      const float cap = std::min(brake + 1.3f * estimate, top);
      speed = std::clamp(speed, -cap, cap);
    }
    out.speedWanted = speed;
  } else {
    const Vector3 aim = frame.position + targetVelocity + (target - frame.position) * (5.0f * frame.invFormationTime);
    out.headingChange = HeadingTo(frame, aim);
    out.speedWanted = std::max(aim.Distance(frame.position), 1.5f);
  }
  // A point close behind: back up to it.
  const Vector3 m = ToModel(frame, target);
  const bool behind = m.z < 0.0f && std::fabs(m.x) < -m.z;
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

bool UpdateStopWait(DriveMemory& memory, const SteeringOutput& out, float speed, Time at, RandomGenerator& random) {
  const float draw = StandsForStopWait(memory, out, speed) && !memory.waiting ? random.RandomValue() : 0.0f;
  return UpdateStopWait(memory, out, speed, at, draw);
}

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
  const float b = std::clamp((distance - 2.0f * (0.5f * std::fabs(ownForwardSpeed) + 0.6f * g)) * 0.1f / g, -1.0f, 1.0f);
  return std::max(0.1f * top, followerForwardSpeed - b * top);
}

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
