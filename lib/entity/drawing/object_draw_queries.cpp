// What the scene asks an object before it draws it: the alpha pass, the complexity, the
// bounding sphere and deformation of a level, instancing, texture preloading and hit marks.

#include <algorithm>
#include <cmath>

#include "entity/damage/damage_record.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "entity/object.hpp"
#include "entity/object_subclasses.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/drawing/level_drawing.hpp"
#include "render_base/engine.hpp"

namespace {

constexpr int kNoLevel = 127;
constexpr uint32_t kAlphaFlag = 0x100;
constexpr uint32_t kTerrainPoints = 0x900;
// Compared with squared distances, so hit marks are drawn nearer than 40 units.
constexpr float kHitMarkDistance2 = 1600.0f;
constexpr float kSpecialResolution = 900.0f;

Shape* LevelOf(const LODShape* shape, int level) {
  return shape && level != kNoLevel ? shape->GetLevelLocked(level) : nullptr;
}

}  // namespace

// The edge sum over 6 is half the mean edge of the box. A box of 2 by 4 by 6 at scale 1 gives s =
// 12 / 6 = 2, so the area is 4 times LevelSizeFactor.
float Object::LodArea() const {
  const LODShape* shape = GetShape();
  if (!shape) return 0.0f;
  const Vector3 e = shape->Max() - shape->Min();
  const float s = (e.x + e.y + e.z) * (1.0f / 6.0f) * RenderVisualState().Scale();
  return s * s * LevelSizeFactor();
}

// The first match wins: surface levels go to their own pass whatever their alpha, and levels
// without the alpha flag count as opaque.
int Object::GetAlphaPass(int level) const {
  const Shape* s = LevelOf(GetShape(), level);
  if (!s) return kPassNone;
  const uint32_t special = AdjustSpecialFlags(s->Special());
  if (special & (drawflags::kOnSurface | drawflags::kOnSurfaceAlt)) return kPassSpecial;
  if (!(special & kAlphaFlag)) return kPassOpaque;
  // The top byte of the level's colour is its alpha. 240 gives 0.941 and is nearly opaque, 220
  // gives 0.863 and is blended with the opaque levels, 200 gives 0.784 and is transparent unless
  // the model forces otherwise.
  float alpha = static_cast<float>(s->Color() >> 24) * (1.0f / 255.0f);
  if (special & drawflags::kConstantColor) alpha *= GetConstantColor().a;
  if (alpha > 0.94f) return kPassNearlyOpaque;
  if (alpha > 0.81f || GetShape()->ForcesNonAlpha()) return kPassBlendedWithOpaque;
  return kPassTransparent;
}

int Object::GetComplexity(int level, const Matrix4P& transform) const {
  const LODShape* shape = GetShape();
  if (level == kNoLevel || !shape) return 0;
  const ShapeRef* ref = shape->LevelRef(level);
  int faces = ref ? ref->GetFaceCount() : 0;
  if (HasProxies(level)) {
    const float distance2 = (transform.Position() - GObjectDrawServices().CameraPosition()).SquareSize();
    faces += GetProxyComplexity(level, transform, distance2);
  }
  return faces;
}

// The caller's scale must match the transform, which moves only the centre. Terrain following
// takes precedence over destruction: a radius of 2 at scale 1.5 becomes 3, then 3.9 on terrain or
// 3.3 for a running destruction.
void Object::GetLevelBoundingSphere(int level, Vector3& centre, float& radius, const Matrix4P& transform,
                                    float scale) const {
  const Shape* s = LevelOf(GetShape(), level);
  if (!s) {
    centre = transform.Position();
    radius = 0.0f;
    return;
  }
  centre = transform.TransformPoint(s->BCenter());
  radius = s->BRadius() * scale;
  if (GetLevelDeformKind(level) != 0) {
    if ((s->OrHint() & kTerrainPoints) && GObjectDrawServices().GetTerrain()) radius *= 1.3f;
    else if (IsDestructionAnimated()) radius *= 1.1f;
  }
}

