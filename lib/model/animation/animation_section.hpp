#pragma once

// Section animations: changes an object makes to whole sections of its model for one draw.
// A named selection of a level covers whole sections (runs of faces with one texture and
// material); the object hides those sections, shows them again, gives them another texture or
// material, or steps them through the frames of an animated texture. Every change goes into
// the draw's AnimationContext, which copies the level's section records on the first change,
// so the shared model stays untouched. The sections meant are those of the selection's
// sections list in the level.
//
// Each class keeps the selection's index per level (-1 where the level lacks it); the owning
// type binds and drops the levels from its level handlers. A missing selection leaves the
// animation silent in that level.
//
// Main thread (binding) and the drawing thread of the context (changes).

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring_pool.hpp"
#include "model/animation/animation_type.hpp"
#include "model/drawing/level_drawing.hpp"

class AnimationContext;
class LODShape;
class Shape;
class TexMaterial;
class Texture;

class AnimationSectionBase {
public:
  AnimationSectionBase();
  virtual ~AnimationSectionBase() = default;
  // Section animations have no axis definition: logs "No def" and gives null.
  virtual const AnimationAxisDef* GetDef() const;

  int GetIndex(int level) const { return level >= 0 && level < kAnimationMaxLevels ? index_[level] : -1; }
  bool IsInitialized() const { return initialized_ != 0; }

protected:
  int32_t index_[kAnimationMaxLevels];
  uint8_t initialized_ = 0;
};

class AnimationSection : public AnimationSectionBase {
public:
  // Both names in lower case; the indices keep their values.
  void Init(LODShape* model, const char* name, const char* alternative = nullptr);
  // The level's selection for the names (-1 when both are empty or it is absent).
  void InitLevel(LODShape* model, int level);
  void DeinitLevel(int level);
  void Deinit(LODShape* model) { initialized_ = 0; }

  void HideFaces(AnimationContext& context, LODShape* model, int level) const;
  void ShowFaces(AnimationContext& context, LODShape* model, int level) const;
  // Each section's texture (material) in the context becomes the given one (null allowed).
  void SetTexture(AnimationContext& context, LODShape* model, int level, Texture* texture) const;
  void SetMaterial(AnimationContext& context, LODShape* model, int level, TexMaterial* material) const;
  // Each section whose model texture is animated with more than `frame` frames shows that frame
  // (a muzzle flash picks its picture this way).
  void SetFrame(AnimationContext& context, LODShape* model, int level, int frame) const;
  // The texture of the first section of the selection in the lowest level where it has one.
  Texture* GetTexture(LODShape* model) const;

  const RStringPooled& GetName() const { return name_; }

private:
  // The sections of the selection in a bound, loaded level (null otherwise).
  const AutoArray<int>* Sections(LODShape* model, int level, const Shape*& shape) const;

  RStringPooled name_;
  RStringPooled alternative_;
};

class AnimationAnimatedTexture : public AnimationSectionBase {
public:
  // All indices -1, the name in lower case.
  void Init(LODShape* model, const char* name);
  // Binds the level and keeps each section's texture there (the animated texture's frame).
  void InitLevel(LODShape* model, int level);
  void DeinitLevel(LODShape* model, int level);

  // Frame f of each section's animated texture that has more than f frames.
  void SetFrame(AnimationContext& context, LODShape* model, int level, int frame) const;
  // Like SetFrame, with the frame nearest to f (the lower on a tie) that has data loaded, so
  // drawing never waits; frame f when none has.
  void SetFrameReady(AnimationContext& context, LODShape* model, int level, int frame) const;
  // The frame round(n x - 0.5) (ties to even, within 0..n-1) of each texture of n > 1 frames.
  void SetPhase(AnimationContext& context, LODShape* model, int level, float phase) const;
  // Asks for frame f of each section's texture; true when all are ready.
  bool RequestFrame(LODShape* model, int level, int frame) const;
  // Asks every frame for the detail a distance needs; true when all are ready.
  bool RequestTextures(LODShape* model, int level, float distance) const;
  // The same for the first bound level whose data are loaded; true when there is none.
  bool RequestTextures(LODShape* model, float distance) const;

  const RStringPooled& GetName() const { return name_; }
  int NTextures(int level) const { return level >= 0 && level < kAnimationMaxLevels ? textures_[level].Size() : 0; }

private:
  template <class Change>
  void ForEachSection(AnimationContext& context, LODShape* model, int level, Change change) const;

  AutoArray<Ref<Texture>> textures_[kAnimationMaxLevels];
  RStringPooled name_;
  RStringPooled alternative_;
};

// The selection's index per level, for types that need no more (a track's texture offset
// selections).
class SelectionPerLevel {
public:
  SelectionPerLevel();
  void Init(LODShape* model, const char* name);
  void InitLevel(LODShape* model, int level);
  void DeinitLevel(int level) {
    if (level >= 0 && level < kAnimationMaxLevels) index_[level] = -1;
  }
  int GetIndex(int level) const { return level >= 0 && level < kAnimationMaxLevels ? index_[level] : -1; }

private:
  int32_t index_[kAnimationMaxLevels];
  RStringPooled name_;
  RStringPooled alternative_;
};

// The frame round(n x phase - 0.5) (ties to even, within 0..n-1) of an animated texture of n
// frames; the texture itself when it is no frame of one.
Texture* AnimatedTextureFrameAt(Texture* texture, float phase);
// A level whose first section shows a frame of an animated texture (section flag 0x10000)
// shows the frame of that phase there in the context; other levels are left alone.
void ShowAnimatedTextureFrame(AnimationContext& context, const Shape& level, float phase);
