// How an object turns one level of its model into engine calls: animation of the level, the
// normal, instanced and shadow draws, proxies of typed objects, and the bone matrices shared
// with the drawing jobs.

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/drawing/draw_record.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_services.hpp"
#include "entity/object.hpp"
#include "entity/object_typed.hpp"
#include "model/animation/skinning.hpp"
#include "model/animation_context.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/drawing/software_drawing.hpp"
#include "model/geometry/polygon_clip.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "render_base/sprite_frame.hpp"
#include "render_base/light_list.hpp"
#include "render_base/texture.hpp"

namespace {

constexpr int kNoDrawLevel = 127;
// Size of the stack arrays the poses are gathered in; it goes along as the maximum so that the
// poser stays within them.
constexpr int kMaxBones = 128;
constexpr uint32_t kPointOnSurface = Object::kHintOnSurface;
constexpr uint32_t kPointKeepHeight = Object::kHintKeepHeight;
constexpr uint32_t kLevelKindMask = 0xF00;
constexpr uint32_t kLevelKindSurface = 0x100;
constexpr uint32_t kShadowSkipped = 0x10400020;
constexpr int kShadowPass = -28;

// For an evenly scaled transform this is the square of its scale: axes of length 2 give 4.
float MeanSquaredAxis(const Matrix4P& t) {
  return (t.Aside().SquareSize() + t.Up().SquareSize() + t.Direction().SquareSize()) * (1.0f / 3.0f);
}

bool LevelHasBones(const Shape& level) { return level.SubSkeletonToSkeleton().Size() > 0; }

// A skeletal model's level with bones, drawn from its vertex buffer: the engine skins it.
bool SkinnedByEngine(const LODShape& shape, const Shape& level) {
  return shape.ModelKind() == 2 && level.HasVertexBuffer() && LevelHasBones(level);
}

// Keeps a level's geometry in the level cache while a draw uses it.
class GeometryLock {
public:
  GeometryLock() = default;
  GeometryLock(const GeometryLock&) = delete;
  GeometryLock& operator=(const GeometryLock&) = delete;
  // A second call does nothing, so DrawLevel may lock early for some levels and again on its
  // normal path, and the destructor still unlocks once.
  void Lock(Shape* level) {
    if (level_ || !level) return;
    level_ = level;
    level_->LockGeometry();
  }
  ~GeometryLock() {
    if (level_) level_->UnlockGeometry();
  }

private:
  Shape* level_ = nullptr;
};

// The entry of a level in a bone table sized to the model's level count; null for a level the
// model does not have.
DrawRecord::BoneEntry* BoneEntryOf(AutoArray<DrawRecord::BoneEntry>& table, const LODShape& shape, int level) {
  if (level < 0 || level >= shape.NLevels()) return nullptr;
  // Growing may move the entries, so an address taken before is no longer good. One growth makes
  // room for all levels of the model.
  if (table.Size() < shape.NLevels()) table.Resize(shape.NLevels());
  return &table[level];
}

// The table of an object's levels in its owner's record: the owner's own, or the proxy's.
AutoArray<DrawRecord::BoneEntry>& BoneTableOf(DrawRecord& record, const Object* object, const Object* owner) {
  return owner == object ? record.Levels() : record.ProxyLevels(object);
}

// Only pointers to the animation, the lights and the object are kept, so they must outlive the
// draw. The material, the extra point and the instance data are left for the caller to fill in.
LevelDrawArgs BaseArgs(int context, const Object* object, const Matrix4P& transform, const AnimationContext* anim,
                       uint32_t clipFlags, uint32_t special, const LightList* lights, float distance2) {
  LevelDrawArgs args;
  args.context = context;
  args.object = object;
  args.transform = transform;
  args.animation = anim;
  args.clipFlags = clipFlags;
  args.specialFlags = special;
  args.lights = lights;
  args.distance2 = distance2;
  ObjectDrawServices& services = GObjectDrawServices();
  args.cameraTransform = services.WorldToCamera() * transform;
  args.camera = services.GetCamera();
  args.terrain = services.GetTerrain();
  args.lightAmbient = services.MainLightAmbient();
  args.lightDiffuse = services.MainLightDiffuse();
  args.lightDirection = services.MainLightDirection();
  args.lightPointColor = services.ConstantColor();
  return args;
}

}  // namespace

// ---- Animation

