// Submission of the frame's objects: the world hands the scene each visible cell's runs of
// identical landscape objects (one entry per run, faded by size near the threshold) and single
// objects with a requested level, a clip mask and a shadow permission. Submission culls by
// distance and projected size, tests the frustum, decides the shadow cascades, and creates or
// refreshes the object's entry in the draw list with its distance metric, depth and
// level-of-detail target.
//
// The object answers how it is submitted: its far-draw bonus, whether it is measured to its
// nearest point, its LOD factor adjustment, area and weight, whether it takes a level by
// coverage, whether it follows its shape's fixed level and whether it must be animated alone.

#include <algorithm>
#include <cmath>

#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "render/lod/shape_level_choice.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render/visible_grid.hpp"

namespace {

int EntryLevelFaces(const LODShape* shape, int level) {
  const ShapeRef* ref = shape->LevelRef(level);
  return ref ? ref->GetFaceCount() : 0;
}

}  // namespace

struct Scene::Submission {
  Object* object = nullptr;
  LODShape* shape = nullptr;
  const ObjectVisualState* state = nullptr;
  PositionRecord position;
  Matrix4P world = M4Identity;
  Vector3 p;
  float bonus = 0.0f;
  float d2 = 0.0f;
  float radius = 0.0f;
  float scale = 1.0f;
  // The projected size: the object's LOD area on the screen.
  float area = 0.0f;
  uint8_t fade = 255;
};

// Steps 1 to 8 of a submission: false when the object is not submitted.
bool Scene::CullSubmission(Object* object, const PositionRecord& position, bool group, Submission& s) const {
  // 1.
  LODShape* shape = object ? object->GetShape() : nullptr;
  if (!shape) return false;
  s.object = object;
  s.shape = shape;
  s.state = &object->RenderVisualState();
  s.position = position;
  // 2.
  s.world = position.ToWorld(camera_->Transform());
  s.p = s.world.Position();
  s.bonus = object->FarDrawBonus();
  // 3.
  const Vector3& eye = camera_->Position();
  s.d2 = (s.p - eye).SquareSize();
  const float reach = objectLimit_;
  if (s.d2 > reach * reach && (s.d2 > drawDistance_ * drawDistance_ || s.bonus <= 0.0f)) return false;
  // 4.
  if (s.d2 < 40000.0f && !(object->GetFlags() & 4) && object->UsesNearestPoint()) {
    s.d2 = (s.state->Transform() * shape->BoundingCenter() - eye).SquareSize();
  }
  // 5.
  s.scale = s.state->Scale();
  s.radius = shape->BoundingSphere() * s.scale;
  const float screen = camera_->InvLeft() * camera_->InvTop() * screenArea_;
  // 6.
  const float k = object->AdjustLodFactor(LodDistanceFactor2(s.d2));
  s.area = object->LodArea() * screen;
  // 7.
  s.fade = 255;
  if (s.bonus <= 0.0f) {
    const float limit = reach * reach * k * 0.9070296f;
    const float size = std::fmin(s.area, limit);
    const bool landscape = object->GetObjectId().IsStatic();
    if (!group) {
      if (size < (landscape ? k * s.d2 * 0.9025f : k * s.d2)) return false;
    } else if (landscape) {
      // Near the threshold the run fades out through seven dither steps instead of popping.
      const float kd = k * s.d2;
      if (size < 0.9025f * kd) return false;
      if (!(size >= 1.1025f * kd)) {
        const float x = (size - 0.9025f * kd) / (0.2f * kd);
        const int step = std::clamp(static_cast<int>(std::lrintf(x * 6.999f - 0.5f)), 0, 6);
        s.fade = kGroupFadeSteps[step];
      }
    } else if (size < k * s.d2) {
      return false;
    }
  }
  // 8.
  const SortObject* entry = static_cast<const SortObject*>(object->GetDrawRecord());
  return !(entry && entry->frameTag == frameTag_ && s.bonus > 0.0f);
}

