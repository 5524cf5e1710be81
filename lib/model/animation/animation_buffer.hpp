#pragma once

// AnimationBuffer: per-bone values an object sets for one draw of a skinned model (the scrolled
// track textures of tracked vehicles): for every skeleton bone a value, a phase and a weight,
// all 0 until a selection's bones are set. AnimationSelectionBones is the selection table the
// values are set through: for each level of the model the selection's entry (-1 where the level
// lacks the selection) and the skeleton bones it covers, the bone named as the selection.
//
// Main thread (binding) and the drawing thread of the buffer.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring_pool.hpp"
#include "model/animation/animation_type.hpp"

class LODShape;
class Skeleton;

class AnimationSelectionBones {
public:
  AnimationSelectionBones();
  // The selection's name (lower case); every level unbound.
  void Init(const char* name);
  // Binds a loaded level: the level's named selection of the name and the model skeleton's bone
  // of that name. A level without the selection, a model without skeleton or bone binds no bone.
  void InitLevel(const LODShape& model, int level);
  void DeinitLevel(int level);

  const RStringPooled& GetName() const { return name_; }
  // The level's entry (the selection's index in the level), -1 when unbound or absent.
  int GetEntry(int level) const { return level >= 0 && level < kAnimationMaxLevels ? entry_[level] : -1; }
  const AutoArray<int>& GetBones(int level) const;

private:
  RStringPooled name_;
  int32_t entry_[kAnimationMaxLevels];
  AutoArray<int> bones_[kAnimationMaxLevels];
};

struct AnimationBufferEntry {
  float value = 0.0f;
  float phase = 0.0f;
  float weight = 0.0f;
};

class AnimationBuffer {
public:
  // Once per buffer: one (0, 0, 0) entry per bone of the skeleton (none without one); later
  // calls keep the entries.
  void Init(const Skeleton* skeleton);
  bool IsInitialized() const { return initialized_; }
  int Size() const { return entries_.Size(); }
  const AnimationBufferEntry& operator[](int bone) const { return entries_[bone]; }
  // The model whose levels last set values here (null before any).
  const LODShape* UsedShape() const { return usedShape_; }

  // Every bone of the table's entry for the level gets (value, phase, 1); nothing for a negative
  // entry, a level the model lacks or a shadow-volume level, which takes no animation. The buffer
  // is initialised for the model's skeleton first; bones outside the skeleton are skipped.
  static void SetSelectionPhase(const AnimationSelectionBones& table, AnimationBuffer& buffer, const LODShape& shape,
                                float value, float phase, int level);

private:
  AutoArray<AnimationBufferEntry> entries_;
  const LODShape* usedShape_ = nullptr;
  bool initialized_ = false;
};
