// The preparation of one frame's pass lists out of the scene's draw list: stale entries leave,
// overdraw-heavy objects give up detail when the frame would pass the face budget, the budget
// chooses the levels and forms the groups, the groups fill the twelve lists, each list is
// sorted for its pass, and the near clipping plane moves out as far as the nearest geometry
// allows.

#include "render/draw_lists.hpp"

#include <cfloat>
#include <cmath>
#include <memory>

#include "core/containers/qsort.hpp"
#include "entity/object.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render/lod/draw_group_set.hpp"
#include "render/lod/shape_level_choice.hpp"
#include "render/lod/sort_compare.hpp"
#include "render/lod/sort_object.hpp"
#include "render/overdraw.hpp"
#include "render/scene.hpp"
#include "render_base/engine.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_segment_query.hpp"

namespace {

// A null shape or a level without a reference counts as zero faces, so the sums below need no
// checks of their own.
int DrawListLevelFaces(const LODShape* shape, int level) {
  const ShapeRef* ref = shape ? shape->LevelRef(level) : nullptr;
  return ref ? ref->GetFaceCount() : 0;
}

// Equal transition levels mean the entry is steady; only differing ones send it to a blend list.
bool InLevelTransition(const SortObject& entry) { return entry.transition[0] != entry.transition[1]; }

// 0 at or below lo, 1 at or above hi, linear between.
float InterpolateBudget(float v, float lo, float hi) {
  // The two early returns also cover lo equal to hi, so the division below never sees a zero span.
  if (v <= lo) return 0.0f;
  if (v >= hi) return 1.0f;
  return (v - lo) / (hi - lo);
}

// Turns a direction in camera space (x right, y up, z forward) into a unit vector in world space,
// so distances found along it are true lengths.
Vector3 CameraDirection(const Camera& camera, float x, float y, float z) {
  return camera.Orientation() * Vector3(x, y, z).Normalized();
}

}  // namespace

// Copies just these four settings; the rest of the result keeps the defaults of DrawParameters.
DrawParameters ObjectDrawParameters(const ObjectDrawParams& params) {
  DrawParameters dp;
  dp.shadowMapPass = params.shadowMapPass;
  dp.recorded = params.recorded;
  dp.shadowReceiving = params.shadowReceiving;
  dp.passNumber = params.passNumber;
  return dp;
}

SceneDrawLists::SceneDrawLists() = default;
SceneDrawLists::~SceneDrawLists() = default;

// The index follows the order of this table and is not checked, so it must lie in 0 to kLists - 1.
// A list added to the struct must be added here too, or ClearLists leaves last frame's entries in
// it.
SceneDrawList& SceneDrawLists::List(int i) {
  SceneDrawList* lists[kLists] = {&nearOpaque,     &nearOpaqueBlend, &farOpaque,          &farOpaqueBlend,
                                  &nearSemi,       &farSemi,         &surfaceObjects,     &alphaObjects,
                                  &pass3Objects,   &pass4Objects,    &shadowBufferCasters, &shadowVolumeCasters};
  return *lists[i];
}

void SceneDrawLists::ClearLists() {
  for (int i = 0; i < kLists; i++) List(i).Resize(0);
}

// The key is the depth along the view direction, pulled nearer by a tenth of the radius. An
// attached entry of pass type 0 or 1 is pulled nearer still, by twice its parent's scaled radius:
// depth 50 with radius 5 gives 49.5, and a parent of radius 3 at scale 1 makes it 43.5. The
// entry's drawnLevel and passType must be set before the call.
float Scene::ComputeDepthKey(const SortObject& entry, bool alpha) const {
  const LODShape* shape = entry.shape;
  const Matrix4P& t = entry.position.transform;
  const Vector3 point = shape ? t.TransformPoint(shape->BoundingCenter()) : t.Position();
  // A camera-relative position is already in camera space, so its z is the depth; any other is
  // projected onto the view direction.
  float key = entry.position.cameraRelative ? point.z
                                            : camera_->Orientation().Direction().DotProduct(point - camera_->Position());
  key -= 0.1f * entry.radius;
  const Object* parent = entry.GetParent();
  if (parent && entry.passType < 2) {
    const LODShape* parentShape = parent->GetShape();
    const float parentRadius = parentShape ? parentShape->BoundingSphere() : 0.0f;
    key -= 2.0f * (parent->RenderVisualState().Scale() * parentRadius);
  }
  if (alpha && shape && entry.drawnLevel != kLevelNone && (shape->Special() & 0x100)) {
    // Levels drawn with these shaders sort as if they were farther than everything else.
    const ShapeRef* ref = shape->LevelRef(entry.drawnLevel);
    const Shape* level = ref ? ref->GetShape() : nullptr;
    // Only the first section's material is looked at; a level without sections or material keeps
    // its plain key.
    const TexMaterial* material =
        level && level->NSections() > 0 ? level->Sections()[0].material.GetRef() : nullptr;
    if (material) {
      const int kind = static_cast<int>(const_cast<TexMaterial*>(material)->GetPixelShaderID());
      if (kind == 7 || kind == 8 || kind == 30) key += drawDistance_;
    }
  }
  return key;
}

