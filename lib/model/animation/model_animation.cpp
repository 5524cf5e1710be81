// The model-wide animation routines of LODShape: its own animation holder, memory points and
// the keyframe test.

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/lod_shape.hpp"

void LODShape::SetAnimationHolder(AnimationHolder* holder) {
  if (animations_.Get() == holder) return;
  if (animations_ && HasLoadHandler(animations_.Get())) RemoveLoadHandler(animations_.Get());
  animations_.Reset(holder);
  if (holder) AddLoadHandler(holder);
}

void LODShape::RemoveUnboundAnimations() {
  AnimationHolder* holder = animations_.Get();
  if (!holder) return;
  for (int i = holder->Size() - 1; i >= 0; i--) {
    AnimationType* animation = (*holder)[i];
    bool bound = false;
    for (int l = 0; l < nLods_ && !bound; l++) bound = animation->GetBone(l) >= 0;
    if (bound) continue;
    for (int l = 0; l < nLods_; l++) animation->DeinitLevel(this, l);
    holder->RemoveAnimation(i);
  }
}

Vector3 LODShape::MemoryPoint(const char* name, const char* second) const {
  const int index = FindMemoryLevel();
  if (index < 0) return Vector3();
  // The level stays in memory while it is read.
  const ShapeUsed used = LevelLocked(index);
  const Shape* level = used.GetShape();
  if (!level || !level->GetData()) return Vector3();
  for (const char* n : {name, second}) {
    if (!n || !*n) continue;
    const int point = level->PointIndex(n);
    if (point >= 0 && point < level->NVertices()) return level->Pos(point);
  }
  return Vector3();
}

bool LODShape::IsKeyframeAnimated() const {
  for (int l = 0; l < nLods_; l++) {
    const ShapeUsed used = LevelLocked(l);
    if (used.NotNull() && used->Keyframes().Size() > 1) return true;
  }
  return false;
}
