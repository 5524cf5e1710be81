/*
 * Hides, shows, retextures and re-materials whole sections of a model for one draw, writing to the
 * AnimationContext and leaving the shared Shape alone. Init stores the selection names, InitLevel
 * turns them into an index for one level, and the drawing calls reach the sections through that
 * index, so an unbound level is simply passed over. AnimationAnimatedTexture picks its frames from
 * the textures it kept at binding, while AnimationSection reads the model's own section records at
 * draw time. Frame numbers and phases both end in FrameCount and Frame, which treat a plain
 * texture as an animation of one frame.
 */
#include "model/animation/animation_section.hpp"

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"

namespace {

// The level's named selection for the pair, found while the level is locked; -1 when both names
// are empty, the level is absent or lacks it.
int FindLevelSelection(LODShape* model, int level, const RStringPooled& name, const RStringPooled& alternative) {
  if (name.IsEmpty() && alternative.IsEmpty()) return -1;
  // The lock lasts only for this call. Callers therefore keep an index and no pointer, and fetch
  // the shape again whenever they need it.
  const ShapeUsed used = model->LevelLocked(level);
  if (used.IsNull()) return -1;
  return used->FindNamedSel(name.CStr(), alternative.CStr());
}

// A null or plain texture counts as one frame, so a test "FrameCount > f" lets frame 0 pass for
// both. Callers must rule out null themselves before they call Frame, which dereferences its
// texture.
int FrameCount(const Texture* texture) {
  const AnimatedTexture* animation = texture ? texture->GetAnimation() : nullptr;
  return animation ? animation->Size() : 1;
}

// Needs a texture that is not null and f within 0..FrameCount - 1; a plain texture is returned
// whatever f is.
Texture* Frame(Texture* texture, int f) {
  AnimatedTexture* animation = texture->GetAnimation();
  return animation ? animation->Get(f) : texture;
}

}  // namespace

// ---- AnimationSectionBase

AnimationSectionBase::AnimationSectionBase() {
  // GetIndex then reports "absent" for a level that InitLevel has not visited yet.
  for (int32_t& i : index_) i = -1;
}

const AnimationAxisDef* AnimationSectionBase::GetDef() const {
  LogMessage("%s", "No def");
  return nullptr;
}

// ---- AnimationSection

void AnimationSection::Init(LODShape* model, const char* name, const char* alternative) {
  // Only the names change here. A level bound under earlier names keeps its old index until
  // InitLevel runs for it again.
  name_ = RStringPooled::FromLowerCase(name);
  alternative_ = RStringPooled::FromLowerCase(alternative);
  initialized_ = 1;
}

void AnimationSection::InitLevel(LODShape* model, int level) {
  if (level < 0 || level >= kAnimationMaxLevels) return;
  index_[level] = FindLevelSelection(model, level, name_, alternative_);
}

void AnimationSection::DeinitLevel(int level) {
  if (level >= 0 && level < kAnimationMaxLevels) index_[level] = -1;
}

const AutoArray<int>* AnimationSection::Sections(LODShape* model, int level, const Shape*& shape) const {
  // The pointer returned leads into the shape, so it is good only while the level stays loaded.
  // shape can be set even when the result is null, so callers test the result. The size check
  // guards against an index that does not fit the level's present selections.
  const int index = GetIndex(level);
  if (index < 0) return nullptr;
  shape = model->GetLevelLocked(level);
  if (!shape || index >= shape->NamedSelections().Size()) return nullptr;
  return &shape->NamedSel(index).Sections();
}

void AnimationSection::HideFaces(AnimationContext& context, LODShape* model, int level) const {
  const Shape* shape = nullptr;
  const AutoArray<int>* sections = Sections(model, level, shape);
  if (!sections) return;
  for (const int s : *sections) {
    // SectionForChange is called only for a section that passes the range test, so a level without
    // the selection does not cause the context to copy its records. Only the hidden bit is set;
    // ShowFaces clears the same bit and keeps the other flags.
    if (s >= 0 && s < shape->NSections()) context.SectionForChange(*shape, s).special |= drawflags::kSectionHidden;
  }
}

void AnimationSection::ShowFaces(AnimationContext& context, LODShape* model, int level) const {
  const Shape* shape = nullptr;
  const AutoArray<int>* sections = Sections(model, level, shape);
  if (!sections) return;
  for (const int s : *sections) {
    if (s >= 0 && s < shape->NSections()) context.SectionForChange(*shape, s).special &= ~drawflags::kSectionHidden;
  }
}

void AnimationSection::SetTexture(AnimationContext& context, LODShape* model, int level, Texture* texture) const {
  const Shape* shape = nullptr;
  const AutoArray<int>* sections = Sections(model, level, shape);
  if (!sections) return;
  for (const int s : *sections) {
    if (s >= 0 && s < shape->NSections()) context.SectionForChange(*shape, s).texture = texture;
  }
}

void AnimationSection::SetMaterial(AnimationContext& context, LODShape* model, int level,
                                   TexMaterial* material) const {
  const Shape* shape = nullptr;
  const AutoArray<int>* sections = Sections(model, level, shape);
  if (!sections) return;
  for (const int s : *sections) {
    if (s >= 0 && s < shape->NSections()) context.SectionForChange(*shape, s).material = material;
  }
}