// 0 means the level is drawn as stored and 2 that its vertices move; 1 is added by Entity. A
// skeletal model needs bones in this very level to count, and a model of kind 1 needs terrain
// points.
int Object::GetLevelDeformKind(int level) const {
  const Shape* s = LevelOf(GetShape(), level);
  if (!s || s->NVertices() == 0) return 0;
  if (IsDestructionAnimated()) return 2;
  const int kind = GetShape()->ModelKind();
  if (kind == 2) return s->SubSkeletonToSkeleton().Size() > 0 ? 2 : 0;
  if (kind == 1) return (s->OrHint() & kTerrainPoints) ? 2 : 0;
  return 0;
}

// A type with animations for the model raises 0 to 1. IsAtRest accepts 1, but instancing, buffer
// sharing and shadow caching all demand 0.
int Entity::GetLevelDeformKind(int level) const {
  const int kind = Object::GetLevelDeformKind(level);
  if (kind >= 1) return kind;
  const EntityType* type = GetEntityType();
  const AnimationHolder* animations = type ? type->AnimationsFor(GetShape()) : nullptr;
  return animations && animations->Size() > 0 ? 1 : kind;
}

bool Object::IsDestructionAnimated() const { return destroyPhase_ != 0 && GetDestructionAnimation() != nullptr; }

// count is cleared first, so a false result leaves no matrices to use. The pose follows the
// destruction phase, not the state passed in.
bool Object::GetBoneMatrices(const ObjectVisualState&, int level, Matrix4P* out, int max, int& count) const {
  count = 0;
  const ObjectDestroyAnim* animations = GetDestructionAnimation();
  const LODShape* shape = GetShape();
  if (!animations || !shape || !shape->GetSkeleton() || level < 0 || level >= shape->NLevels()) return false;
  const ShapeUsed used = shape->LevelLocked(level);
  const Shape* s = used.GetShape();
  if (!s) return false;
  // Not destroyed yet: the model stands as it was made.
  if (destroyPhase_ == 0) {
    count = std::min(s->SubSkeletonToSkeleton().Size(), max);
    for (int i = 0; i < count; i++) out[i] = M4Identity;
    return true;
  }
  const int chosen = animations->SelectFor(*this);
  AnimationRT* animation = chosen >= 0 ? (*animations)[chosen].animation.GetRef() : nullptr;
  if (!animation) return false;
  AutoArray<Matrix4P> pose;
  animation->Apply(pose, GetDestroyPhase(), 1.0f);
  // The animation moves the model as it was made; the level keeps its vertices relative to the
  // model's centre offset, so each matrix is taken there and back.
  Matrix4P toModel, fromModel;
  toModel.SetTranslation(shape->BoundingCenter());
  fromModel.SetTranslation(-shape->BoundingCenter());
  const AutoArray<int>& table = s->SubSkeletonToSkeleton();
  count = table.Size() < max ? table.Size() : max;
  for (int i = 0; i < count; i++) {
    // The table leads from the level's own bone index to the skeleton's; a bone the pose lacks
    // stands still.
    const int bone = table[i];
    const Matrix4P& m = bone >= 0 && bone < pose.Size() ? pose[bone] : M4Identity;
    // The rightmost matrix acts first. With the centre at (0, 5, 0) the model's origin is stored
    // as (0, -5, 0); a turn about the origin must leave it there, and it does only with both
    // shifts in place.
    out[i] = fromModel * m * toModel;
  }
  return count > 0;
}

bool Object::IsAtRest(int level) const {
  if (GetLevelDeformKind(level) <= 1) return true;
  Matrix4P matrices[128];
  int count = 0;
  if (!GetBoneMatrices(RenderVisualState(), level, matrices, 128, count)) return true;
  for (int i = 0; i < count; i++) {
    float sum = 0.0f;
    for (int e = 0; e < 12; e++) {
      const float d = matrices[i].Element(e) - M4Identity.Element(e);
      sum += d * d;
    }
    // One moved bone is enough to answer false. The limit on the squared sum allows about 0.00001
    // in a single element, which covers rounding.
    if (sum > 1e-10f) return false;
  }
  return true;
}

bool Object::CanDrawInstanced(int level, float distance2, const DrawParameters& dp) const {
  if (CountHitMarksToDraw(distance2, dp) > 0) return false;
  if (TheEngine && TheEngine->SupportsExtraDrawPoint() && GetExtraDrawPoint()) return false;
  if (GetLevelDeformKind(level) != 0) return false;
  return IsLevelInstanceable(level);
}

