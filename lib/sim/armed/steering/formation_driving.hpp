#pragma once

// Formation driving: how a vehicle of a moving subgroup follows the one ahead along its recent
// track (column driving) and how fast it may go so that the column keeps its spacing. The pure
// rules are here; EntityAIFull::TrailPoint reads an entity's own ring of past positions.
//
// Main thread, inside the AI step.

#include "core/math/vector3.hpp"

// The trail point `distance` metres back along a ring of `size` past positions whose newest is
// at writeIndex - 1: the first point at which more than the distance has been covered walking
// back; after 8 segments the point reached.
Vector3 TrailPointOf(const Vector3* ring, int size, int writeIndex, float distance);

// How far back along the vehicle ahead's trail a follower aims: 0 when the group drives on a
// road, else leadTime x v x 0.6; at least 1.5 x size + 2.5 when the vehicle ahead stands or is
// slower than 9 m/s.
float ColumnLookBack(bool groupOnRoad, float leadTime, float aheadSpeed, bool aheadStanding, float size);

// Whether the follower holds (and backs off) for a target point in its model space (x right,
// z forward): slow followers (below 2 m/s, or the vehicle ahead below 1 m/s) hold for a point
// behind them and back off when it lies more than their size behind; others hold and back off
// when the point lies as far aside as ahead, or closer ahead than their size.
struct ColumnHold {
  bool hold = false;
  bool backOff = false;
};
ColumnHold ColumnHoldFor(const Vector3& targetModel, float ownSpeed2, float aheadSpeed, float size);

// The column's speed bound u for a follower (wanted speed clamped to [-u, u]):
struct ColumnSpeedInput {
  float maxSpeed = 0.0f;          // km/h
  float spacing = 5.0f;           // s: mean formationZ with the vehicle ahead
  float distanceAhead = 0.0f;     // to the vehicle ahead
  float aheadForwardSpeed = 0.0f; // its forward speed
  float aheadApproach = 0.0f;     // its velocity along the unit vector from us to it
  bool hasBehind = false;
  float spacingBehind = 5.0f;     // s2
  float distanceBehind = 0.0f;
  float ownForwardSpeed = 0.0f;
  float behindApproach = 0.0f;    // the one behind's velocity along the unit vector from it to us
};
float ColumnSpeedBound(const ColumnSpeedInput& in);

// The radius beyond which an entity counts as out of formation: clamp(12 x max(formationX,
// formationZ), 150, 500) x factor.
float OutOfFormationRadius(float formationX, float formationZ, float factor);