// Flattens the groups into one list in group order. A depthKey of 0 computes no key, 1 a plain one
// and 2 one that also looks at the level's shader. With `blend` given, entries in a level
// transition go there instead of into `list`.
void Scene::FillListFromGroups(SceneDrawList& list, const AutoArray<DrawBin*>& groups, int depthKey,
                               SceneDrawList* blend) {
  for (int g = 0; g < groups.Size(); g++) {
    DrawBin& bin = *groups[g];
    for (int m = 0; m < bin.records.Size(); m++) {
      SortObject* entry = bin.records[m];
      // The bin's levels and pass type are written first because ComputeDepthKey reads them back.
      // They belong to the entry, not to the list, so an entry found in several bins keeps the
      // values of the last fill.
      entry->drawnLevel = bin.level;
      entry->shadowBufferLevel = bin.shadowBufferLevel;
      entry->shadowVolumeLevel = bin.shadowVolumeLevel;
      entry->beyondAlphaLimit = 0;
      entry->passType = static_cast<int8_t>(bin.passType);
      if (depthKey) entry->depthKey = ComputeDepthKey(*entry, depthKey == 2);
      SceneDrawList& to = blend && InLevelTransition(*entry) ? *blend : list;
      to.Add(Ref<SortObject>(entry));
    }
  }
}

