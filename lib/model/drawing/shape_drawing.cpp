// The drawing services of one level and of a model: vertex buffers, the draw through the
// engine, texture requests and readiness.

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/animation_context.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render_base/engine.hpp"
#include "render_base/texture_bank.hpp"

namespace {

constexpr uint32_t kLevelKindMask = 0xF00;
constexpr uint32_t kLevelKindSurface = 0x100;
constexpr uint32_t kSpecialCase = 0x80000;
constexpr uint8_t kHintNoFinalStep = 0x2;
// The kind PrepareLevelBuffer passes for a level that must not have a buffer; CreateVertexBuffer
// returns on it without making one.
constexpr int kNoBufferKind = 8;
// The flags a section drawn for instances adds.
constexpr uint32_t kInstancedSectionFlags = 0x110;

bool InSet(PixelShaderID ps, std::initializer_list<PixelShaderID> set) {
  for (PixelShaderID p : set) {
    if (p == ps) return true;
  }
  return false;
}

bool IsSeeThroughShader(PixelShaderID ps) {
  return InSet(ps, {PSNormalMapThrough, PSNormalMapSpecularThrough, PSNormalMapThroughSimple,
                    PSNormalMapSpecularThroughSimple, PSTree, PSTreePRT, PSTreeAdv, PSTreeAdvSimple, PSTreeAdvTrunk,
                    PSTreeAdvTrunkSimple, PSTreeSN});
}

// Returns 0 for shaders that ask for no particular setting, which SetTextureUsage takes as "leave
// the textures alone". The simple and AToC tree shaders count as 100 here, yet they are not
// see-through for DrawSections.
int TextureUsageOf(PixelShaderID ps) {
  if (IsSeeThroughShader(ps) || InSet(ps, {PSTreeSimple, PSTreeAToC, PSTreeAdvAToC, PSTreeAdvSimpleAToC})) return 100;
  if (InSet(ps, {PSGrass, PSGrassAToC})) return 200;
  return 0;
}

const AutoArray<ShapeSection>& SectionsOf(const Shape& level, const AutoArray<ShapeSection>* instance) {
  return instance ? *instance : level.Sections();
}

// The u factor of a stage's coordinate transform: how often the texture repeats; negative for
// a mirrored stage.
float StageUVScale(TexMaterial& material, int stage) {
  return material.GetStageTexGen(stage).uvTransform.Orientation().Get(0, 0);
}

// Loads a texture's whole data now unless it is loaded already.
void LoadWhole(Texture* t) {
  if (!t || t->IsFullyLoaded()) return;
  t->RequestFull(true);
  t->RequestWhole(true);
}

}  // namespace

// ---- Vertex buffers

void LODShape::ChooseVertexBufferKind(int level, bool forceStatic, bool instanced) {
  // The kind belongs to the whole model and is picked only while it is still 0. The first call
  // therefore decides for the levels prepared later, and forceStatic has no effect once a kind is
  // set.
  if (vertexBufferKind_ == 0) {
    if (animationKind_ == 1 || forceStatic) vertexBufferKind_ = 1;
    else if (animationKind_ == 2) vertexBufferKind_ = 5;
    else vertexBufferKind_ = 3;
  }
  PrepareLevelBuffer(level, instanced);
}

// Goes by the animation kind alone, so a static kind forced earlier is replaced. Buffers that
// already exist are not touched.
void LODShape::ResetVertexBufferKind() {
  vertexBufferKind_ = animationKind_ == 1 ? 1 : (animationKind_ == 2 ? 5 : 3);
}

namespace {

// Whether a level index is one of the special levels the model knows by name (memory,
// geometries, view geometries, land contact, roadway, paths, hit points, wreck, shadow volumes).
bool IsNamedSpecialLevel(const LODShape& model, int level) {
  for (int known : {model.FindMemoryLevel(), model.FindGeometryLevel(), model.FindFireGeometryLevel(),
                    model.FindViewGeometryLevel(), model.FindViewPilotGeometryLevel(),
                    model.FindViewGunnerGeometryLevel(), model.FindViewCargoGeometryLevel(),
                    model.FindLandContactLevel(), model.FindRoadwayLevel(), model.FindPaths(),
                    model.FindHitpoints(), model.FindWreck()}) {
    if (known >= 0 && known == level) return true;
  }
  const int volumes = model.FirstShadowVolume();
  return volumes >= 0 && level >= volumes && level < volumes + model.ShadowVolumeCount();
}

}  // namespace

