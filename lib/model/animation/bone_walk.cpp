// The bone-tree walk of a level: the skeleton bones the level uses, with their ancestors, in
// pre-order.

#include "model/shape.hpp"
#include "model/skeleton.hpp"

void Shape::BuildBoneTreeWalk(const Skeleton& skeleton) {
  const int n = skeleton.NBones();
  AutoArray<bool> marks;
  marks.Resize(n);
  for (int i = 0; i < n; i++) marks[i] = false;
  for (int i = 0; i < subSkeletonToSkeleton_.Size(); i++) {
    // Marks the bone and its chain up to the root or to a bone already marked.
    for (int b = subSkeletonToSkeleton_[i]; b >= 0 && b < n && !marks[b]; b = skeleton.GetParent(b)) marks[b] = true;
  }
  skeleton.BuildTreeWalk(marks, boneChildCounts_, boneWalk_);
}
