// Visibility and object collection: which landscape cells around the camera can hold visible
// objects, the landscape's cell-request region, the submission of the objects to the scene's
// draw list (from which its pass lists are prepared) and the horizon buffer that culls what
// nearer hills and large occluders hide.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "entity/entity.hpp"
#include "model/lod_shape.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render/visible_grid.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/particles/particles.hpp"
#include "world/frame/frame_landscape.hpp"
#include "world/frame/view_distances.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

namespace {

// Cells farther than this (squared metres) load in the landscape's light mode.
constexpr float kLightLoad2 = 200.0f * 200.0f;
constexpr float kBatchDistance2 = 200.0f * 200.0f;

// The run [first, end) of a cell's objects as a range of its object list: empty (no objects)
// unless the cell hands over its list and the run is drawable objects at consecutive places
// in it.
ObjectListRange ListRange(const FrameCellObjects& cell, int first, int end) {
  if (!cell.listObjects || first >= end) return ObjectListRange();
  const int start = cell.objects[first].listIndex;
  if (start < 0) return ObjectListRange();
  for (int k = first; k < end; k++) {
    const FrameCellObject& o = cell.objects[k];
    if (!o.drawable || o.listIndex != start + (k - first)) return ObjectListRange();
  }
  return ObjectListRange{cell.list, cell.listObjects, cell.referencePoint, start, start + (end - first)};
}
// cos 1 degree: occluders must stand upright.
constexpr float kUpright = 0.9998477f;
constexpr int kCulled = 63;
// The requested level that lets the scene's budget choose.
constexpr int kChooseLevel = 255;
// The effect entities kept and the count above which the oldest are asked to fade.
constexpr int kEffectCap = 10000;
constexpr int kEffectCapSlack = 100;
constexpr int kEffectFade = 9000;

int FloorCell(float v, float inv) { return static_cast<int>(std::floor(v * inv)); }
int CeilCell(float v, float inv) { return static_cast<int>(std::ceil(v * inv)); }

// Clamps a float cell coordinate into an int range before conversion (radius may be huge).
float ClampCoord(float v) { return std::clamp(v, -1e8f, 1e8f); }

// A collected level as the submission takes it: the scene chooses for -1.
int SubmittedLevel(int level) { return level < 0 ? kChooseLevel : level; }

// The run of cell queries of one collection (nothing moves while the cells are walked).
class CellQueries {
public:
  explicit CellQueries(FrameLandscape& land) : land_(land) { land_.BeginCellQueries(); }
  ~CellQueries() { land_.EndCellQueries(); }
  CellQueries(const CellQueries&) = delete;
  CellQueries& operator=(const CellQueries&) = delete;

private:
  FrameLandscape& land_;
};

}  // namespace

