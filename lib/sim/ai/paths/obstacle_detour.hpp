#pragma once

// The way round something standing between a unit and a point close by: the first obstacle the
// straight way runs into is passed on its nearer side, through a point before it and one past
// it. The strategic planner's squares are far coarser than a parked vehicle; this is the
// short way round it that a follower takes to his formation place.
//
// An obstacle is its ground box where its shape gives one (a long vehicle is gone round along
// its sides, not round the circle that holds it), its circle otherwise.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"

struct DetourObstacle {
  Vector3 centre{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
  // Its box on the ground: the unit direction of its length and half its length and width
  // (m) about `centre`. No box while either half is 0.
  Vector3 axis{0.0f, 0.0f, 1.0f};
  float halfLength = 0.0f;
  float halfWidth = 0.0f;
};

inline bool HasBox(const DetourObstacle& o) { return o.halfLength > 0.0f && o.halfWidth > 0.0f; }

// Whether `point` lies (horizontally) within the obstacle widened by `clearance`; `depth` gets
// how far within it (the way out of it, m).
bool ObstacleHolds(const DetourObstacle& o, const Vector3& point, float clearance, float* depth = nullptr);

// The point beside the obstacle (widened by `clearance`, then `margin` more) that stands for
// `place` within it, on the side where `side` stands: a box moves it straight out across the
// nearer of its end and its long side turned toward `side`, so that the point stays on his
// side while the place crosses the box (standing within the box, the face nearest him is
// his); a circle moves it out from the centre (toward `side`
// when it is the centre). The height is left to the caller. `place` itself when the obstacle does not hold it.
Vector3 FreePointBeside(const DetourObstacle& o, const Vector3& place, const Vector3& side, float clearance,
                        float margin);

// `velocity` for a unit at `at` against the obstacle: within it widened by `clearance`, the part
// of it running into the obstacle across the face he is nearest (a circle: toward its centre)
// is taken off, so that he slides along it; `velocity` itself elsewhere or when it leads away.
Vector3 SlideBeside(const DetourObstacle& o, const Vector3& at, const Vector3& velocity, float clearance);

// The obstacle (its index) whose circle or box, widened by `clearance`, the straight way from
// `from` to `to` enters first (horizontally); -1 when the way is clear. An obstacle that holds
// `to` itself is not one to go round (the place cannot be reached past it either), and nor is
// one the way leaves (it lies behind), unless `from` lies within the obstacle itself: the unit
// stands against it.
int FirstObstacleOnWay(const Vector3& from, const Vector3& to, const AutoArray<DetourObstacle>& obstacles,
                       float clearance);

// The points of the way round the first obstacle on the way from `from` to `to`, `from` first
// and `to` last. A circle is passed on the side the straight way passes nearer to (the right
// one when it runs through the centre), through a point beside it before it and one past it. A
// box is passed along the shorter way round its corners (a start within its corners' room
// steps straight out of it first, across the face the shorter way goes on from). `exit` is the index of the last point beside the obstacle. False
// (and nothing written) when the way is clear.
bool PlanDetour(const Vector3& from, const Vector3& to, const AutoArray<DetourObstacle>& obstacles, float clearance,
                AutoArray<Vector3>& points, int& exit);