void Scene::PrepareDrawLists(SceneDrawLists& lists) {
  // 1.
  frameTag_++;
  // 2. Diagnostic objects live for one frame.
  for (int i = 0; i < diagnosticObjects_.Size(); i++) AddObject(diagnosticObjects_[i].GetRef(), -1, 63, true);
  diagnosticObjects_.Clear();
  // The infrared laser beams the soldiers registered, seen through night vision.
  DrawIRLasersIfVisible();
  // 3. Compact the draw list.
  AutoArray<SortObject*> undecided;
  // Sums the faces that cannot be reduced: entries with a requested level, the landscape and,
  // further down, the undecided entries that are not crowded.
  float fixedFaces = 0.0f;
  int kept = 0;
  for (int i = 0; i < drawList_.Size(); i++) {
    SortObject* entry = drawList_[i].GetRef();
    if (!entry) continue;
    // An entry not stamped with the current frame leaves the list. Its object's draw record is
    // cleared only while it still points at this entry, so another record stays untouched.
    if (entry->frameId != frameId_) {
      Object* object = entry->GetObject();
      if (object && object->GetDrawRecord() == entry) object->SetDrawRecord(nullptr);
      continue;
    }
    entry->matrixSlot = -1;
    entry->perFrameCount = 0;
    if (entry->requestedLevel == kLevelChoose) {
      undecided.Add(entry);
    } else if (entry->requestedLevel != kLevelNone) {
      fixedFaces += static_cast<float>(DrawListLevelFaces(entry->shape, entry->requestedLevel));
    }
    // Closes the gaps in place: of A, stale B and C, C moves from index 2 to 1 and the list
    // shrinks to 2. As `kept` never passes `i`, no unread entry is overwritten.
    if (kept != i) drawList_[kept] = drawList_[i];
    kept++;
  }
  drawList_.Resize(kept);
  // 4. Overdraw: lower the targets of crowded objects when the frame would pass the budget.
  fixedFaces += static_cast<float>(LandscapeFaceEstimate());
  // For the crowded entries alone, `reducible` sums the faces at their present targets and
  // `minimal` those at one hundredth of them.
  float reducible = 0.0f, minimal = 0.0f;
  OverdrawGrid grid;
  bool gridMade = false;
  static constexpr float kOverdrawWeights[6] = {0.0f, 0.0f, 0.1f, 0.3f, 0.6f, 1.0f};
  for (int i = 0; i < undecided.Size(); i++) {
    SortObject& entry = *undecided[i];
    Object* object = entry.GetObject();
    if (object && (object->GetFlags() & 4)) {
      // The grid is made for the first object that needs it, so a frame without such objects pays
      // nothing.
      if (!gridMade) {
        grid.Create();
        gridMade = true;
      }
      Vector3 box[2];
      object->GetBoundingInfo(object->RenderVisualState(), box);
      OverdrawHistogram histogram;
      OverdrawBox(*camera_, box[0], box[1], object->GetRenderTransform(), grid, histogram, 63);
      float factor = 1.0f;
      // An empty histogram keeps the factor at 1 and avoids a division by zero.
      if (histogram.total > 0) {
        float score = 0.0f;
        for (int k = 0; k < 6; k++) {
          score += static_cast<float>(histogram.counts[k]) * kOverdrawWeights[k] / static_cast<float>(histogram.total);
        }
        // The score is a weighted mean between 0 and 1. Up to 0.7 nothing is reduced, from there
        // the factor falls linearly and reaches 0.01 at 0.9: a score of 0.8 gives 1 - 0.1 * 4.95 =
        // 0.505.
        if (score > 0.9f) {
          factor = 0.01f;
        } else if (score >= 0.7f) {
          factor = 1.0f - (score - 0.7f) * 4.95f;
        }
      }
      entry.overdrawFactor = factor;
    }
    const LODShape* shape = entry.shape;
    const int n = GraphicalLevelCount(shape);
    if (n > 0) {
      // This is an estimate for the sums only; AllocateLodBudget makes the actual choice of levels
      // later.
      const float base = entry.lodTarget * 0.3f;
      const float tolerance = base * 8.0f;
      const int level = shape->FindLevelByFaceCount(0, base, tolerance, n);
      const float faces = static_cast<float>(DrawListLevelFaces(shape, level));
      if (entry.overdrawFactor < 1.0f) {
        reducible += faces;
        minimal += static_cast<float>(
            DrawListLevelFaces(shape, shape->FindLevelByFaceCount(0, 0.01f * base, tolerance, n)));
      } else {
        fixedFaces += faces;
      }
    }
  }
  if (gridMade) grid.Free();
  // Scales the targets so that crowded entries absorb the shortage. With 30000 faces remaining,
  // 50000 reducible and 10000 minimal, t is 0.5: a factor of 0.01 multiplies the target by 0.505,
  // while a factor of 1 leaves it unchanged.
  const float remaining = sceneComplexity_ - fixedFaces;
  if (remaining < reducible) {
    const float t = InterpolateBudget(remaining, minimal, reducible);
    for (int i = 0; i < undecided.Size(); i++) {
      SortObject& entry = *undecided[i];
      const float f = entry.overdrawFactor;
      entry.lodTarget *= (1.0f - f) * t + f;
    }
  }
  // 5. Choose the levels and form the groups.
  if (!groupSet_) groupSet_.Reset(new DrawGroupSet());
  // The set is kept between frames and must be emptied before the budget fills it. The targets
  // have to be final by now.
  DrawGroupSet& set = *groupSet_;
  set.Reset();
  AllocateLodBudget(set);
  // 6.
  if (lists.nearOpaque.MaxSize() == 0 && lists.nearOpaqueBlend.MaxSize() == 0) {
    // Runs only while both near lists have no capacity. For 1600 entries it reserves 100 places
    // for nearOpaque, 300 for farOpaque and 400 for alphaObjects.
    const int n = drawList_.Size();
    lists.nearOpaque.Reserve(n / 16);
    lists.nearOpaqueBlend.Reserve(n / 16);
    lists.shadowBufferCasters.Reserve(n / 16);
    lists.farOpaque.Reserve(3 * n / 16);
    lists.farOpaqueBlend.Reserve(3 * n / 16);
    lists.nearSemi.Reserve(n / 32);
    lists.farSemi.Reserve(3 * n / 32);
    lists.alphaObjects.Reserve(n / 4);
    lists.surfaceObjects.Reserve(n / 8);
    lists.shadowVolumeCasters.Reserve(n / 16);
  }
  // Only the final lists are emptied here: the group lists hold what the budget has just put
  // into them, which the sorting and filling below read; the cleanup empties them.
  lists.ClearLists();
  // 7. Groups of one shape together, coarser levels later, larger coverage first.
  AutoArray<DrawBin*>& farGroups = set.List(DrawGroupSet::farOpaqueGroups);
  AutoArray<DrawBin*>& nearGroups = set.List(DrawGroupSet::nearOpaqueGroups);
  // The steady opaque lists are not sorted after filling, so this order of groups is what keeps
  // entries of one shape and level adjacent.
  QSort(farGroups.Data(), farGroups.Size(), CompareEntryShapeLevel);
  QSort(nearGroups.Data(), nearGroups.Size(), CompareEntryShapeLevel);
  // 8.
  auto sort = [](SceneDrawList& list, int (*compare)(const Ref<SortObject>&, const Ref<SortObject>&)) {
    QSort(list.Data(), list.Size(), compare);
  };
  FillListFromGroups(lists.farOpaque, farGroups, 0, &lists.farOpaqueBlend);
  // The blend list gathers single entries out of many groups and therefore needs a sort of its
  // own.
  sort(lists.farOpaqueBlend, CompareShapeLevelCarried);
  FillListFromGroups(lists.nearOpaque, nearGroups, 0, &lists.nearOpaqueBlend);
  sort(lists.nearOpaqueBlend, CompareShapeLevelCarried);
  FillListFromGroups(lists.farSemi, set.List(DrawGroupSet::farSemiGroups), 1, nullptr);
  sort(lists.farSemi, CompareBackToFront);
  FillListFromGroups(lists.nearSemi, set.List(DrawGroupSet::nearSemiGroups), 1, nullptr);
  sort(lists.nearSemi, CompareBackToFront);
  // Mode 2 is used for this list alone, so only here can a level's shader push an entry behind the
  // others.
  FillListFromGroups(lists.alphaObjects, set.List(DrawGroupSet::alphaGroups), 2, nullptr);
  sort(lists.alphaObjects, CompareBackToFront);
  FillListFromGroups(lists.pass3Objects, set.List(DrawGroupSet::pass3Groups), 1, nullptr);
  sort(lists.pass3Objects, CompareAlphaClassBackToFront);
  FillListFromGroups(lists.pass4Objects, set.List(DrawGroupSet::pass4Groups), 1, nullptr);
  sort(lists.pass4Objects, CompareBackToFront);
  // The surface and shadow lists are ordered by shape and level, not by depth, so no keys are
  // computed for them.
  FillListFromGroups(lists.surfaceObjects, set.List(DrawGroupSet::surfaceGroups), 0, nullptr);
  sort(lists.surfaceObjects, CompareSecondaryClassShapeLevel);
  FillListFromGroups(lists.shadowBufferCasters, set.List(DrawGroupSet::shadowBufferGroups), 0, nullptr);
  sort(lists.shadowBufferCasters, CompareShapePassALevel);
  FillListFromGroups(lists.shadowVolumeCasters, set.List(DrawGroupSet::shadowVolumeGroups), 0, nullptr);
  sort(lists.shadowVolumeCasters, CompareShapePassBLevel);
  // 9.
  ChooseNearClipPlane(set);
  // 10.
  PrepareDrawListsCleanup();
}