// Step 10: the object's entry, created and listed on its first submission.
SortObject* Scene::EntryFor(const Submission& s) {
  SortObject* entry = static_cast<SortObject*>(s.object->GetDrawRecord());
  if (entry) return entry;
  Ref<SortObject> fresh(new SortObject());
  entry = fresh.GetRef();
  drawList_.Add(fresh);
  entry->SetObject(s.object);
  entry->shape = s.shape;
  entry->radius = s.radius;
  entry->transition[0] = entry->transition[1] = kLevelChoose;
  entry->crossFade = -1.0f;
  entry->requestedLevel = kLevelChoose;
  entry->perFrameCount = 0;
  entry->matrixSlot = -1;
  entry->frameTag = static_cast<uint8_t>(frameTag_ - 1);
  s.object->SetDrawRecord(entry);
  return entry;
}

namespace {

// Step 12: the squared distance to the bounding sphere near the object, blended into the
// distance to its centre between 4 and 10 radii, and never nearer than the near clip plane.
float EntryDistance2(float d2, float r, float nearClip) {
  float metric2 = d2;
  if (d2 < (10.0f * r) * (10.0f * r)) {
    const float e = std::sqrt(d2) / r;
    float m = std::fmax(e - 1.0f, 0.0f) * r;
    if (e > 4.0f) m += (e * r - m) * ((e - 4.0f) / 6.0f);
    metric2 = m * m;
  }
  return std::fmax(metric2, nearClip * nearClip);
}

// The shape's fixed level in place of a request to choose, when the object follows it; true
// when it took it.
bool UseFixedLevel(SortObject& entry, const LODShape& shape, const Object& object) {
  if (entry.requestedLevel != kLevelChoose || shape.FixedLevel() < 0 || !object.UsesFixedLevel()) return false;
  entry.requestedLevel = static_cast<int8_t>(shape.FixedLevel());
  return true;
}

}  // namespace

// Steps 14 to 16 (the clip mask is the caller's).
void Scene::FinishEntry(SortObject& entry, const Submission& s, const Vector3& depthPoint) {
  // 14.
  entry.position = s.position;
  entry.passType = -1;
  entry.depthKey = s.position.cameraRelative
                       ? s.position.transform.Position().z
                       : camera_->Orientation().Direction().DotProduct(depthPoint - camera_->Position());
  entry.nearFlag = entry.distance2 < 40000.0f ? 1 : 0;
  // 15.
  if ((entry.requestedLevel == kLevelNone && entry.shadowBufferLevel == kLevelNone) || s.object->IsLodFree()) {
    entry.lodTarget = 0.0f;
  } else {
    entry.lodTarget = s.object->LodWeight() * ScreenCoverage(*camera_, s.shape, entry.distance2, s.scale);
    const int n = GraphicalLevelCount(s.shape);
    if (entry.requestedLevel == kLevelChoose && n >= 1) {
      float coarsest = static_cast<float>(EntryLevelFaces(s.shape, n - 1));
      if (n >= 2) coarsest = (coarsest + static_cast<float>(EntryLevelFaces(s.shape, n - 2))) * 0.5f;
      if (coarsest > 0.3f * entry.lodTarget) entry.requestedLevel = static_cast<int8_t>(n - 1);
    }
  }
  // 16.
  entry.frameTag = frameTag_;
  entry.frameId = frameId_;
}

float Scene::SubmissionDistance2(float centreDistance2, float radius) const {
  return EntryDistance2(centreDistance2, radius, camera_->Near());
}

void Scene::AddObject(Object* object, int level, int clipMask, bool castShadows) {
  if (!object) return;
  PositionRecord position;
  position.transform = object->GetRenderTransform();
  AddObjectAt(object, level, clipMask, position, castShadows);
}