void AnimationSection::SetFrame(AnimationContext& context, LODShape* model, int level, int frame) const {
  const Shape* shape = nullptr;
  const AutoArray<int>* sections = Sections(model, level, shape);
  if (!sections || frame < 0) return;
  for (const int s : *sections) {
    if (s < 0 || s >= shape->NSections()) continue;
    // The frame comes from the model's texture, not from the context's, so an earlier SetTexture
    // in the same draw does not affect the choice but is overwritten by it. With 4 frames, frame 3
    // shows the last one and frame 4 leaves the section as it is. Frame 0 of a plain texture
    // writes that texture back.
    Texture* texture = shape->Sections()[s].texture;
    if (texture && FrameCount(texture) > frame) context.SectionForChange(*shape, s).texture = Frame(texture, frame);
  }
}

Texture* AnimationSection::GetTexture(LODShape* model) const {
  for (int l = 0; l < model->NLevels() && l < kAnimationMaxLevels; l++) {
    const Shape* shape = nullptr;
    const AutoArray<int>* sections = Sections(model, l, shape);
    if (!sections || sections->Size() == 0) continue;
    // Only the first section of the list counts. If it is valid but has no texture, null is
    // returned and higher levels are not tried.
    const int s = (*sections)[0];
    if (s >= 0 && s < shape->NSections()) return shape->Sections()[s].texture;
  }
  return nullptr;
}

// ---- AnimationAnimatedTexture

void AnimationAnimatedTexture::Init(LODShape* model, const char* name) {
  // The textures kept from an earlier binding stay in textures_, but with the index at -1 the
  // drawing and request calls do not reach them; InitLevel clears them before it binds again.
  for (int32_t& i : index_) i = -1;
  name_ = RStringPooled::FromLowerCase(name);
  alternative_ = RStringPooled();
  initialized_ = 1;
}

void AnimationAnimatedTexture::InitLevel(LODShape* model, int level) {
  if (level < 0 || level >= kAnimationMaxLevels) return;
  index_[level] = FindLevelSelection(model, level, name_, alternative_);
  // Cleared before the early returns, so a level that fails to bind holds no textures of the
  // previous binding.
  textures_[level].Clear();
  if (index_[level] < 0) return;
  const Shape* shape = model->GetLevelLocked(level);
  if (!shape) return;
  const AutoArray<int>& sections = shape->NamedSel(index_[level]).Sections();
  textures_[level].Resize(sections.Size());
  for (int k = 0; k < sections.Size(); k++) {
    const int s = sections[k];
    // Entry k of textures_ belongs to entry k of the selection's sections list. A section number
    // out of range stores null instead of being skipped, which would shift the later entries onto
    // the wrong sections.
    textures_[level][k] = s >= 0 && s < shape->NSections() ? shape->Sections()[s].texture.GetRef() : nullptr;
  }
}

void AnimationAnimatedTexture::DeinitLevel(LODShape* model, int level) {
  if (level < 0 || level >= kAnimationMaxLevels) return;
  textures_[level].Clear();
  index_[level] = -1;
}

// change(section record, the section's own texture) for each section of the selection.
template <class Change>
void AnimationAnimatedTexture::ForEachSection(AnimationContext& context, LODShape* model, int level,
                                              Change change) const {
  const int index = GetIndex(level);
  if (index < 0) return;
  const Shape* shape = model->GetLevelLocked(level);
  if (!shape || index >= shape->NamedSelections().Size()) return;
  const AutoArray<int>& sections = shape->NamedSel(index).Sections();
  const AutoArray<Ref<Texture>>& textures = textures_[level];
  // Both sizes bound the loop because the sections list is read anew while textures_ dates from
  // InitLevel. The callback gets the kept texture, so repeated calls start from the same picture
  // and do not build on the last frame shown.
  for (int k = 0; k < sections.Size() && k < textures.Size(); k++) {
    const int s = sections[k];
    Texture* texture = textures[k];
    if (!texture || s < 0 || s >= shape->NSections()) continue;
    change(context, *shape, s, texture);
  }
}

void AnimationAnimatedTexture::SetFrame(AnimationContext& context, LODShape* model, int level, int frame) const {
  ForEachSection(context, model, level, [frame](AnimationContext& c, const Shape& shape, int s, Texture* t) {
    if (frame >= 0 && FrameCount(t) > frame) c.SectionForChange(shape, s).texture = Frame(t, frame);
  });
}

void AnimationAnimatedTexture::SetFrameReady(AnimationContext& context, LODShape* model, int level, int frame) const {
  ForEachSection(context, model, level, [frame](AnimationContext& c, const Shape& shape, int s, Texture* t) {
    const int n = FrameCount(t);
    if (frame < 0 || frame >= n) return;
    int chosen = frame;
    if (!Frame(t, frame)->HasLoadedMipmap()) {
      // The nearest loaded frame by index distance, the lower one first.
      for (int d = 1; d < n; d++) {
        if (frame - d >= 0 && Frame(t, frame - d)->HasLoadedMipmap()) {
          chosen = frame - d;
          break;
        }
        if (frame + d < n && Frame(t, frame + d)->HasLoadedMipmap()) {
          chosen = frame + d;
          break;
        }
      }
    }
    c.SectionForChange(shape, s).texture = Frame(t, chosen);
  });
}