namespace {

// The vertex data class of a level whose materials draw its vertices as points
// (VertexDataClass 1, the engine's point declaration).
constexpr int kPointVertexDataClass = 1;

bool IsPointsOnlyLevel(const Shape& level) {
  return level.NFaces() == 0 && level.NVertices() > 0 &&
         const_cast<Shape&>(level).VertexDataClass() == kPointVertexDataClass;
}

}  // namespace

// Decides between a real buffer kind and kNoBufferKind in PrepareLevelBuffer. A level that gets
// false has no buffer made there, so Shape::Draw can show it only through the software path.
bool LODShape::LevelUsesVertexBuffer(int level, bool instanced) const {
  const Shape* shape = GetLevelLocked(level);
  if (!shape) return false;
  // A special-case level is drawn on the processor, which draws faces only. A level of points
  // alone (a sky's stars) would draw nothing there: it keeps its buffer of point quads.
  if (!instanced && (shape->Special() & kSpecialCase) && !IsPointsOnlyLevel(*shape)) return false;
  if ((shape->LevelHints() & kHintNoFinalStep) && animationKind_ == 1) return false;
  // Above this resolution only the named special levels and the shadow buffers keep a buffer. With
  // a first shadow buffer of 3 and a count of 2, levels 3 and 4 pass and an unnamed level 5 does
  // not.
  if (Resolution(level) > 1500.0f && !IsNamedSpecialLevel(*this, level)) {
    const int first = FirstShadowBuffer();
    const bool shadowBuffer = first >= 0 && level >= first && level < first + ShadowBufferCount();
    if (!shadowBuffer) return false;
  }
  return true;
}

void LODShape::PrepareLevelBuffer(int level, bool instanced) {
  Shape* shape = GetLevelLocked(level);
  if (!shape) return;
  // An existing buffer is kept whatever its kind; the engine is only told that it is in use.
  if (shape->HasVertexBuffer()) {
    if (TheEngine) TheEngine->VertexBufferUsed(*shape);
    return;
  }
  shape->CreateVertexBuffer(LevelUsesVertexBuffer(level, instanced) ? vertexBufferKind_ : kNoBufferKind, this, level);
}

// Makes the level's buffer if it has none. It returns quietly for a level without vertices, for
// kNoBufferKind, or when the engine is absent or cannot create buffers, so callers must check
// HasVertexBuffer instead of assuming success.
void Shape::CreateVertexBuffer(int kind, LODShape* model, int levelIndex) {
  Engine* engine = TheEngine;
  if (HasVertexBuffer()) {
    if (engine) engine->VertexBufferUsed(*this);
    return;
  }
  if (nVertices_ == 0 || kind == kNoBufferKind || !engine || !engine->CanCreateVertexBuffers()) return;
  // The model's kind is corrected for this level: one with a sub-skeleton needs 5, and one without
  // falls back from 5 to 3. Kind 1 is kept even for a level with a sub-skeleton.
  if (kind != 1) {
    const bool skinned = SubSkeletonToSkeleton().Size() > 0;
    if (skinned) kind = 5;
    else if (kind == 5) kind = 3;
  }
  // In this engine state a missing buffer is reported, not made, and the level stays without one.
  if (engine->VertexBuffersMustExist()) {
    ReportMessage("Vertex buffer needs to be created before rendering. Out of memory? %s",
         model ? model->GetName().CStr() : "");
    return;
  }
  ShapeBank* bank = model ? ShapeBank::Instance() : nullptr;
  // The level stays locked in the bank while the engine builds the buffer from it. The release
  // comes before the success test, so a failed creation does not leave the level locked.
  if (bank) bank->LockShapeLevel(this);
  vertexBuffer_ = engine->CreateVertexBuffer(*this, kind, model ? model->BufferOption() : 0);
  if (bank) bank->ReleaseShapeLevel(this);
  // Without a buffer the geometry is still needed, so nothing below may drop it.
  if (!HasVertexBuffer()) return;
  // The buffer holds the vertices now: a level of no model lets its geometry go; a model's
  // level (unless it follows the terrain, which the draw reads on the processor) leaves the
  // bank's geometry cache, keeping the buffer just made.
  if (!model) DropGeometry();
  else if (model->ModelKind() != 1 && bank) bank->ForgetLevel(this);
}

