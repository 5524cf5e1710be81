#pragma once

// Small helpers of the vehicles: whether the ground around a point lets a crew be put out, and
// the drag of a parachute's canopy.

#include "core/math/vector3.hpp"

class Landscape;

// Whether the terrain cells under the square of half side r around p (x-z) are all safe ground:
// false as soon as a cell's geography has bits 0-1 at 2 or 3 (deep water), or bit 2 without
// bit 3. Cell k spans [k, k + 1) land cells: a square whose edge lies exactly on a cell
// boundary takes in the cell beyond it.
bool IsGroundSafeAround(const Landscape& landscape, const Vector3& p, float r);

// The drag of a canopy moving at v relative to the air (model space) with opening f (0 closed,
// 1 fully open; limited to 0..1): 5 % of the full drag when closed, all of it when open.
Vector3 ParachuteDragForce(const Vector3& v, float f);
