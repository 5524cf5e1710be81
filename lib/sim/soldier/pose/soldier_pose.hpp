#pragma once

// Pieces of a soldier's skeleton pose that need no soldier: bone masks merged from two moves
// in scratch lists, the move-curve lookup, a transform carried onto the masked bones of one
// level, the choice of the weapon the hands hold, and filling a level's bone matrices from an
// animation blend of a move graph.
//
// Scratch lists belong to one call on one thread: drawing jobs pose soldiers side by side.

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"
#include "core/memory/mem_alloc.hpp"
#include "sim/soldier/moves/moves_type.hpp"

class AnimationBlend;
class LODShape;
class Shape;

// A bone mask as (skeleton bone, weight) pairs ascending by bone; a view into a move's own mask
// or into a caller's scratch list. Empty when it has no pairs; null when no move gives a mask.
struct BoneMaskView {
  const BlendAnimInfo* items = nullptr;
  int count = 0;
  bool null = true;

  bool Empty() const { return count == 0; }
  // The weight of the first pair of that bone, 0 when absent.
  float WeightOf(int bone) const;
};

// Room for 32 pairs inline, the heap beyond.
using BoneMaskScratch = AutoArray<BlendAnimInfo, MemAllocLocal<BlendAnimInfo, 32>>;

// Merges two weighted masks (either may be null) into `scratch` bone by bone: equal bones sum
// their scaled weights, bones missing from one are inserted in order.
BoneMaskView MergeBoneMasks(const BlendAnimSelections* a, float fa, const BlendAnimSelections* b, float fb,
                            BoneMaskScratch& scratch);

// A move curve at a phase: empty gives 0, one number gives itself, else (phase, value) pairs in
// order: the first value before the first phase, linear between neighbours, the last value at
// and after the last phase.
float EvaluateMoveCurve(const AutoArray<float>& curve, float phase);

// Carries the level's bone matrices of every masked skeleton bone by m: a weight above 0.99
// gives m x B, a lower one B x (1 - w) + m x B x w, element by element; further level bones of
// the same skeleton bone copy the first.
void ApplyMaskedTransform(const Shape& level, AutoArray<Matrix4P>& matrices, const Matrix4P& m,
                          const BoneMaskView& mask);

// The weapon whose kind bits the move's "weaponIK" bits ask for: the first whose bits share one
// with them, passing over weapons of kind bit 1 when the move asks for exactly 4; -1 for none
// (also for negative move bits).
int ChooseHandIKWeapon(int moveBits, const int* weaponKinds, int count);

namespace MovesType {
// The level's bone matrices from an animation blend over the graph's skeleton (one per entry
// of the level's bone table); a list shorter than the level's bones is filled up with
// identities. `poser` is an animation of the graph's skeleton that evaluates the blend (null:
// the bind pose).
void FillBoneMatrices(const AnimationBlend& blend, const class AnimationRT* poser, const LODShape& shape, int level,
                      AutoArray<Matrix4P>& matrices);
}  // namespace MovesType