// ---- Drawing through the engine

bool Shape::CanDraw(uint32_t specialFlags, uint32_t clipFlags) const {
  // A draw on the surface goes through the engine only for levels of the surface kind; for the
  // others Draw turns to the software path.
  if ((specialFlags & drawflags::kOnSurface) && (special_ & kLevelKindMask) != kLevelKindSurface) return false;
  if (clipFlags & drawflags::kClipNoBuffer) return false;
  return TheEngine && TheEngine->CanDrawLevels();
}

// True for a level without vertices or with the special-case flag. The level hint counts only when
// the level is not of the surface kind.
bool Shape::IsSpecialOrHinted() const {
  if (nVertices_ == 0 || (special_ & kSpecialCase)) return true;
  return (levelHints_ & kHintNoFinalStep) && (special_ & kLevelKindMask) != kLevelKindSurface;
}

// Draws through the engine when the flags allow it and a buffer exists, otherwise in software.
// Material parameters and the extra point are handed over before BeginObject, and sections are
// drawn only between BeginMesh and EndMesh.
void Shape::Draw(const LevelDrawArgs& args) {
  if (NSections() == 0) return;
  Engine* engine = TheEngine;
  if (engine && CanDraw(args.specialFlags, args.clipFlags) && HasVertexBuffer()) {
    engine->SetMaterialParameters(args.context, args.material.factors, args.material.params, args.constantColor);
    if (args.extraPoint) engine->SetExtraDrawPoint(args.context, *args.extraPoint);
    engine->BeginObject(args.context, args.object, args.cameraTransform, args.lights, args.distance2,
                        args.specialFlags);
    const int d = SectionDrawParam(args.specialFlags);
    // When BeginMesh refuses, there is no EndMesh to call, and the level is skipped without trying
    // the software path.
    if (engine->BeginMesh(args.context, *this, args.object, args.specialFlags, d, args.animation)) {
      DrawSections(args, d);
      engine->EndMesh(args.context);
    }
    return;
  }
  // Software drawing needs the immediate context. On a recording context, a level that the engine
  // cannot draw is left out.
  if (args.context < 0) DrawSoftware(args);
}

void Shape::DrawSections(const LevelDrawArgs& args, int param) {
  Engine* engine = TheEngine;
  if (!engine) return;
  const AutoArray<ShapeSection>& own = SectionsOf(*this, args.instanceSections);
  // A negative or too large end means all sections, so a range made for a longer table does not
  // run past this one.
  const int end = args.sectionEnd < 0 || args.sectionEnd > own.Size() ? own.Size() : args.sectionEnd;
  for (int i = args.sectionBegin < 0 ? 0 : args.sectionBegin; i < end; i++) {
    // An instance table takes precedence over the sections of the animation context.
    const ShapeSection& s = args.instanceSections ? own[i] : ContextSection(args.animation, *this, i);
    // In the special passes a section is skipped only if it has both the flag and a see-through
    // shader; the flag alone does not hide it.
    if (args.passCount > 0 && (s.special & drawflags::kSectionSeeThrough) && s.material &&
        IsSeeThroughShader(s.material->GetPixelShaderID())) {
      continue;
    }
    if (s.special & drawflags::kSectionSkipped) continue;
    // The colour pairs are indexed by section number, not by position in the drawn range, so the
    // table must reach up to the last section drawn.
    if (args.instanceColors) engine->SetSectionColors(args.context, args.instanceColors[i][0], args.instanceColors[i][1]);
    const int sectionParam = 5 * static_cast<int>((s.special >> 26) & 3);
    // The larger parameter wins. A section field of 2 gives 10, which beats a draw parameter of 5,
    // while the on-surface value of 16 beats the largest section value, 15.
    const int drawParam = param > sectionParam ? param : sectionParam;
    if (args.sectionMaterial) {
      // The material is replaced in a copy, so the level's own section keeps its material for
      // later draws.
      ShapeSection replaced = s;
      replaced.material = args.sectionMaterial;
      engine->DrawSection(args.context, *this, i, replaced, drawParam);
    } else {
      engine->DrawSection(args.context, *this, i, s, drawParam);
    }
  }
}

