#pragma once

// The tangent pair of one triangle corner for normal mapping: S along increasing u, T along
// increasing v, both made perpendicular to the corner's normal and of unit length.

#include "core/math/vector3.hpp"
#include "model/packed_vertex.hpp"

// S and T for the corner `positions[0]` of a triangle (positions and texture coordinates in
// the same order, the corner first), written over `s` and `t`. The bit counts are the
// normal map's precision of its two tangent-space channels. False when the texture
// coordinates are degenerate (the determinant of the two texture-space edges below 1e-8 in
// magnitude): S and T are then built from the normal alone.
bool ComputeVertexST(PackedNormal normal, const Vector3 positions[3], const float uv[3][2], PackedNormal& s,
                     PackedNormal& t, int firstChannelBits, int secondChannelBits);
