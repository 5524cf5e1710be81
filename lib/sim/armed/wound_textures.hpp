#pragma once

// Wound textures: a damaged entity shows other textures and materials on the damaged parts of
// its model. WoundInfo holds a type's pairs of textures and triples of materials (undamaged,
// level 1, level 2); a WoundTextureSelections set finds, per model level, the sections that
// carry each undamaged texture or material (the whole level, or one named selection) and swaps
// in the replacement for a wound level on the draw's own copy of the sections, so the shared
// model is never changed.
//
// Main thread only.

#include <memory>

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

class AnimationContext;
class LODShape;
class TexMaterial;
class Texture;

// A type's damage information (from its "Damage" entry), shared by the sets built from it.
class WoundInfo : public RefCount {
public:
  struct TextureTriple {
    Ref<Texture> undamaged, level1, level2;
  };
  struct MaterialTriple {
    Ref<TexMaterial> undamaged, level1, level2;
  };
  // A class entry gives its "tex" and "mat" arrays; an array entry is the texture array. An odd
  // texture count reports "Array tex in %s not even", a material count that is no multiple of 3
  // "Array mat in %s not multiply of 3"; the incomplete remainder is ignored, and a pair or
  // triple whose undamaged texture or material does not load is dropped.
  void Load(const ParamEntryPtr& entry);
  bool IsEmpty() const { return textures.Size() == 0 && materials.Size() == 0; }

  AutoArray<TextureTriple> textures;
  AutoArray<MaterialTriple> materials;
};

// The sections of one level that carry one undamaged texture or material, with its replacements.
template <class T>
struct WoundTextureSelection {
  AutoArray<int> sections;
  Ref<T> level1, level2;
  Ref<T> undamaged;
};

class WoundTextureSelections {
public:
  WoundTextureSelections();
  ~WoundTextureSelections();
  WoundTextureSelections(const WoundTextureSelections&) = delete;
  WoundTextureSelections& operator=(const WoundTextureSelections&) = delete;

  // Sizes the per-level lists to the model's levels; with a selection name (an empty one still
  // matches nothing) only that selection (or the alternative) of each level counts, without one
  // the whole level. Replaces the previous definition.
  void Init(const LODShape* model, WoundInfo* info, const char* selection, const char* alternative = nullptr);
  // Finds the level's sections for each texture and material triple.
  void InitLevel(const LODShape* model, int level);
  void DeinitLevel(int level);
  void Deinit();

  // Applies wound level 1 or 2 to the draw's copy of a level's sections. With a draw size x >= 0
  // an entry whose replacement is not yet loaded in enough detail for max(x, 0.010000001) is
  // skipped in this draw. With an override, a texture entry whose undamaged texture is
  // `overrideFor` gets `override` instead of its replacement.
  void Apply(AnimationContext& context, const LODShape* model, int level, int wound, float drawSize,
             Texture* override = nullptr, const Texture* overrideFor = nullptr) const;

  int NLevels() const { return textures_.Size(); }
  const AutoArray<WoundTextureSelection<Texture>>& Textures(int level) const { return textures_[level]; }
  const AutoArray<WoundTextureSelection<TexMaterial>>& Materials(int level) const { return materials_[level]; }
  bool IsNamed() const { return named_; }

  // The smallest draw size a readiness request asks for.
  static constexpr float kMinDrawSize = 0.010000001f;

private:
  Ref<WoundInfo> info_;
  bool defined_ = false;
  bool named_ = false;
  RStringCT selection_, alternative_;
  AutoArray<AutoArray<WoundTextureSelection<Texture>>> textures_;
  AutoArray<AutoArray<WoundTextureSelection<TexMaterial>>> materials_;
};