void Object::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  // Two steps pose a level here: the destruction bones, then the terrain. Both are skipped when
  // the engine skins the level, so the flag must be the same in the call to Deanimate that
  // follows.
  LODShape* shape = GetShape();
  Shape* s = shape && level != kNoDrawLevel ? shape->GetLevelLocked(level) : nullptr;
  if (!s || !s->GetData()) return;
  // A running destruction animation poses the level through its bones (for proxies the parent
  // supplies the skeleton).
  if (!engineSkinned && IsDestructionAnimated()) {
    const Object* source = parent ? parent : this;
    Matrix4P bones[kMaxBones];
    int count = 0;
    // A context without a state of its own falls back on the state being rendered.
    const ObjectVisualState& state = context.GetVisualState() ? *context.GetVisualState() : RenderVisualState();
    if (source->GetBoneMatrices(state, level, bones, kMaxBones, count) && count > 0) {
      SkinLevel(shape, level, *s, bones, count, context, nullptr);
    }
  }
  // Terrain following: points flagged on the surface or keeping their height are laid on it.
  const TerrainHeights* terrain = GObjectDrawServices().GetTerrain();
  if (engineSkinned || !terrain || shape->ModelKind() != 1) return;
  if (!(s->OrHint() & (kPointOnSurface | kPointKeepHeight))) return;
  // These levels are left alone because the surface path of DrawLevel asks SurfaceShape for a
  // terrain-conformed copy.
  if ((s->Special() & kLevelKindMask) == kLevelKindSurface) return;
  context.BindLevel(*s, true);
  if (!context.IsActive()) return;
  const Matrix4P& toWorld = context.Transform();
  Matrix4P toModel;
  // The terrain is asked for heights in world space, so each flagged point goes out by the
  // transform and back by this inverse.
  toModel.SetInvertGeneral(toWorld);
  float referenceHeight = 0.0f;
  if (s->OrHint() & kPointKeepHeight) {
    // Vertices are stored relative to the bounding centre, so its negative is the model's origin;
    // the ground under that origin is the level kept heights are measured from.
    const Vector3 reference = toWorld.TransformPoint(-shape->BoundingCenter());
    referenceHeight = terrain->SurfaceY(reference.x, reference.z);
  }
  AutoArray<Vector3>& positions = context.Positions();
  for (int v = 0; v < positions.Size(); v++) {
    const uint32_t clip = s->Clip(v);
    if (!(clip & (kPointOnSurface | kPointKeepHeight))) continue;
    Vector3 w = toWorld.TransformPoint(positions[v]);
    const float h = terrain->SurfaceY(w.x, w.z);
    // A point laid on the surface takes the ground height. One that keeps its height rides on it:
    // with ground 10 under the origin and 12 under the point, a point at 13 goes to 12 + (13 - 10)
    // = 15. With both flags the surface wins.
    w.y = (clip & kPointOnSurface) ? h : h + (w.y - referenceHeight);
    positions[v] = toModel.TransformPoint(w);
  }
  // The points have moved, so the face planes computed from them before no longer fit.
  context.RecalculatePlanes(*s);
}

// Poses on the processor with the object as its own parent; DeanimateLevel undoes it with the same
// flag.
void Object::AnimateLevel(AnimationContext& context, int level) { Animate(context, level, false, this, 0.0f); }
void Object::DeanimateLevel(int level) { Deanimate(level, false); }

// A model without a geometry level is left alone, both here and in DeanimateGeometry, so calls can
// be paired without a test.
void Object::AnimateGeometry(AnimationContext& context) {
  const int level = GetShape() ? GetShape()->FindGeometryLevel() : -1;
  if (level >= 0) AnimateLevel(context, level);
}

void Object::DeanimateGeometry() {
  const int level = GetShape() ? GetShape()->FindGeometryLevel() : -1;
  if (level >= 0) DeanimateLevel(level);
}

// ---- Drawing

void Object::GatherMaterialParameters(MaterialParameters& out) const {
  ObjectDrawServices& services = GObjectDrawServices();
  for (int i = 0; i < 3; i++) out.factors[i] = services.MaterialFactorOverride(i) ? 1.0f : GetMaterialFactor(i);
  for (int i = 0; i < 6; i++) out.params[i] = GetMaterialParam(i);
  // Parameters 2 to 4 take the factors after any override: a factor of 0.5 turns 0.8 into 0.4, and
  // an override leaves 0.8.
  out.params[2] *= out.factors[0];
  out.params[3] *= out.factors[1];
  out.params[4] *= out.factors[2];
  out.params[6] = GetMaterialParam(6);
}