// Has to come after ChooseNearClipPlane, which still reads the bins' distances.
void Scene::PrepareDrawListsCleanup() {
  if (groupSet_) groupSet_->Reset();
}

// Takes the larger of a terrain distance and a minimum, then caps it by the nearest geometry and
// by 10. The groups must still be filled.
void Scene::ChooseNearClipPlane(const DrawGroupSet& set) {
  Camera& camera = *camera_;
  const float fovTop = engine_ ? engine_->GetUIArea().fovTop : UIArea().fovTop;
  // 1. Zooming in moves the preferred near plane out.
  const float p = 0.067f * (fovTop / camera.Top());
  // With Top at half of fovTop, p is 0.134 and q the same; at a tenth, p is 0.67 and q stops at
  // 0.5.
  const float q = std::fmin(p, 0.5f);
  // 2. The nearest geometry of the lists drawn within the shadow range.
  const float range = std::fmax(nearObjectDistance_, 100.0f);
  // Distances are compared squared, with one root at the end. Without groups the result is the
  // range itself, at least 100.
  float nearest2 = range * range;
  for (DrawGroupSet::PassList which : {DrawGroupSet::nearOpaqueGroups, DrawGroupSet::nearSemiGroups,
                                       DrawGroupSet::surfaceGroups, DrawGroupSet::alphaGroups}) {
    const AutoArray<DrawBin*>& groups = set.List(which);
    for (int g = 0; g < groups.Size(); g++) nearest2 = std::fmin(nearest2, groups[g]->minDistance2);
  }
  float d = std::sqrt(nearest2);
  // 3. Nearer than preferred: the objects along the lower view edge (not the camera's own)
  // decide; with none there the preferred distance holds.
  if (d < q && landscape_) {
    const Vector3 eye = camera.Position();
    const Vector3 end = eye + CameraDirection(camera, 0.0f, -camera.Top(), camera.Near()) * (1.5f * q);
    const Object* own = nullptr;
    // The camera's own object is left out of the search only while no camera effect is active.
    if (worldLink_ && !worldLink_->CameraEffectActive()) own = worldLink_->CameraObject();
    AutoArray<SegmentHit> hits;
    landscape_->ObjectsAlongSegment(0.0f, hits, own, eye, end, 0.0f, 0, 0);
    if (hits.Size() == 0) {
      d = q;
    } else {
      // Half the distance to the nearest hit may raise d, never lower it, and not beyond q: with d
      // 0.1, q 0.5 and a hit at 0.6, d becomes 0.3.
      float nearestHit2 = (hits[0].point - eye).SquareSize();
      for (int i = 1; i < hits.Size(); i++) nearestHit2 = std::fmin(nearestHit2, (hits[i].point - eye).SquareSize());
      const float half = 0.5f * std::sqrt(nearestHit2);
      if (half > d) d = std::fmin(half, q);
    }
  }
  // 4. The terrain below the corners of the near plane.
  const float h = camera.Left(), v = camera.Top();
  // Converts a distance along a corner ray into depth: for h 1 and v 0.5, k is 0.667, so a hit at
  // 6 lies at depth 4 and counts as 3.2 after the factor 0.8.
  const float k = 1.0f / std::sqrt(h * h + v * v + 1.0f);
  // If no corner ray hits, 20 * 0.8 = 16 remains, which is above the final cap of 10, so terrain
  // then sets no limit.
  float terrain = 20.0f;
  const Vector3 below = camera.Position() - Vector3(0.0f, 0.8f, 0.0f);
  static constexpr float kCorners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
  for (const auto& c : kCorners) {
    if (!landscape_) break;
    const float r =
        landscape_->IntersectWithGroundOrSea(nullptr, nullptr, below, CameraDirection(camera, c[0] * h, c[1] * v, 1.0f),
                                             0.0f, 20.0f);
    if (r <= 20.0f) terrain = std::fmin(terrain, r * k);
  }
  terrain *= 0.8f;
  // 5. The smallest near plane the terrain in front allows.
  float minimum;
  if (p > 0.2f) {
    const float z = camera.Near();
    // The ratio of length to depth along the lower edge ray; it turns depths into ray distances
    // here and `reach` back into a depth below.
    const float e = std::sqrt(z * z + v * v) / z;
    float reach = e * q;
    const float start = e * 0.2f;
    const Vector3 rays[3] = {CameraDirection(camera, 0.0f, -v, z), CameraDirection(camera, 0.0f, h, z),
                             CameraDirection(camera, 0.0f, -h, z)};
    for (int i = 0; i < 3 && landscape_; i++) {
      // Once the reach is down to `start`, the result is clamped to 0.2 anyway, so the side rays
      // cannot change it.
      if (i > 0 && reach <= start) break;
      // A miss answers the largest float, which leaves the reach as it is.
      const float t = landscape_->IntersectRay(nullptr, camera.Position(), rays[i], start, FLT_MAX);
      // Stops five percent short of the terrain. With e 1.25, q 0.5 and a hit at 0.5, the reach
      // falls from 0.625 to 0.475 and the minimum becomes 0.38.
      reach = std::fmin(reach, 0.95f * t);
    }
    minimum = std::fmin(std::fmax(reach / e, 0.2f), 0.5f);
  } else {
    minimum = std::fmax(p, 0.07f);
  }
  // 6. Never pulled inward.
  float nearPlane = std::fmax(terrain, minimum);
  // Applied after the maximum above, so near geometry overrides both the terrain distance and the
  // minimum.
  nearPlane = std::fmin(nearPlane, d * k);
  nearPlane = std::fmin(nearPlane, 10.0f);
  // The plane is only ever moved out, so calling this again with the same camera cannot bring it
  // back in. The other clip values are passed on unchanged.
  if (nearPlane > camera.Near()) {
    camera.SetClipRange(nearPlane, camera.Far(), camera.AuxA(), camera.AuxB(), camera.AuxC());
  }
}