void Scene::AddObjectAt(Object* object, int level, int clipMask, const PositionRecord& position, bool castShadows) {
  Submission s;
  if (!CullSubmission(object, position, false, s)) return;
  // 9. Frustum and shadow cascades.
  uint8_t cascades = 0;
  bool clipped = false;
  bool shadowSeen = false;
  int mask = clipMask & 63;
  const Object* cameraObject = worldLink_ ? worldLink_->CameraObject() : nullptr;
  if (object == cameraObject) {
    cascades = 15;
    shadowSeen = castShadows;
  } else {
    Vector3 box[2];
    // The radius comes at the state's scale; the box is in model space.
    const float radius = object->GetBoundingInfo(*s.state, box);
    if (mask != 0) clipped = camera_->ClipTest(s.p, radius, s.world, box, mask);
    if (castShadows) {
      const uint32_t flags = object->AdjustSpecialFlags(static_cast<uint32_t>(s.shape->Special()));
      if (!IsShadowCulled(s.p, nearObjectDistance_, s.d2, s.radius, flags)) {
        shadowSeen = true;
        cascades = 1;
        // Each further cascade reaches a third as far; a shadow unseen in one is unseen in the
        // later ones.
        if (engine_ && engine_->ShadowBuffersEnabled()) {
          static constexpr float kDivisors[3] = {3.0f, 9.0f, 27.0f};
          for (int i = 0; i < 3; i++) {
            if (IsShadowCulled(s.p, nearObjectDistance_ / kDivisors[i], s.d2, s.radius, flags)) break;
            cascades |= static_cast<uint8_t>(2 << i);
          }
        }
      }
    }
    if (clipped && !shadowSeen) return;
  }
  // 10.
  SortObject& entry = *EntryFor(s);
  // 11.
  entry.instanceList = nullptr;
  entry.instanceObjects = nullptr;
  entry.firstInstance = 0;
  entry.endInstance = 1;
  entry.fade = 255;
  entry.requestedLevel = clipped ? kLevelNone : static_cast<int8_t>(level);
  entry.overdrawFactor = 1.0f;
  // A shape's fixed level is drawn without shadows.
  if (UseFixedLevel(entry, *s.shape, *s.object)) castShadows = false;
  entry.SetRoot(nullptr);
  entry.SetParent(nullptr);
  // 12.
  entry.drawnLevel = kLevelChoose;
  entry.distance2 = EntryDistance2(s.d2, s.radius, camera_->Near());
  // 13. Shadows of objects too small at their distance are not drawn.
  if (!castShadows || !shadowSeen ||
      s.area < 4.0f * LodDistanceFactor2(entry.distance2) * entry.distance2) {
    entry.shadowBufferLevel = entry.shadowVolumeLevel = kLevelNone;
    entry.cascadeMask = 0;
  } else {
    entry.shadowBufferLevel = entry.shadowVolumeLevel = kLevelChoose;
    entry.cascadeMask = cascades;
  }
  entry.beyondAlphaLimit = 0;
  // 14 to 16.
  FinishEntry(entry, s, s.p);
  entry.clipMask = static_cast<uint8_t>(mask);
}

void Scene::AddObjectGroup(const ObjectListRange& range, int clipMask) {
  if (!range.objects || range.first >= range.end) return;
  Object* first = range.objects[range.first].GetRef();
  if (!first) return;
  // 1. Objects that need their own frustum test or animation go alone.
  if (clipMask != 0 || first->NeedsAnimationForDrawing()) {
    for (int i = range.first; i < range.end; i++) {
      if (Object* object = range.objects[i].GetRef()) AddObject(object, 255, clipMask, false);
    }
    return;
  }
  // 2. The first object stands for the run.
  PositionRecord position;
  position.transform = first->GetRenderTransform();
  Submission s;
  if (!CullSubmission(first, position, true, s)) return;
  // 3.
  const Object* cameraObject = worldLink_ ? worldLink_->CameraObject() : nullptr;
  const Vector3 depthPoint = first == cameraObject ? s.p : range.referencePoint;
  // 4.
  SortObject& entry = *EntryFor(s);
  entry.instanceList = range.list;
  entry.instanceObjects = range.objects;
  entry.firstInstance = range.first;
  entry.endInstance = range.end;
  entry.fade = s.fade;
  entry.requestedLevel = kLevelChoose;
  entry.overdrawFactor = 1.0f;
  UseFixedLevel(entry, *s.shape, *s.object);
  entry.SetRoot(nullptr);
  entry.SetParent(nullptr);
  entry.drawnLevel = kLevelChoose;
  entry.distance2 = EntryDistance2(s.d2, s.radius, camera_->Near());
  // Groups cast no shadows.
  entry.shadowBufferLevel = entry.shadowVolumeLevel = kLevelNone;
  entry.cascadeMask = 0;
  entry.beyondAlphaLimit = 0;
  FinishEntry(entry, s, depthPoint);
  entry.clipMask = 0;
}