// All early returns come before the engine or the level is changed. From there the order is fixed:
// choose the buffer, pose the level, gather lights and arguments, set the bones, draw, then reset
// the bones and undo the pose.
void Object::DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                       float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) {
  LODShape* shape = GetShape();
  if (level == kNoDrawLevel || !shape) return;
  const float axis2 = MeanSquaredAxis(transform);
  // A transform shrunk to nothing shows nothing, and axis2 is divided by below.
  if (axis2 == 0.0f) return;
  Object* owner = proxy && proxy->parent ? proxy->parent : this;
  const LODShape* ownerShape = owner->GetShape();
  // A proxy is posed with its owner's bones, so their indices must mean the same in both models.
  // An owner without a model is not compared.
  if (ownerShape && ownerShape->GetSkeleton() != shape->GetSkeleton()) {
    LogMessage("Error: Skeletons of this and the parent object don't matches");
    return;
  }
  ShapeUsed used = shape->LevelLocked(level);
  Shape* s = used.GetShape();
  if (!s) return;
  Engine* engine = TheEngine;
  ObjectDrawServices& services = GObjectDrawServices();
  const uint32_t special = AdjustSpecialFlags(s->Special()) | specialMask;
  const bool surfaceLevel = (special & drawflags::kOnSurface) && (s->Special() & kLevelKindMask) == kLevelKindSurface;
  // The normal path draws from the level's vertex buffer, which its first draw makes. Whether
  // the engine skins the level is decided once that choice is made, so that the animation, the
  // bone matrices and the undoing of the animation agree from the first draw on.
  if (!surfaceLevel) shape->ChooseVertexBufferKind(level, false);
  const bool engineSkinned = shape->ModelKind() == 2 && s->HasVertexBuffer();
  const bool needsBones = engineSkinned && LevelHasBones(*s);

  GeometryLock geometry;
  // These levels may need their vertices on the processor, so the geometry is held before Animate
  // runs. A surface level is locked nowhere else in this function.
  if (!s->CanDraw(special, clipFlags) || !s->HasVertexBuffer() || shape->ModelKind() == 1) geometry.Lock(s);

  AnimationContext anim(&RenderVisualState(), transform);
  Animate(anim, level, engineSkinned, owner, distance2);

  DrawParameters params = dp;
  if (const Vector3* extra = GetExtraDrawPoint()) params.extraPoint = extra;
  LightList lights;
  services.SelectLights(lights, this, level, transform.Position());
  // Comes before BaseArgs, which copies the colour last set into lightPointColor.
  if (special & drawflags::kConstantColor) services.SetConstantColor(GetConstantColor());

  LevelDrawArgs args = BaseArgs(context, this, transform, &anim, clipFlags, special, &lights, distance2);
  args.constantColor = GetConstantColor();
  args.extraPoint = params.extraPoint;
  args.instanceSections = GetInstanceSections(level);
  args.instanceColors = GetInstanceSectionColors(level);
  // The material factors and parameters come from the owner, while the constant colour above is
  // the object's own.
  owner->GatherMaterialParameters(args.material);

  if (!surfaceLevel) {
    geometry.Lock(s);
    // Dividing by the squared scale gives the distance at which the unscaled model would look the
    // same: scale 2 at squared distance 400 counts as 100.
    PreloadLevelTextures(level, distance2 / axis2, params.noHitMarks);
    SetBoneMatricesForDraw(context, needsBones, shape, level, proxy);
    s->Draw(args);
    const bool hitMarksOff = params.noHitMarks || (params.hitMarksDebugOnly && !services.HitMarkDebug());
    const int n = hitMarksOff ? 0 : CountHitMarksToDraw(distance2, params);
    if (n > 0 && engine) {
      const AutoArray<float>& hits = damage_->recentHits;
      // With 12 stored marks and a limit of 8 the engine gets all 12 and the number 8. The level
      // is then drawn a second time, with the same arguments but the hit mark material on it.
      const int count = damage_->HitMarkCount();
      engine->SetHitMarks(context, hits.Data(), count, count < n ? count : n, GetHitMarkColor());
      LevelDrawArgs marks = args;
      marks.sectionMaterial = HitMarkMaterial();
      s->Draw(marks);
    }
  } else if (!params.noHitMarks) {
    // With noHitMarks a surface level is not drawn at all.
    PreloadLevelTextures(level, distance2 / axis2, params.noHitMarks);
    SetBoneMatricesForDraw(context, needsBones, shape, level, proxy);
    // When SurfaceShape answers null nothing is drawn, and the resets below still run.
    if (Shape* onSurface = services.SurfaceShape(this, shape, level, s)) {
      args.specialFlags = (special & ~drawflags::kOnSurface) | drawflags::kOnSurfaceAlt;
      onSurface->Draw(args);
    }
  }
  // Bones are engine state of this context and would otherwise carry over to the next draw.
  // Deanimate gets the same flag as Animate did.
  if (engine) engine->ResetBoneMatrices(context);
  lights.Clear();
  Deanimate(level, engineSkinned);
}

