#pragma once

// The way round something standing between a unit and a point close by: the first obstacle the
// straight way runs into is passed on its nearer side, through a point before it and one past
// it. The strategic planner's squares are far coarser than a parked vehicle; this is the
// short way round it that a follower takes to his formation place.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"

struct DetourObstacle {
  Vector3 centre{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
};

// The obstacle (its index) whose circle, widened by `clearance`, the straight way from `from`
// to `to` enters first (horizontally); -1 when the way is clear. An obstacle that holds `to`
// itself is not one to go round (the place cannot be reached past it either), and nor is one
// the way leaves (it lies behind), unless `from` lies within its own radius: the unit stands
// against it.
int FirstObstacleOnWay(const Vector3& from, const Vector3& to, const AutoArray<DetourObstacle>& obstacles,
                       float clearance);

// The points of the way round the first obstacle on the way from `from` to `to`: `from`, a
// point beside the obstacle before it, one beside it past it, and `to`, on the side of the
// obstacle the straight way passes nearer to (the right one when it runs through the centre).
// `exit` is the index of the point past the obstacle. False (and nothing written) when the way
// is clear.
bool PlanDetour(const Vector3& from, const Vector3& to, const AutoArray<DetourObstacle>& obstacles, float clearance,
                AutoArray<Vector3>& points, int& exit);
