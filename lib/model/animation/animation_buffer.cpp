/*
 * Ties a named selection to skeleton bones level by level, then writes one value and phase for
 * those bones into a buffer. Init sets the name and unbinds the levels, so it must precede
 * InitLevel, which fills the entry and bone list that SetSelectionPhase reads.
 */
#include "model/animation/animation_buffer.hpp"

#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"

namespace {
// GetBones returns a reference, so an out-of-range level needs a list that outlives the call.
const AutoArray<int> kNoBones;
}  // namespace

AnimationSelectionBones::AnimationSelectionBones() {
  for (int32_t& e : entry_) e = -1;
}

void AnimationSelectionBones::Init(const char* name) {
  name_ = RStringPooled::FromLowerCase(name);
  for (int level = 0; level < kAnimationMaxLevels; level++) DeinitLevel(level);
}

void AnimationSelectionBones::InitLevel(const LODShape& model, int level) {
  if (level < 0 || level >= kAnimationMaxLevels) return;
  DeinitLevel(level);
  if (name_.IsEmpty()) return;
  const Shape* shape = model.GetLevelLocked(level);
  if (!shape) return;
  // The entry stays set even when no bone is found; SetSelectionPhase then changes no bone but
  // still records the shape.
  entry_[level] = shape->FindNamedSel(name_.CStr());
  if (entry_[level] < 0) return;
  if (const Skeleton* skeleton = model.GetSkeleton()) {
    const int bone = skeleton->FindBone(name_.CStr());
    if (bone >= 0) bones_[level].Add(bone);
  }
}

void AnimationSelectionBones::DeinitLevel(int level) {
  if (level < 0 || level >= kAnimationMaxLevels) return;
  entry_[level] = -1;
  bones_[level].Clear();
}

const AutoArray<int>& AnimationSelectionBones::GetBones(int level) const {
  return level >= 0 && level < kAnimationMaxLevels ? bones_[level] : kNoBones;
}

void AnimationBuffer::Init(const Skeleton* skeleton) {
  // Keeps the values of selections set earlier, and also the first skeleton's size, hence the
  // bounds test in SetSelectionPhase.
  if (initialized_) return;
  entries_.Resize(skeleton ? skeleton->NBones() : 0);
  for (AnimationBufferEntry& e : entries_) e = AnimationBufferEntry();
  initialized_ = true;
}

void AnimationBuffer::SetSelectionPhase(const AnimationSelectionBones& table, AnimationBuffer& buffer,
                                        const LODShape& shape, float value, float phase, int level) {
  // GetEntry answers -1 for a negative level too, so only the upper bound is tested next.
  if (table.GetEntry(level) < 0) return;
  if (level >= shape.NLevels() || !shape.GetLevelLocked(level)) return;
  if (shape.IsShadowVolumeLevel(level)) return;
  buffer.Init(shape.GetSkeleton());
  for (int bone : table.GetBones(level)) {
    if (bone < 0 || bone >= buffer.entries_.Size()) continue;
    buffer.entries_[bone] = AnimationBufferEntry{value, phase, 1.0f};
  }
  buffer.usedShape_ = &shape;
}