void Object::DrawLevelInstanced(int context, int level, const Matrix4P& transform, uint32_t clipFlags,
                                const DrawParameters& dp, const ObjectInstanceInfo* instances, int count,
                                float distance2, uint32_t specialFlags, const ProxyDrawContext* proxy, float last) {
  LODShape* shape = GetShape();
  if (level == kNoDrawLevel || count <= 0 || !shape) return;
  ShapeUsed used = shape->LevelLocked(level);
  Shape* s = used.GetShape();
  if (!s || s->NFaces() == 0) return;
  Engine* engine = TheEngine;
  if (!engine) return;
  ObjectDrawServices& services = GObjectDrawServices();
  GeometryLock geometry;
  geometry.Lock(s);
  s->RequestTextures(distance2, nullptr, specialFlags, dp.noHitMarks);
  // Levels of the surface kind do not go out as one batch: each instance has a terrain shape and
  // lights of its own, so it is drawn by itself. Only the bones are set once for all.
  if (s->Special() & kLevelKindSurface) {
    SetBoneMatricesForDraw(context, SkinnedByEngine(*shape, *s), shape, level, proxy);
    LightList lights;
    for (int i = 0; i < count; i++) {
      const ObjectInstanceInfo& instance = instances[i];
      lights.Clear();
      services.SelectLights(lights, instance.object, level, instance.transform.Position());
      engine->SetInstanceColor(context, instance.color);
      Shape* onSurface = services.SurfaceShape(instance.object, shape, level, s);
      if (!onSurface) continue;
      LevelDrawArgs args = BaseArgs(context, instance.object, instance.transform, nullptr, clipFlags,
                                    (specialFlags & ~drawflags::kOnSurface) | drawflags::kOnSurfaceAlt, &lights,
                                    instance.distance2);
      onSurface->Draw(args);
    }
    // Puts a fixed colour back so that the last instance's does not stay for later draws.
    engine->SetInstanceColor(context, Color(1.0f, 1.0f, 1.0f, 0.5f));
  } else {
    // Instanced batches have no processor path: the level takes a buffer even when flagged
    // to be drawn on the processor otherwise.
    shape->ChooseVertexBufferKind(level, false, true);
    // After the buffer choice, because SkinnedByEngine asks whether the level has one.
    SetBoneMatricesForDraw(context, SkinnedByEngine(*shape, *s), shape, level, proxy);
    MaterialParameters material;
    (proxy && proxy->parent ? proxy->parent : this)->GatherMaterialParameters(material);
    engine->SetMaterialParameters(context, material.factors, material.params, GetConstantColor());
    engine->DrawInstances(context, *s, instances, count, SectionDrawParam(specialFlags));
  }
  engine->ResetBoneMatrices(context);
}

// ---- Flat overlays

void Object::DrawLevel2D(int level) {
  // Scales the level by its own extent, so its units and its place in the model don't matter; the
  // z of its points is ignored.
  LODShape* shape = GetShape();
  Shape* s = shape && level != kNoDrawLevel ? shape->GetLevelLocked(level) : nullptr;
  Engine* engine = TheEngine;
  if (!s || !s->GetData() || !s->GetFaces() || !engine) return;
  float minX = 1e10f, maxX = -1e10f, minY = 1e10f, maxY = -1e10f;
  for (int v = 0; v < s->NVertices(); v++) {
    const Vector3& p = s->Pos(v);
    minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
    minY = std::fmin(minY, p.y), maxY = std::fmax(maxY, p.y);
  }
  // A level flat in x or y spreads over the whole extent instead of dividing by 0.
  const float spanX = maxX > minX ? maxX - minX : 1.0f;
  const float spanY = maxY > minY ? maxY - minY : 1.0f;
  const float w = static_cast<float>(engine->GetWidth2D()), h = static_cast<float>(engine->GetHeight2D());
  const float a = static_cast<float>(engine->GetViewportWidth()), b = static_cast<float>(engine->GetViewportHeight());
  // The shorter viewport side sets the size: on 1600 by 900 the x factor is 0.5625 * 6.8 = 3.825
  // over spanX and the y factor 5.1 over spanY. With a 2-D size equal to the viewport the level
  // covers 6120 by 4590, 4 to 3, and so runs past the screen's edges.
  const float scaleX = (a > b ? b / a : 1.0f) / spanX * 6.8f;
  const float scaleY = (a > b ? 1.0f : a / b) / spanY * 5.1f;
  const float centreX = (minX + maxX) * 0.5f, centreY = (minY + maxY) * 0.5f;
  const FaceData& faces = *s->GetFaces();
  for (int i = 0; i < s->NSections(); i++) {
    const ShapeSection& sec = s->Sections()[i];
    if (sec.special & drawflags::kSectionSkipped) continue;
    uint32_t flags = (sec.special & 0xE000) | 0x80108;
    if (engine->MaterialRenderFlags(sec.material) & 0x800) flags |= 0x800;
    engine->SetMaterial2D(sec.material, GetConstantColor(), flags);
    PrepareSectionTexture(-1, sec.texture, sec.material, flags);
    // o is an offset into the face data, not a face number, so it advances by Next.
    for (int o = sec.beg; o < sec.end; o = faces.Next(o)) {
      const int n = faces.VertexCount(o);
      // corners holds four; a larger polygon is logged and left out instead of written past its
      // end.
      if (n >= 5) {
        LogMessage("Bad poly in 2D object %s - %s", shape->GetName().CStr(),
                   sec.texture ? sec.texture->GetName().CStr() : "<NULL>");
        LogMessage("Bad poly in 2D object");
        continue;
      }
      PolyVertex2D corners[4];
      for (int k = 0; k < n; k++) {
        const int v = faces.Vertex(o, k);
        const Vector3& p = s->Pos(v);
        corners[k].x = ((p.x - centreX) * scaleX + 0.5f) * w;
        // The model's y points up and the screen's down, hence the reversed difference.
        corners[k].y = ((centreY - p.y) * scaleY + 0.5f) * h;
        corners[k].z = 0.5f;
        corners[k].u = s->U(v);
        corners[k].v = s->V(v);
      }
      engine->DrawPolygon2D(corners, n, flags);
    }
  }
}

