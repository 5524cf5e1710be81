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
class Skeleton;
struct VertexBoneWeights;

// Makes the weights of one vertex record sum to exactly 255 (the first weight takes the
// rounding remainder); "Sum zero" for a record whose weights sum to 0 or whose count is negative.
void NormalizeVertexWeights(VertexBoneWeights& record);

// Skins one level: `bones` holds one matrix per entry of the level's bone table (entries past
// nBones count as identities). The model (may be null) tells whether normals are recomputed:
// not for its geometry, fire-geometry and view-geometry levels, nor for levels without a vertex
// buffer. Without vertex weight records: "Error: Accessing undefined vertex bone references"
// and nothing moves.
void SkinLevel(const LODShape* model, int levelIndex, const Shape& level, const Matrix4P* bones, int nBones,
               AnimationContext& context, AutoArray<Vector3>* normals);

// Gives every section of the level the skeleton bone whose named selection holds all of the
// section's faces (bones tried from the last to the first; a section claimed by a second bone of a
// weighted skeleton keeps the first and logs "No weigting supported"); -1 where none does.
void AssignSectionBones(const Skeleton& skeleton, Shape& level);
void ClearSectionBones(Shape& level);

// An extra transform of some skeleton bones with a weight each.
struct BoneTransformWeight {
  int bone;  // skeleton bone; negative for none
  float weight;
};

// Carries the level's matrices of each listed skeleton bone (through the level's skeleton-to-
// level bone table) by t: the first matrix B of the bone becomes t * B (weight above 0.99) or
// (1 - a) * B + a * (t * B), element by element; its further matrices copy the first.
void TransformBones(const LODShape& model, int levelIndex, AutoArray<Matrix4P>& matrices, const Matrix4P& t,
                    const AutoArray<BoneTransformWeight>& bones);
// A point of one vertex moved as TransformBones moves its bones: the sum over the vertex's
// pairs of w * ((1 - v) * p + v * (t * p)) for a pair whose skeleton bone is listed with factor
// v, and w * p for the others. Without weight records "Error: Accessing undefined vertex bone
// references" and the point as it is.
Vector3 TransformPointByBones(const Vector3& point, const Shape& level, const Matrix4P& t,
                              const AutoArray<BoneTransformWeight>& bones, int vertex);
