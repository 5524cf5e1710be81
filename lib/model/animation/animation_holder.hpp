#pragma once

// AnimationHolder: the model animations of one model (AnimationType), read from an
// `Animations` configuration class, bound to each level as the level loads, and for every
// level and skeleton bone the ascending list of the animations that move that bone.
//
// A model that brings its own animations owns one holder, registered as its load handler;
// otherwise an entity type (or another owner) keeps a holder for the model it shows and feeds
// it the level events itself.
//
// Posing a level: for each bone, parents before children, the matrix starts as the identity;
// every animation of the bone's list, in list order, makes it T x matrix (T the animation's
// transform for the level and its source value); then a bone with a parent takes
// parent x matrix.
//
// Binary form (32-bit little-endian integers): animation count n, then n animations (each its
// type id and own data); level count L; per level the bone count B; per bone an index count k
// and k indices. A model file follows it with each level's SerializeLevel in level order.
//
// Main thread only.

#include <cstdint>

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "core/math/matrix4p.hpp"
#include "model/animation/animation_type.hpp"
#include "model/lod_shape.hpp"

class AnimationHolder : public LODShapeLoadHandler {
public:
  AnimationHolder() = default;
  virtual ~AnimationHolder() = default;
  AnimationHolder(const AnimationHolder&) = delete;
  AnimationHolder& operator=(const AnimationHolder&) = delete;

  // Rebuilds the animations from the class: the inherited entries first (from the deepest
  // base up, each unless a class between redefines it), then the class's own entries; one
  // empty per-level entry for every level of the model (none without animations).
  void Load(LODShape* model, const ParamEntryPtr& cls);
  int Size() const { return animations_.Size(); }
  AnimationType* operator[](int i) const { return animations_[i]; }
  // The first animation of that name (without case), -1 when none.
  int FindAnimation(const char* name) const;
  // Removes animation i; stored indices above i move down by one.
  void RemoveAnimation(int i);
  // Appends an animation (for owners that build theirs in code); its index.
  int AddAnimation(AnimationType* animation);

  // The animations that move a skeleton bone in a level (empty when none).
  const AutoArray<int>& BoneAnimations(int level, int bone) const;
  int NLevelEntries() const { return levels_.Size(); }
  int NBoneEntries(int level) const { return level >= 0 && level < levels_.Size() ? levels_[level].Size() : 0; }

  // The bone matrices of a level, one per skeleton bone (see the file comment). values[i] is
  // the source value of animation i.
  void PoseLevel(const LODShape* model, int level, const float* values, AutoArray<Matrix4P>& matrices) const;
  // Whether the animations can pose a level of the model now: the level is loaded and, for
  // animations on a skinned model, its load has reached the holder (its bone lists are built).
  // A level outside the model is never ready.
  bool IsLevelReady(const LODShape* model, int level) const;

  // ---- LODShapeLoadHandler
  void ShapeLoaded(LODShape* model) override {}
  void ShapeUnloaded(LODShape* model) override {}
  void LevelLoaded(LODShape* model, int level) override;
  void LevelUnloaded(LODShape* model, int level) override;

  // Each animation's per-level data in array order.
  void SerializeLevel(SerializeBinStream& f, int level);
  // The list and the bone lists. Loading refuses an unknown animation type id (the data after
  // it cannot be read), bad counts and indices: the stream's error is set, false is returned
  // and the holder is left empty.
  bool Serialize(SerializeBinStream& f);
  // An estimate in bytes.
  double GetMemoryUsed() const;

private:
  // A LOD level's bone lists: one list of animation indices per skeleton bone.
  using LevelLists = AutoArray<AutoArray<int>>;

  RefArray<AnimationType> animations_;
  AutoArray<LevelLists> levels_;
};