// ---- Sprites

void Object::DrawLevelAsSprite(int context, int level) {
  // Places one sprite by the object's position and scale; the level supplies the flags, texture
  // and material. Every early return comes before Animate, so each Animate meets its Deanimate.
  LODShape* shape = GetShape();
  Engine* engine = TheEngine;
  if (level == kNoDrawLevel || !shape || !engine) return;
  ShapeUsed used = shape->LevelLocked(level);
  Shape* s = used.GetShape();
  if (!s || s->NSections() == 0) return;
  ObjectDrawServices& services = GObjectDrawServices();
  const Camera* camera = services.GetCamera();
  if (!camera) return;
  const Matrix4P transform = GetRenderTransform();
  const Vector3 position = transform.Position();
  const Vector3 p = camera->GetInvTransform().TransformPoint(position);
  // Ten times the near distance the view was set up with, and never in front of the near plane
  // the scene chose for this frame: that plane moves out to metres when nothing is near, and ten
  // times it would hide every puff of smoke within tens of metres.
  const float nearLimit = std::fmax(camera->PerspectiveNear() * 10.0f, camera->Near());
  // With a view near distance of 0.1 and a frame near plane of 3 the limit is 3; with a frame
  // plane of 0.5 it is 1.
  if (p.z < nearLimit) return;

  AnimationContext anim(&RenderVisualState(), transform);
  Animate(anim, level, false, this, 0.0f);
  // Sprites are drawn in the engine's 2-D coordinates (which need not be the 3-D target's
  // pixels): w/2 (1 + x cLeft/z), h/2 (1 - y cTop/z), as the flares place theirs; the depth
  // value q (1 - near/z') with z' the depth of the sprite's front.
  const Matrix4P& screen = camera->ScreenProjection();
  const float halfScreenW = 0.5f * static_cast<float>(engine->GetWidth2D());
  const float halfScreenH = 0.5f * static_cast<float>(engine->GetHeight2D());
  const float scale = RenderVisualState().Scale();
  // The sprite's depth is that of its front, one scale nearer than its centre but never nearer
  // than the limit: with a limit of 1, a centre at 5 and scale 2 give 3.
  const float invDepth = 1.0f / std::fmax(nearLimit, p.z - scale);
  // A sprite whose front reaches the near plane lies on it (depth 0): rounding must not put it
  // a hair in front of the plane, where the whole sprite would be clipped away.
  const float depth = screen.Orientation().Get(2, 2) + screen.Position().z * invDepth;
  const Vector3 centre(halfScreenW * (1.0f + p.x * camera->InvLeft() / p.z),
                       halfScreenH * (1.0f - p.y * camera->InvTop() / p.z), std::fmax(depth, 0.0f));
  // The scale is the sprite's full edge, hence the half: scale 2 at depth 10 with InvLeft 1 and a
  // width of 1920 gives 960 * 0.2 * 0.5 = 96.
  const float halfW = camera->InvLeft() * halfScreenW * (scale / p.z) * 0.5f;
  const float halfH = camera->InvTop() * halfScreenH * (scale / p.z) * 0.5f;
  // The sprite's full area is four times this product, so one covering less than 2 square units of
  // the 2-D screen is left out; its pose is still undone below.
  if (halfW * halfH >= 0.5f) {
    const uint32_t special = AdjustSpecialFlags(s->Special());
    Color colour;
    if (((s->Special() >> 20) & 0xFF) == 200) {
      colour = engine->FixedSpriteColor();
    } else {
      // The main light on a material of white ambient and a quarter-white diffuse colour at the
      // diffuse factor 0.5, then the point lights when the main light shines at all.
      colour = services.MainLightAmbient() + services.MainLightDiffuse() * (0.25f * 0.5f);
      if (services.MainLightIntensity() > 0.01f) colour = colour + services.PointLightsAt(position);
    }
    colour.a = 1.0f;
    if (special & drawflags::kConstantColor) colour = colour * GetConstantColor();
    const float t = static_cast<float>(services.FogValue((position - camera->Position()).SquareSize())) / 255.0f;
    // With t at a quarter and an alpha of 0.8, the flag 0x80000 gives 0.75 * 0.8 = 0.6, so the
    // alpha falls with the fog; without it the alpha is 0.4 and rises with the fog.
    colour.a = (special & 0x80000) ? (1.0f - t) * colour.a : 1.0f - (1.0f - t) * colour.a;
    const ShapeSection& first = ContextSection(&anim, *s, 0);
    PrepareSectionTexture(context, first.texture, first.material, special);
    // The frame of the sprite's sequence at its phase (the whole texture without one).
    int ntieth = 0, index = 0, frameCount = 0;
    bool loop = true;
    SpriteFrame frame;
    if (GetFrameSequence(ntieth, index, frameCount, loop)) {
      frame = SpriteFrameCell(ntieth, index, frameCount, GetAnimationPhase());
    }
    // Set last, because the cell assigned above replaces the whole frame.
    frame.angle = GetSpriteAngle();
    engine->DrawSprite(context, centre, halfW, halfH, colour, first.texture, first.material, special, frame);
  }
  Deanimate(level, false);
}

