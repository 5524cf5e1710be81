#pragma once

// Tangent-space directions for normal mapping: S along the texture's u axis and T along its v
// axis, at a triangle corner (models) or around one direction (terrain segments). Both keep S
// and T of unit length, perpendicular to the normal and symmetric around their mean, so that
// shading favours neither axis.
//
// Normalising divides by the exact length and leaves a vector whose squared length is at most
// 2^-126 unchanged; flattening v against the unit normal n is v - n (n . v).
//
// Pure functions; any thread.

#include "core/math/vector3.hpp"
#include "render_base/packed_normal.hpp"

// S and T at the corner p0 of the triangle (p0, p1, p2) with texture coordinates uv0..uv2
// ({u, v} each), written packed over s and t. bitsS and bitsT are the precisions of the normal
// map's two tangent-space channels: the pair is refined around the normal tilted by one step
// of each. False when the triangle's texture mapping is degenerate (|determinant| < 1e-8: S is
// then x flattened against the normal, y for a normal along x, and T = n x S) or when no pair
// can be formed (s and t are left as they were).
bool ComputeCornerST(PackedNormal normal, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                     const float uv0[2], const float uv1[2], const float uv2[2], PackedNormal& s, PackedNormal& t,
                     int bitsS, int bitsT);

// The symmetric pair around the direction a flattened against the unit normal n: with
// t = normalise(flatten a) and c = t x n, S = (t + c) x 0.70710677 and T = (t - c) x 0.70710677.
void TangentPairFromDirection(const Vector3& a, const Vector3& n, Vector3& s, Vector3& t);
