/*
 * Merges bone masks, looks up move curves and fills or bends a level's bone matrices, working on
 * what the caller passes in. FillBoneMatrices makes the base pose of a level, and
 * ApplyMaskedTransform then bends it in place using a mask that MergeBoneMasks may have built.
 * Masks name skeleton bones while the matrices are indexed by level bone, so the level's two
 * tables translate between them.
 */
#include "sim/soldier/pose/soldier_pose.hpp"

#include "model/animation/animation_rt.hpp"
#include "model/animation/motion_blend.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"

float BoneMaskView::WeightOf(int bone) const {
  for (int i = 0; i < count; i++) {
    if (items[i].bone == bone) return items[i].weight;
  }
  return 0.0f;
}

BoneMaskView MergeBoneMasks(const BlendAnimSelections* a, float fa, const BlendAnimSelections* b, float fb,
                            BoneMaskScratch& scratch) {
  scratch.Resize(0);
  const int na = a ? a->Items().Size() : 0;
  const int nb = b ? b->Items().Size() : 0;
  int i = 0, j = 0;
  while (i < na || j < nb) {
    const BlendAnimInfo* x = i < na ? &a->Items()[i] : nullptr;
    const BlendAnimInfo* y = j < nb ? &b->Items()[j] : nullptr;
    BlendAnimInfo item;
    // Both lists must ascend by bone for this walk to pair equal bones. Merging (2, 1.0), (5, 0.5)
    // at 0.25 with (5, 1.0) at 0.75 gives (2, 0.25), (5, 0.875).
    if (x && (!y || x->bone < y->bone)) {
      item = {x->bone, x->weight * fa};
      i++;
    } else if (y && (!x || y->bone < x->bone)) {
      item = {y->bone, y->weight * fb};
      j++;
    } else {
      item = {x->bone, x->weight * fa + y->weight * fb};
      i++;
      j++;
    }
    scratch.Add(item);
  }
  BoneMaskView view;
  // The view points into scratch, so it has to be used before scratch is filled again.
  view.items = scratch.Data();
  view.count = scratch.Size();
  view.null = !a && !b;
  return view;
}

float EvaluateMoveCurve(const AutoArray<float>& curve, float phase) {
  const int n = curve.Size();
  if (n == 0) return 0.0f;
  if (n == 1) return curve[0];
  const int pairs = n / 2;
  if (phase < curve[0]) return curve[1];
  for (int i = 0; i + 1 < pairs; i++) {
    const float p0 = curve[2 * i], p1 = curve[2 * i + 2];
    if (phase >= p0 && phase < p1) {
      // For the pairs (0, 0), (0.5, 1) a phase of 0.25 gives f = 0.5 and so the value 0.5.
      const float f = p1 > p0 ? (phase - p0) / (p1 - p0) : 0.0f;
      return curve[2 * i + 1] + (curve[2 * i + 3] - curve[2 * i + 1]) * f;
    }
  }
  return curve[2 * pairs - 1];
}

void ApplyMaskedTransform(const Shape& level, AutoArray<Matrix4P>& matrices, const Matrix4P& m,
                          const BoneMaskView& mask) {
  const AutoArray<AutoArray<int>>& table = level.SkeletonToSubSkeleton();
  for (int k = 0; k < mask.count; k++) {
    const int bone = mask.items[k].bone;
    const float w = mask.items[k].weight;
    if (bone < 0 || bone >= table.Size()) continue;
    const AutoArray<int>& list = table[bone];
    if (list.Size() == 0 || list[0] < 0 || list[0] >= matrices.Size()) continue;
    Matrix4P& first = matrices[list[0]];
    const Matrix4P moved = m * first;
    if (w > 0.99f) {
      first = moved;
    } else {
      Matrix4P blend;
      blend.SetMultiplyScalar(first, 1.0f - w);
      blend.AddMultiplied(moved, w);
      first = blend;
    }
    for (int i = 1; i < list.Size(); i++) {
      if (list[i] >= 0 && list[i] < matrices.Size()) matrices[list[i]] = first;
    }
  }
}

int ChooseHandIKWeapon(int moveBits, const int* weaponKinds, int count) {
  if (moveBits < 0) return -1;
  for (int i = 0; i < count; i++) {
    if ((weaponKinds[i] & moveBits) == 0) continue;
    // For move bits 4 and kinds 5, 4 this passes over the first weapon and returns index 1.
    if (moveBits == 4 && (weaponKinds[i] & 1) != 0) continue;
    return i;
  }
  return -1;
}

void MovesType::FillBoneMatrices(const AnimationBlend& blend, const AnimationRT* poser, const LODShape& shape,
                                 int level, AutoArray<Matrix4P>& matrices) {
  matrices.Resize(0);
  const Shape* s = level >= 0 && level < shape.NLevels() ? shape.GetLevelLocked(level) : nullptr;
  // The list stays empty here, which PrepareBoneMatrices takes as failure.
  if (!s) return;
  const AutoArray<int>& table = s->SubSkeletonToSkeleton();
  // Skeleton matrices of the blend, then each level bone's own.
  AutoArray<Matrix4P, MemAllocLocal<Matrix4P, 64>> skeleton;
  if (poser) {
    AutoArray<Matrix4P> pose;
    poser->BoneMatrices(blend, pose);
    skeleton = pose;
  }
  matrices.Resize(table.Size());
  for (int i = 0; i < table.Size(); i++) {
    const int bone = table[i];
    matrices[i] = bone >= 0 && bone < skeleton.Size() ? skeleton[bone] : M4Identity;
  }
}