// ---- Shadows

void Object::DrawShadowEntry(int context, bool shadowMap, LODShape* shape, int level, const Matrix4P& transform,
                             const ProxyDrawContext* proxy, const Shape* cached) {
  // Models of kind 1 cast no shadow through this entry, and without a shadow map the call only
  // logs.
  if (!shadowMap) {
    LogMessage("Projected shadows no longer supported");
    return;
  }
  if (shape && shape->ModelKind() != 1) DrawShadowLevel(context, shape, level, transform, proxy, cached);
}

void Object::DrawShadowLevel(int context, LODShape* shape, int level, const Matrix4P& transform,
                             const ProxyDrawContext* proxy, const Shape* cached) {
  if (!shape || level == kNoDrawLevel) return;
  ShapeUsed used = shape->LevelLocked(level);
  Shape* own = used.GetShape();
  Engine* engine = TheEngine;
  if (!own || !engine) return;
  shape->ChooseVertexBufferKind(level, false);
  // The cache's copy has the level's sections and a buffer of its own; the level is still
  // animated below (a no-op for the unanimated levels the cache serves).
  const Shape* s = cached && cached->HasVertexBuffer() ? cached : own;
  if (s->NVertices() == 0 || s->NSections() == 0) return;
  GeometryLock geometry;
  if (shape->ModelKind() == 1) geometry.Lock(own);
  const bool engineSkinned = shape->ModelKind() == 2;
  AnimationContext anim(&RenderVisualState(), transform);
  Animate(anim, level, engineSkinned, proxy && proxy->parent ? proxy->parent : this, 0.0f);
  if (engineSkinned && LevelHasBones(*s)) SetBoneMatricesForDraw(context, true, shape, level, proxy);
  // The depth range of the animated model's box in camera space.
  Vector3 box[2];
  GetBoundingInfo(RenderVisualState(), box);
  const Matrix4P toCamera = GObjectDrawServices().WorldToCamera() * transform;
  float minZ = 1e30f, maxZ = -1e30f;
  // The bits of c pick the lower or upper side on each axis: c = 5 takes the upper x, the lower y
  // and the upper z. All eight are needed because the transform may turn the box.
  for (int c = 0; c < 8; c++) {
    const Vector3 corner(box[(c & 1) ? 1 : 0].x, box[(c & 2) ? 1 : 0].y, box[(c & 4) ? 1 : 0].z);
    const float z = toCamera.TransformPoint(corner).z;
    minZ = std::fmin(minZ, z);
    maxZ = std::fmax(maxZ, z);
  }
  engine->SetShadowDepthRange(context, minZ, maxZ);
  // The caster's frame: the engine takes it to the light's view in the shadow-buffer pass.
  engine->BeginObject(context, this, toCamera, nullptr, -1.0f, 0);
  // EndShadowObject belongs to a successful begin; after a refusal only the resets run.
  if (engine->BeginShadowObject(context, *s, 0x80040, kShadowPass)) {
    for (int i = 0; i < s->NSections(); i++) {
      const ShapeSection& sec = ContextSection(&anim, *s, i);
      if (sec.special & kShadowSkipped) continue;
      engine->DrawShadowSection(context, *s, i, nullptr, sec.special | 0x440, kShadowPass);
    }
    // The first round draws without textures. When the engine finds that insufficient, the same
    // sections go out once more with their textures.
    if (!engine->ShadowFirstPassSuffices()) {
      for (int i = 0; i < s->NSections(); i++) {
        const ShapeSection& sec = ContextSection(&anim, *s, i);
        if (sec.special & kShadowSkipped) continue;
        engine->DrawShadowSection(context, *s, i, sec.texture, sec.special | 0x1440, kShadowPass);
      }
    }
    engine->EndShadowObject(context);
  }
  engine->ResetBoneMatrices(context);
  Deanimate(level, engineSkinned);
}

// A cached shadow shape is used again as it stands, so a level that can change its form is ruled
// out, by deformation, skeleton or terrain following.
bool Object::CanCacheShadow(int level) const {
  const LODShape* shape = GetShape();
  return shape && level >= 0 && level < shape->NLevels() && GetLevelDeformKind(level) == 0 && !shape->GetSkeleton() &&
         shape->ModelKind() != 1;
}

bool Object::CanInstanceShadow(int level) const {
  const LODShape* shape = GetShape();
  return shape && GetLevelDeformKind(level) == 0 && !shape->GetSkeleton() && shape->FirstShadowVolume() >= 0;
}