bool World::CollectVisibleObjects(Object* cameraObject, bool preload, float preloadRadius) {
  WorldFrameState& frame = Frame();
  FrameLandscape& land = GetFrameLandscape();
  const Camera& camera = frame.camera;
  const Vector3 direction = camera.Orientation().Direction();
  const Vector3 eye = camera.Position();
  const float cellSize = land.CellSize();
  const int gridSize = land.GridSize();
  if (!(cellSize > 0.0f) || gridSize <= 0) return false;
  const float invCell = 1.0f / cellSize;
  // The submission sizes objects by the screen they cover.
  scene_.UpdateViewportSize();

  // 1. Distances.
  const float shadowDistance = GViewDistances.shadowDistance;
  const float objectDistance = std::min(scene_.GetFogDistance(), GViewDistances.objectViewDistance);
  const float shadowReach =
      scene_.GetShadowQuality() >= 1 ? std::max(shadowDistance, 100.0f) + shadowDistance : 0.0f;
  const float radius = std::max(objectDistance, shadowReach);

  // 2. The spans of cells the view covers, near to far.
  ViewCellSpans& spans = frame.spans;
  const bool haveSpans =
      ComputeViewCellSpans(eye, direction, camera.Left(), radius, cellSize, gridSize, spans);

  // 3. The camera rectangle, widened to the spans, clamped to the grid.
  CellRect rect{FloorCell(ClampCoord(eye.x - radius), invCell), FloorCell(ClampCoord(eye.z - radius), invCell),
                CeilCell(ClampCoord(eye.x + radius), invCell), CeilCell(ClampCoord(eye.z + radius), invCell)};
  if (haveSpans) {
    rect.x0 = std::min(rect.x0, spans.rect.x0);
    rect.z0 = std::min(rect.z0, spans.rect.z0);
    rect.x1 = std::max(rect.x1, spans.rect.x1);
    rect.z1 = std::max(rect.z1, spans.rect.z1);
  }
  rect.x0 = std::clamp(rect.x0, 0, gridSize);
  rect.z0 = std::clamp(rect.z0, 0, gridSize);
  rect.x1 = std::clamp(rect.x1, 0, gridSize);
  rect.z1 = std::clamp(rect.z1, 0, gridSize);

  // 4. The cell-request region.
  PreloadRegion& region = frame.landscapePreload;
  if (!preload) {
    region.SetTarget(land, rect);
  } else {
    const int cx = FloorCell(ClampCoord(eye.x), invCell);
    const int cz = FloorCell(ClampCoord(eye.z), invCell);
    if (!region.Target().Contains(cx, cz)) {
      region.SetTarget(land, CellRect{cx, cz, cx + 1, cz + 1});
    } else if (region.IsComplete()) {
      const CellRect& t = region.Target();
      const int side = std::max(t.x1 - t.x0, t.z1 - t.z0);
      const int h = std::max((side - 1) / 2, 0);
      const float cells = std::clamp(preloadRadius * invCell, 0.0f, 1e6f);
      const int k = std::min(static_cast<int>(std::lrint(cells)), h + 1);
      if (k > h) region.SetTarget(land, CellRect{cx - k, cz - k, cx + k + 1, cz + k + 1});
    }
  }
  region.Step(land);

  // 5. The camera object's proxies are prepared by the object itself once objects have them.
  // Seen from inside, the camera's entity shows the level around the camera.
  const auto* insideEntity = DynCast<const EntityAI>(cameraObject);
  int insideLevel = insideEntity && insideEntity->IsViewedFromInside() ? insideEntity->GetInsideLevel(camTypeCurrent_) : -1;
  // The level is loaded (at once) before it is asked for; one that cannot be is not.
  if (insideLevel >= 0 && insideLevel != kNoLevel &&
      !insideEntity->PreloadForView(EntityAI::kInsideLevelOfCamera, camTypeCurrent_, 0.0f, true)) {
    insideLevel = -1;
  }
  auto cameraLevel = [insideLevel](int level) { return insideLevel >= 0 && insideLevel != kNoLevel ? insideLevel : level; };
  // The camera's object is queued whole with its placement, as the root of what it draws (a
  // record without a root is its own; a counted root on its own record would hold the player's
  // object once more): the scene tests none of the camera's planes for it and its shadows reach
  // every cascade. Its
  // distance is taken to its bounding sphere as for every submitted object: from inside (the
  // driver's seat) that is the near plane, and the interior is drawn as seen from there; the
  // centre's distance would draw it as seen from metres away.
  auto queueCameraObject = [this, cameraObject, &eye](int level) {
    const PositionRecord placement{cameraObject->GetRenderTransform(), 0};
    const LODShape* shape = cameraObject->GetShape();
    const float radius = shape ? shape->BoundingSphere() * cameraObject->RenderVisualState().Scale() : 0.0f;
    const float distance2 = scene_.SubmissionDistance2((placement.transform.Position() - eye).SquareSize(), radius);
    scene_.QueueObjectForDraw(cameraObject, nullptr, level, level, kCulled, distance2, placement, nullptr);
  };

  if (haveSpans) {
    // 6. Cells and their objects.
    HorizonBuffer& horizon = frame.horizon;
    horizon.Reset(direction, eye, std::min(1.0f, 1.2f * std::max(camera.Left(), camera.Top())));
    const float nearReach = 2.0f * cellSize + std::max(shadowDistance, 100.0f) + shadowDistance;
    const float nearLimit2 = nearReach * nearReach;
    const float cellLimit2 = (cellSize + radius) * (cellSize + radius);
    const int border = gridSize - 1;
    Vector3 profile[HorizonBuffer::kPolylinePoints];
    const CellQueries queries(land);
    for (int s = 0; s < spans.spans.Size(); s++) {
      const CellSpan& span = spans.spans[s];
      for (int i = span.first; i <= span.last; i++) {
        int x, z;
        spans.Cell(span, i, x, z);
        const float dx = (static_cast<float>(x) + 0.5f) * cellSize - eye.x;
        const float dz = (static_cast<float>(z) + 0.5f) * cellSize - eye.z;
        const float d2 = dx * dx + dz * dz;
        const bool onBorder = x == 0 || z == 0 || x == border || z == border;
        if (!(d2 <= cellLimit2) && !onBorder) continue;
        const bool nearCell = d2 < nearLimit2;
        const FrameCellObjects* cell = land.CellObjects(x, z, d2 > kLightLoad2);
        if (!cell) continue;

        int k = kCulled;
        int outsideAlone = kCulled;
        int clip = kCulled;
        if (cell->HasDrawable()) {
          k = camera.SphereClipFlags(cell->sphereCentre, cell->sphereRadius + shadowReach, camera.FarPlane());
          outsideAlone = camera.SphereClipFlags(cell->sphereCentre, cell->sphereRadius, camera.FarPlane(), &clip);
          if (k == 0 && !scene_.CanSeeSize(d2, cell->largestSize)) k = kCulled;
        }
        int level = -1;
        if (k == 0) {
          const float x0 = static_cast<float>(x) * cellSize, z0 = static_cast<float>(z) * cellSize;
          const float top = cell->sphereCentre.y + cell->sphereRadius;
          if (outsideAlone != 0 || horizon.IsBoxHidden(x0, x0 + cellSize, z0, z0 + cellSize, top)) {
            if (nearCell) {
              level = kNoLevel;
            } else {
              k = kCulled;
            }
          }
        }

        int index = 0;
        if (k == 0) {
          for (int g = 0; g < cell->groupCount; g++) {
            const FrameLevelGroup& group = cell->groups[g];
            const int end = std::min(group.end, cell->count);
            if (!scene_.WithinLimit(d2, group.limit2)) {
              index = -1;
              break;
            }
            for (; index < end; index++) {
              const FrameCellObject& o = cell->objects[index];
              if (!o.drawable) continue;
              if (!nearCell && !o.occluder && d2 > kBatchDistance2 && !o.forbidBatch) {
                // A far run of the group: one group entry over the cell's object list when the
                // run lies in it whole, else its objects one by one, without shadows either way.
                if (const ObjectListRange range = ListRange(*cell, index, end); range.objects) {
                  scene_.AddObjectGroup(range, clip);
                } else {
                  for (int k = index; k < end; k++) {
                    if (cell->objects[k].drawable) scene_.AddObject(cell->objects[k].object, kChooseLevel, clip, false);
                  }
                }
                index = end;
                break;
              }
              if (o.occluder && level < 0 && o.transform.Up().y > kUpright) {
                horizon.AddModelEdges(o.object, o.transform, o.occluder->vertices, o.occluder->vertexCount,
                                      o.occluder->edges, o.occluder->edgeCount);
              }
              if (o.object && o.object == cameraObject) {
                queueCameraObject(SubmittedLevel(cameraLevel(level)));
              } else {
                scene_.AddObject(o.object, SubmittedLevel(level), clip, true);
              }
            }
            index = end;
          }
        }
        // The objects after the last group: entities in the cell and objects drawn with it.
        int after = 0;
        for (int g = 0; g < cell->groupCount; g++) after = std::max(after, std::min(cell->groups[g].end, cell->count));
        for (int j = after; j < cell->count; j++) {
          const FrameCellObject& o = cell->objects[j];
          if (!o.drawable) continue;
          int objectLevel = -1;
          if (o.flags & FrameCellObject::kDrawnWithCell) {
            if (k != 0) continue;
            objectLevel = level;
          }
          const int objectClip = (o.flags & FrameCellObject::kDrawnWithCell) ? clip : kCulled;
          if (o.object && o.object == cameraObject) {
            queueCameraObject(SubmittedLevel(cameraLevel(objectLevel)));
          } else if (objectLevel == -1) {
            // A hidden object near the camera is not drawn, but its shadow may be seen.
            if (horizon.IsObjectHidden(o.object, o.transform, o.boxMin, o.boxMax)) {
              if (nearCell) scene_.AddObject(o.object, kNoLevel, objectClip, true);
            } else {
              scene_.AddObject(o.object, kChooseLevel, objectClip, true);
            }
          } else {
            scene_.AddObject(o.object, SubmittedLevel(objectLevel), objectClip, true);
          }
        }
      }
      // 6.7 Every second line: the terrain profile along the line's near edge becomes part of
      // the horizon and the bands move on.
      if (s % 2 == 1) {
        const int edgeLine = spans.ascending ? span.line : span.line + 1;
        int n = 0;
        for (int i = span.first; i <= span.last + 1; i++) {
          int x, z;
          if (spans.majorZ) {
            x = i;
            z = edgeLine;
          } else {
            x = edgeLine;
            z = i;
          }
          const Vector3 world(static_cast<float>(x) * cellSize, land.CornerHeight(x, z),
                              static_cast<float>(z) * cellSize);
          profile[n++] = horizon.ToCamera(world);
          if (n == HorizonBuffer::kPolylinePoints) {
            // A long line goes in pieces that share their end points.
            horizon.AddPolyline(profile, n);
            profile[0] = profile[n - 1];
            n = 1;
          }
        }
        horizon.AddPolyline(profile, n);
        horizon.Finish();
      }
    }

    // 7. The always-present objects near the camera.
    const float reach = cellSize + land.TerrainViewDistance();
    const int32_t now = GWorldTimes.gameTime;
    for (int i = 0; i < land.AlwaysPresentCount(); i++) {
      const FrameAlwaysPresent entry = land.AlwaysPresent(i);
      if (!entry.object || !entry.alwaysVisible) continue;
      if (entry.expiry != 0 && entry.expiry <= now) continue;
      if ((entry.object->Position() - eye).SquareSizeXZ() > reach * reach) continue;
      scene_.AddObject(entry.object, kChooseLevel, kCulled, true);
    }
  }

  // 8. Effect entities, oldest first: bounded at kEffectCap.
  RefArray<Entity>& effects = effectEntities_;
  if (effects.Size() > kEffectCap + kEffectCapSlack) {
    const int drop = effects.Size() - kEffectCap;
    for (int i = 0; i < drop; i++) {
      if (effects[i]) effects[i]->SetDelete();
    }
    effects.Delete(0, drop);
  }
  if (effects.Size() > kEffectFade) {
    // The share of life the oldest may still use falls from 0.5 at 9000 entries to 0 at the cap,
    // so the more entries there are, the faster the oldest go.
    const int excess = effects.Size() - kEffectFade;
    const float remaining =
        std::clamp(0.5f - 0.5f * static_cast<float>(excess) / static_cast<float>(kEffectCap - kEffectFade), 0.0f,
                   0.5f);
    for (int i = 0; i < excess; i++) {
      if (effects[i]) effects[i]->Fade(remaining);
    }
  }
  for (int i = 0; i < effects.Size(); i++) {
    if (!effects[i] || !effects[i]->IsDrawable()) continue;
    // A particle's frame and colour are built here, for the steps since it was last drawn.
    if (CParticle* particle = DynCast<CParticle>(effects[i].GetRef())) particle->UpdateVisual();
    scene_.AddObject(effects[i].GetRef(), kChooseLevel, kCulled, false);
  }

  // 9. The compass and the watch are queued while the game has the input, once the world
  // holds them.
  return haveSpans;
}