void ShapeSection::Draw(int context, const Shape& level, const MaterialLighting& lighting, uint32_t flags,
                        const ObjectInstanceInfo* instances, int instanceCount) const {
  Engine* engine = TheEngine;
  if (!engine) return;
  MaterialLighting used = lighting;
  uint32_t drawFlags = special;
  if (material) {
    material->GetLighting(used, lighting);
    // With a material, the see-through bit comes from the caller and the other bits from the
    // section. Section flags 0x1020 with caller flags 0 give 0x20, and drawing instances makes
    // that 0x130. Without a material the caller's flags are not used.
    drawFlags = (special & ~drawflags::kSectionSeeThrough) | (flags & drawflags::kSectionSeeThrough);
  }
  if (instances && instanceCount > 0) drawFlags |= kInstancedSectionFlags;
  engine->DrawSectionLit(context, level, *this, used, drawFlags, instances, instanceCount);
}

// ---- Textures

int Shape::PreloadTextures(float distance2, const AutoArray<ShapeSection>* instanceSections, bool withSubTextures,
                           float* factor) {
  if (factor) *factor = 1.0f;
  int notReady = 0;
  if (UsesTextureList()) {
    for (int i = 0; i < textureUsage_.Size(); i++) {
      const TextureUsage& u = textureUsage_[i];
      if (!u.texture) continue;
      if (!u.texture->Request(distance2, u.factor, u.flags, factor)) notReady++;
      if (withSubTextures) {
        if (AnimatedTexture* anim = u.texture->GetAnimation()) {
          for (int f = 0; f < anim->Size(); f++) {
            // The animation's list can contain the texture itself, which was requested just above
            // and is skipped here.
            if (anim->Get(f) != u.texture.GetRef() && !anim->Get(f)->Request(distance2, u.factor, u.flags, factor)) {
              notReady++;
            }
          }
        }
      }
    }
    return notReady;
  }
  const AutoArray<ShapeSection>& sections = SectionsOf(*this, instanceSections);
  for (int i = 0; i < sections.Size(); i++) {
    const ShapeSection& s = sections[i];
    if (s.texture && !s.texture->Request(distance2, s.areaOverTex[0], 0, factor)) notReady++;
    if (TexMaterial* m = s.material) {
      for (int st = 0; st <= m->LastStage(); st++) {
        Texture* t = m->GetStageTexture(st);
        if (t && !t->Request(distance2, s.areaOverTex[0], 0, factor)) notReady++;
      }
    }
  }
  return notReady;
}