void Object::DrawShadowVolumeLevel(int context, LODShape* shape, int level, const Matrix4P& transform,
                                   const Shape* cached) {
  if (!shape || level == kNoDrawLevel || !TheEngine) return;
  ShapeUsed used = shape->LevelLocked(level);
  const Shape* s = cached && cached->HasVertexBuffer() ? cached : used.GetShape();
  if (!s) return;
  // A cached copy is chosen only when it has a buffer, so just the object's own level needs the
  // choice. Nothing is animated for volumes.
  if (s != cached) shape->ChooseVertexBufferKind(level, false);
  // The volume is drawn in the object's frame (object to view), as an instance of a run is.
  TheEngine->BeginObject(context, this, GObjectDrawServices().WorldToCamera() * transform, nullptr, -1.0f, 0);
  TheEngine->DrawShadowVolume(context, *s);
  TheEngine->ResetBoneMatrices(context);
}

void Object::DrawShadowVolumesInstanced(int context, LODShape* shape, int level, const ObjectInstanceInfo* instances,
                                        int count) {
  if (!shape || level == kNoLevel || !instances || count <= 0 || !TheEngine) return;
  ShapeUsed used = shape->LevelLocked(level);
  Shape* s = used.GetShape();
  if (!s) return;
  shape->ChooseVertexBufferKind(level, false);
  // Each instance carries its own transform, so no object frame is begun first.
  TheEngine->DrawShadowVolumesInstanced(context, *s, instances, count, 0);
  TheEngine->ResetBoneMatrices(context);
}

// ---- Proxies

Matrix4P Object::GetProxyTransform(int level, int proxy, const Matrix4P& proxyFrame, const Matrix4P& parent) const {
  LogMessage("Proxy not supported when no type exists - %s", GetDebugName().CStr());
  return parent * proxyFrame;
}

namespace {

// The proxy model's level for the parent's level (see PrepareProxiesForDrawing).
int ProxyLevelFor(const LODShape& proxyShape, const LODShape& parentShape, int parentLevel, float distance2,
                  float scale) {
  // Levels above 900 are matched by resolution: a parent at 1100 takes a proxy level within 1
  // percent, 1089 to 1111, and failing that the first from 1000 to 1200. Without a match the proxy
  // is not drawn; the scene chooses only for the other levels.
  const float r = parentShape.Resolution(parentLevel);
  if (r > 900.0f) {
    for (int i = 0; i < proxyShape.NLevels(); i++) {
      if (std::fabs(proxyShape.Resolution(i) - r) <= 0.01f * r) return i;
    }
    if (r > 999.999f && r < 1200.001f) {
      for (int i = 0; i < proxyShape.NLevels(); i++) {
        const float pr = proxyShape.Resolution(i);
        if (pr > 999.999f && pr < 1200.001f) return i;
      }
    }
    return kNoDrawLevel;
  }
  return GObjectDrawServices().ProxyLevel(&proxyShape, distance2, scale);
}

}  // namespace

void ObjectTyped::PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape,
                                           const Matrix4P& parentTransform, int level, int context,
                                           const DrawParameters& dp) {
  EntityType* type = GetEntityType();
  if (!type || !parentShape || level < 0 || level >= parentShape->NLevels()) return;
  Shape* parentLevel = parentShape->GetLevelLocked(level);
  ObjectDrawServices& services = GObjectDrawServices();
  const Vector3 camera = services.CameraPosition();
  // Section animations hide sections in a draw's copy of them: an animated parent is animated
  // into a context of its own, whose sections tell which proxies are hidden.
  Object* owner = parent ? parent : this;
  const bool animated = parentLevel && owner->GetLevelDeformKind(level) > 0;
  AnimationContext anim(&owner->RenderVisualState(), parentTransform);
  // Nothing between here and the Deanimate at the end may return, or the owner would stay posed.
  if (animated) owner->Animate(anim, level, false, owner, (parentTransform.Position() - camera).SquareSize());
  for (int i = 0; i < type->ProxyCount(level); i++) {
    Object* proxy = type->ProxyObject(level, i);
    if (!proxy || !proxy->GetShape()) continue;
    if (EntityType* proxyType = proxy->GetEntityType()) {
      // Of the proxies with a type only those simulated as alwaysshow are queued here, in any
      // letter case; proxies without a type all pass this test.
      if (CompareNoCase(proxyType->GetSimulation().CStr(), "alwaysshow") != 0) continue;
    }
    const int section = type->ProxySection(level, i);
    // A section index below 0 or past the level's sections hides nothing.
    if (section >= 0 && parentLevel && section < parentLevel->NSections() &&
        (ContextSection(animated ? &anim : nullptr, *parentLevel, section).special & drawflags::kSectionHidden)) {
      continue;
    }
    const Matrix4P transform = GetProxyTransform(level, i, proxy->Transform(), parentTransform);
    const float distance2 = (transform.Position() - camera).SquareSize();
    // The scene's level choice takes a plain scale, so the root of the mean square is given.
    const int proxyLevel = ProxyLevelFor(*proxy->GetShape(), *parentShape, level, distance2,
                                         std::sqrt(MeanSquaredAxis(transform)));
    if (proxyLevel == kNoDrawLevel || proxyLevel < 0) continue;
    services.QueueProxy(proxy, transform, proxyLevel, parent);
  }
  if (animated) owner->Deanimate(level, false);
}