bool Object::CanShareVertexBuffer(int level) const {
  const LODShape* shape = GetShape();
  return shape && GetLevelDeformKind(level) == 0 && shape->ModelKind() == 0 && shape->FirstSpecialLevel() >= 0;
}

bool Object::IsLevelInstanceable(int level) const {
  const LODShape* shape = GetShape();
  if (!shape || (shape->Special() & 0x2) || shape->ModelKind() == 1) return false;
  const Shape* s = LevelOf(shape, level);
  return s && s->CanBeInstanced();
}

// box must have room for two vectors and stays unscaled in model space, while the radius is
// scaled. The first case that applies wins, so a destroyed object on terrain gets the terrain
// margin only.
float Object::GetBoundingInfo(const ObjectVisualState& state, Vector3* box, bool fullBox) const {
  const LODShape* shape = GetShape();
  if (!shape) {
    box[0] = box[1] = Vector3();
    return 0.0f;
  }
  box[0] = fullBox ? shape->Min() : shape->VisualMin();
  box[1] = fullBox ? shape->Max() : shape->VisualMax();
  float radius = shape->BoundingSphere() * EffectiveScale(state);
  if ((shape->OrHints() & (kHintOnSurface | kHintKeepHeight)) && LandscapeInstalled()) {
    // The vertices follow the terrain under the object: up or down by about its footprint.
    const float e = (std::fabs(box[0].x) + std::fabs(box[0].z)) * 0.5f;
    // A box reaching to x -3 and z -4 gives e = 3.5.
    box[0].y -= e;
    box[1].y += e;
    return radius * 1.3f;
  }
  if (IsDestructionAnimated()) {
    // A falling object reaches sideways about as far as it is high.
    const float e = (box[1].y - box[0].y) * 0.7f;
    box[0] = Vector3(box[0].x - e, box[0].y, box[0].z - e);
    box[1] = Vector3(box[1].x + e, box[1].y, box[1].z + e);
    return radius * 1.5f;
  }
  if (shape->ModelKind() != 0) {
    const Vector3 middle = (box[0] + box[1]) * 0.5f;
    box[0] = middle + (box[0] - middle) * 1.2f;
    box[1] = middle + (box[1] - middle) * 1.2f;
    return radius * 1.2f;
  }
  return radius;
}

// A cube of edge 2 has a diagonal of 3.46, so the limit is 1.21; a radius of 1.73 about the origin
// is replaced by 1.21 about the box's middle.
float Object::GetBoundingSphere(Vector3& centreOffset, Vector3* box) const {
  const float radius = GetBoundingInfo(RenderVisualState(), box);
  const float limit = 0.35f * (box[1] - box[0]).Size();
  if (radius > limit) {
    centreOffset = (box[0] + box[1]) * 0.5f;
    return limit;
  }
  centreOffset = Vector3();
  return radius;
}

void Object::PreloadLevelTextures(int level, float distance2, bool flag) const {
  LODShape* shape = GetShape();
  Shape* s = LevelOf(shape, level);
  if (!s) return;
  const bool special = shape->Resolution(level) > kSpecialResolution;
  // Measured to the sphere's surface and squared again for the request: a squared distance of 100
  // and a radius of 3 give 7, hence 49.
  float d = (distance2 > 0.0f ? std::sqrt(distance2) : 0.0f) - s->BRadius();
  const float least = special ? 0.0f : 0.5f;
  if (d < least) d = least;
  s->RequestTextures(d * d, nullptr, AdjustSpecialFlags(s->Special()), flag);
}

// A limit, not the number of stored hits: DrawLevel takes the lesser of the two.
int Object::CountHitMarksToDraw(float distance2, const DrawParameters& dp) const {
  if (dp.noHitMarks || !HasHitMarksToDraw(distance2)) return 0;
  return TheEngine ? TheEngine->MaxHitMarksPerObject() : 0;
}

bool Object::HasHitMarksToDraw(float distance2) const {
  return distance2 < kHitMarkDistance2 && damage_ && damage_->recentHits.Size() > 0;
}