void Shape::RequestTextures(float distance2, const AutoArray<ShapeSection>* instanceSections, uint32_t specialFlags,
                            bool sectionsOnly) {
  // Distance 0 stands for the nearest possible view, which asks for the finest detail whatever the
  // real distance.
  const float x = (specialFlags & drawflags::kFinestTexture) ? 0.0f : distance2;
  const float g = TextureDetail().textureDetail;
  if (UsesTextureList() && !sectionsOnly) {
    for (int i = 0; i < textureUsage_.Size(); i++) {
      // Detail is requested only for textures whose headers are loaded; the others are passed over
      // until a later call.
      const TextureUsage& u = textureUsage_[i];
      if (u.texture && u.texture->HeadersLoaded()) u.texture->RequestDrawDetail(x, u.factor * g, u.flags);
    }
    return;
  }
  const AutoArray<ShapeSection>& sections = SectionsOf(*this, instanceSections);
  for (int i = 0; i < sections.Size(); i++) {
    const ShapeSection& s = sections[i];
    if (s.texture && s.texture->HeadersLoaded()) s.texture->RequestDrawDetail(x, s.areaOverTex[0] * g, 0);
    if (sectionsOnly || !s.material) continue;
    TexMaterial& m = *s.material;
    // The extra texture follows its stage's request with the larger of the two areas.
    Texture* extra = m.GetStageTI().tex;
    // The value -1 matches no stage, so the extra texture is touched only when there is one.
    const int extraStage = extra ? m.ExtraTextureStage() : -1;
    const float largerArea = s.areaOverTex[0] > s.areaOverTex[1] ? s.areaOverTex[0] : s.areaOverTex[1];
    for (int st = 0; st <= m.LastStage(); st++) {
      Texture* t = m.GetStageTexture(st);
      if (!t) continue;
      const float scale = StageUVScale(m, st);
      if (scale < 0.0f) {
        // A mirrored stage is loaded at once, whole.
        LoadWhole(t);
        if (st == extraStage) LoadWhole(extra);
        continue;
      }
      // The texture area must be the one measured for the coordinate set that the stage samples
      // with.
      const float area = m.GetStageTexGen(st).uvSource == UVTex1 ? s.areaOverTex[1] : s.areaOverTex[0];
      // The stage's repeat factor scales the squared distance: a factor of 2 at a squared distance
      // of 100 requests detail as for 200.
      t->RequestDrawDetail(scale * x, area * g, 0);
      if (st == extraStage) extra->RequestDrawDetail(scale * x, largerArea * g, 0);
    }
  }
}

// Only a true answer is remembered; a false one is worked out again on the next call. The level's
// own sections are checked, not an instance's table.
bool Shape::TexturesReady() {
  // A query only: nothing is requested or queued here (LoadTexturesNow loads).
  if (texturesReady_) return true;
  for (int i = 0; i < sections_.Size(); i++) {
    const ShapeSection& s = sections_[i];
    if (s.texture && !s.texture->IsFullyLoaded()) return false;
    if (TexMaterial* m = s.material) {
      if (!m->IsLoaded()) return false;
      for (int st = 0; st <= m->LastStage(); st++) {
        Texture* t = m->GetStageTexture(st);
        if (t && !t->IsFullyLoaded()) return false;
      }
    }
  }
  texturesReady_ = true;
  return true;
}

void Shape::LoadTexturesNow() {
  for (int i = 0; i < sections_.Size(); i++) {
    const ShapeSection& s = sections_[i];
    LoadWhole(s.texture);
    if (TexMaterial* m = s.material) {
      // The material is loaded before its stages are walked, because the stage textures are read
      // from it.
      if (!m->IsLoaded()) m->Load();
      for (int st = 0; st <= m->LastStage(); st++) LoadWhole(m->GetStageTexture(st));
    }
  }
  texturesReady_ = true;
}

void Shape::RaiseTextureUsage(int usage) {
  for (ShapeSection& s : sections_) {
    if (s.texture) s.texture->SetUsageType(usage);
  }
}

void Shape::SetTextureUsage() {
  for (int i = 0; i < sections_.Size(); i++) {
    ShapeSection& s = sections_[i];
    if (!s.material) continue;
    const int usage = TextureUsageOf(s.material->GetPixelShaderID());
    // Textures under other shaders keep the setting they have; writing 0 would overwrite it.
    if (usage == 0) continue;
    if (s.texture) s.texture->SetSetting(usage);
    for (int st = 0; st <= s.material->LastStage(); st++) {
      if (Texture* t = s.material->GetStageTexture(st)) t->SetSetting(usage);
    }
  }
}