// An estimate: all proxies share the parent's distance and transform, at scale 1. GetComplexity
// adds the proxies of a proxy in turn.
int ObjectTyped::GetProxyComplexity(int level, const Matrix4P& transform, float distance2) const {
  EntityType* type = GetEntityType();
  if (!type) return 0;
  int faces = 0;
  for (int i = 0; i < type->ProxyCount(level); i++) {
    const Object* proxy = type->ProxyObject(level, i);
    if (!proxy || !proxy->GetShape()) continue;
    const int l = GObjectDrawServices().ProxyLevel(proxy->GetShape(), distance2, 1.0f);
    if (l == kNoDrawLevel || l < 0) continue;
    faces += proxy->GetComplexity(l, transform);
  }
  return faces;
}

// ---- Bone matrices shared with the drawing jobs

void Object::StoreBoneMatrices(int level, Object* owner, const Object* skeleton) {
  // The result goes into the owner's record, where SetBoneMatricesForDraw finds it in the same
  // frame. The pose comes from the given skeleton object, or from this object without one.
  LODShape* shape = GetShape();
  DrawRecord* record = owner ? owner->GetDrawRecord() : nullptr;
  if (!shape || !record || level < 0 || level >= shape->NLevels()) return;
  Matrix4P local[kMaxBones];
  int count = 0;
  const Object& poser = skeleton ? *skeleton : *this;
  const bool posed = &poser == this ? GetBoneMatrices(RenderVisualState(), level, local, kMaxBones, count)
                                    : poser.GetBoneMatricesOf(poser.RenderVisualState(), *shape, level, local,
                                                              kMaxBones, count);
  // A failed pose is stored as no bones and still stamped with the frame, so the draw takes the
  // empty entry and does not try again.
  if (!posed) count = 0;
  DrawRecord::BoneEntry* entry = BoneEntryOf(BoneTableOf(*record, this, owner), *shape, level);
  entry->matrices.Resize(count);
  for (int i = 0; i < count; i++) entry->matrices[i] = local[i];
  entry->count = count;
  entry->frame = GEntityServices().RenderFrame();
}

bool Object::BoneMatricesNeedUpdate(int level, Object* owner) {
  LODShape* shape = GetShape();
  Shape* s = shape && level != kNoDrawLevel ? shape->GetLevelLocked(level) : nullptr;
  DrawRecord* record = owner ? owner->GetDrawRecord() : nullptr;
  if (!s || !LevelHasBones(*s) || !record) return false;
  const int bones = s->SubSkeletonToSkeleton().Size();
  DrawRecord::BoneEntry* entry = BoneEntryOf(BoneTableOf(*record, this, owner), *shape, level);
  if (!entry) return false;
  // An entry of the right size needs new matrices once a frame: stamped 7, it answers false in
  // frame 7 and true in frame 8. A wrong size is corrected but keeps its old stamp, and the answer
  // is true.
  if (entry->count == bones) return entry->frame != GEntityServices().RenderFrame();
  entry->matrices.Resize(bones);
  entry->count = bones;
  return true;
}

void Object::SetBoneMatricesForDraw(int context, bool needsSkinning, LODShape* shape, int level,
                                    const ProxyDrawContext* proxy) {
  Engine* engine = TheEngine;
  if (!engine) return;
  // Without skinning the bones are cleared, so none from an earlier draw apply.
  if (!needsSkinning || !shape) {
    engine->SetBoneMatrices(context, nullptr, 0);
    return;
  }
  Object* owner = proxy && proxy->parent ? proxy->parent : this;
  if (DrawRecord* record = owner->GetDrawRecord()) {
    const DrawRecord::BoneEntry* entry = BoneEntryOf(BoneTableOf(*record, this, owner), *shape, level);
    // A stale entry, or an owner without a record, means the pose is computed on the spot below.
    if (entry && entry->frame == GEntityServices().RenderFrame() && entry->matrices.Size() >= entry->count) {
      engine->SetBoneMatrices(context, entry->count > 0 ? entry->matrices.Data() : nullptr, entry->count);
      return;
    }
  }
  Matrix4P local[kMaxBones];
  int count = 0;
  const bool posed = owner == this ? GetBoneMatrices(RenderVisualState(), level, local, kMaxBones, count)
                                   : owner->GetBoneMatricesOf(RenderVisualState(), *shape, level, local, kMaxBones,
                                                              count);
  if (!posed) count = 0;
  engine->SetBoneMatrices(context, count > 0 ? local : nullptr, count);
}

Matrix4P Object::ProxyObjectWorldTransform(float age, const Object& object) const {
  return GetVisualStateAtAge(age).Transform() * object.GetVisualStateAtAge(age).Transform();
}

// The inverse of a product is the product of the inverses in reverse order, so the object's own
// comes first here.
Matrix4P Object::ProxyObjectInvWorldTransform(float age, const Object& object) const {
  return object.GetVisualStateAtAge(age).GetInvTransform() * GetVisualStateAtAge(age).GetInvTransform();
}
