#pragma once

// Skinning: moving a level's vertices (and normals) by per-bone matrices, one matrix per entry
// of the level's bone table. Weighted levels sum each vertex's {bone, weight/255} pairs; levels
// marked one-bone-per-vertex (discrete skeletons) take the first pair's bone only. Results go to
// an animation context (the level's own data is never changed) and, when asked for, to an
// array of normals.
//
// One context per call; the level and the matrices are only read.

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"

class AnimationContext;
class LODShape;
class Shape;
struct VertexBoneWeights;

// Makes the weights of one vertex record sum to exactly 255 (the first weight takes the
// rounding remainder); "Sum zero" for a record whose weights sum to 0 or whose count is negative.
void NormalizeVertexWeights(VertexBoneWeights& record);

// Whether the level is drawn from an engine vertex buffer (its normals are skinned only then).
bool LevelUsesVertexBuffer(const LODShape& model, int level);

// Skins one level: `bones` holds one matrix per entry of the level's bone table (entries past
// nBones count as identities). The model (may be null) tells whether normals are recomputed:
// not for its geometry, fire-geometry and view-geometry levels, nor for levels without a vertex
// buffer. Without vertex weight records: "Error: Accessing undefined vertex bone references"
// and nothing moves.
void SkinLevel(const LODShape* model, int levelIndex, const Shape& level, const Matrix4P* bones, int nBones,
               AnimationContext& context, AutoArray<Vector3>* normals);