void AnimationAnimatedTexture::SetPhase(AnimationContext& context, LODShape* model, int level, float phase) const {
  ForEachSection(context, model, level, [phase](AnimationContext& c, const Shape& shape, int s, Texture* t) {
    // A texture of one frame is left untouched, unlike in SetFrame, where frame 0 writes it to the
    // context.
    if (FrameCount(t) > 1) c.SectionForChange(shape, s).texture = AnimatedTextureFrameAt(t, phase);
  });
}

Texture* AnimatedTextureFrameAt(Texture* texture, float phase) {
  const int n = FrameCount(texture);
  if (n <= 1) return texture;
  // With 4 frames, phase 0.6 gives round(1.9) = 2, and phase 1 gives round(3.5) = 4, held to 3.
  // The limits are applied while k is still a float, since converting a float outside the range of
  // int is undefined.
  const float k = std::nearbyint(static_cast<float>(n) * phase - 0.5f);
  // Not a number or beyond either end picks the nearest end.
  const int frame = k >= static_cast<float>(n - 1) ? n - 1 : (k > 0.0f ? static_cast<int>(k) : 0);
  return Frame(texture, frame);
}

void ShowAnimatedTextureFrame(AnimationContext& context, const Shape& level, float phase) {
  constexpr uint32_t kAnimatedTextureSection = 0x10000;
  if (level.NSections() == 0) return;
  const ShapeSection& first = ContextSection(&context, level, 0);
  Texture* shown = first.texture.GetRef();
  if (!(first.special & kAnimatedTextureSection) || !shown) return;
  // Flag and presence are tested on the context's record, but the frame is taken from the model's
  // own texture, so the result does not depend on the frame shown before. Writing only on a
  // difference spares a needless change to the context.
  Texture* frame = AnimatedTextureFrameAt(level.Sections()[0].texture.GetRef(), phase);
  if (frame != shown) context.SectionForChange(level, 0).texture = frame;
}

bool AnimationAnimatedTexture::RequestFrame(LODShape* model, int level, int frame) const {
  if (GetIndex(level) < 0) return true;
  bool ready = true;
  // The loop goes on after a texture that is not ready, so one call sends the requests for the
  // whole selection. A frame outside a texture's range does not count as missing.
  for (const Ref<Texture>& t : textures_[level]) {
    if (t.IsNull() || frame < 0 || frame >= FrameCount(t)) continue;
    if (!Frame(t, frame)->RequestWhole(false)) ready = false;
  }
  return ready;
}

bool AnimationAnimatedTexture::RequestTextures(LODShape* model, int level, float distance) const {
  const int index = GetIndex(level);
  if (index < 0) return true;
  const Shape* shape = model->GetLevelLocked(level);
  if (!shape || index >= shape->NamedSelections().Size()) return true;
  const AutoArray<int>& sections = shape->NamedSel(index).Sections();
  bool ready = true;
  const AnimatedTexture* previous = nullptr;
  for (int k = 0; k < sections.Size() && k < textures_[level].Size(); k++) {
    Texture* t = textures_[level][k];
    const int s = sections[k];
    if (!t || s < 0 || s >= shape->NSections()) continue;
    AnimatedTexture* animation = t->GetAnimation();
    // A run of sections sharing one animated texture asks once.
    if (animation && animation == previous) continue;
    previous = animation;
    const float area = shape->Sections()[s].areaOverTex[0];
    const int n = FrameCount(t);
    for (int f = 0; f < n; f++) {
      int out = 0;
      if (!Frame(t, f)->PrepareMipmap(area, distance, false, &out)) ready = false;
    }
  }
  return ready;
}

bool AnimationAnimatedTexture::RequestTextures(LODShape* model, float distance) const {
  for (int l = 0; l < model->NLevels() && l < kAnimationMaxLevels; l++) {
    if (GetIndex(l) < 0 || !model->GetLevelLocked(l)) continue;
    // Returns from inside the loop, so higher levels are not asked even when they are bound.
    return RequestTextures(model, l, distance);
  }
  return true;
}

// ---- SelectionPerLevel

SelectionPerLevel::SelectionPerLevel() {
  for (int32_t& i : index_) i = -1;
}

void SelectionPerLevel::Init(LODShape* model, const char* name) {
  // Drops the bindings made under an earlier name; InitLevel must run again for the levels in use.
  for (int32_t& i : index_) i = -1;
  name_ = RStringPooled::FromLowerCase(name);
  alternative_ = RStringPooled();
}

void SelectionPerLevel::InitLevel(LODShape* model, int level) {
  if (level < 0 || level >= kAnimationMaxLevels) return;
  index_[level] = FindLevelSelection(model, level, name_, alternative_);
}
