// The effective view distance and terrain grid, and the distances derived from the view
// distance that the scene, the landscape and the renderer read every frame.

#include <algorithm>

#include "render/scene.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_segment_query.hpp"
#include "world/frame/view_distances.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/world.hpp"

namespace {
constexpr float kViewDistanceMin = 200.0f;
constexpr float kViewDistanceMax = 15000.0f;
// Grids below this many metres count as fine.
constexpr float kFineGrid = 49.0f;
}  // namespace

ViewDistances GViewDistances;

DerivedDistances ComputeDerivedDistances(float v, float sceneShadowLimit) {
  float o;
  float d;
  if (v > 700.0f) {
    if (v > 28000.0f) {
      o = 13000.0f;
      d = 1350.0f;
    } else {
      const float t = (v - 700.0f) / 27300.0f;
      o = 700.0f + t * 12300.0f;
      d = 500.0f + t * 850.0f;
    }
  } else {
    o = v;
    d = v * 5.0f / 7.0f;
  }
  DerivedDistances r;
  r.objectViewDistance = std::min(o, v);
  r.landscapeDetailDistance = std::min(v, d);
  r.shadowDistance = std::min({0.33f * r.objectViewDistance, 100.0f, sceneShadowLimit / 6.0f});
  return r;
}

void World::GetViewSettings(float& viewDistance, float& terrainGrid, int mode) const {
  const SceneViewSettings& settings = scene_.ViewSettings();
  float v = mode != 0 ? settings.viewDistance : settings.defaultVisibility;
  float grid = mode != 0 ? settings.terrainGrid : settings.defaultTerrainGrid;
  v = std::max(v, viewDistMin_);
  if (viewDistHard_ > 0.0f) v = viewDistHard_;
  // Limited after the override: a script cannot go below or above the range either.
  viewDistance = std::clamp(v, kViewDistanceMin, kViewDistanceMax);
  if (terrainGridHard_ > 0.0f) grid = terrainGridHard_;
  terrainGrid = grid;
}

void World::UpdateDerivedDistances() {
  const DerivedDistances d = ComputeDerivedDistances(GViewDistances.viewDistance, scene_.GetShadowLimit());
  GViewDistances.objectViewDistance = d.objectViewDistance;
  GViewDistances.landscapeDetailDistance = d.landscapeDetailDistance;
  GViewDistances.shadowDistance = d.shadowDistance;
}

namespace {

class WorldSceneLink final : public SceneWorldLink {
public:
  explicit WorldSceneLink(World& world) : world_(world) {}
  float ViewDistance() const override { return GViewDistances.viewDistance; }
  float DetailFadeDistance() const override { return GViewDistances.landscapeDetailDistance; }
  void UpdateViewDistance() override { world_.UpdateViewDistance(); }
  void UpdateDistances() override {
    world_.GetScene().RecalculateFog();
    world_.UpdateDerivedDistances();
  }
  Object* CameraObject() const override { return world_.GetCameraObject(); }
  int CameraType() const override { return world_.GetCameraType(); }
  bool CameraEffectActive() const override { return world_.GetCameraEffect() != nullptr; }
  // The objects of the landscape's grid (the world's entities are filed there too), tested in
  // their geometry.
  float ObjectRayDistance(const Vector3& from, const Vector3& direction, const Object* ignored,
                          float distance) const override {
    const Landscape* land = world_.GetScene().GetLandscape();
    if (!land || !(distance > 0.0f)) return distance;
    AutoArray<SegmentHit> hits;
    land->ObjectsAlongSegment(0.0f, hits, ignored, from, from + direction * distance, 0.0f, 0, 0);
    float nearest = 1.0f;
    for (int i = 0; i < hits.Size(); i++) nearest = std::min(nearest, hits[i].t);
    return nearest * distance;
  }
  // The simulated entities of the vehicle, animal, slow and very slow lists, in that order.
  void CollectBendingEntities(AutoArray<Entity*>& out) const override {
    auto add = [&out](Entity* entity) { out.Add(entity); };
    world_.GetVehicles().ForEach(add);
    world_.GetAnimals().ForEach(add);
    world_.GetSlowVehicles().ForEach(add);
    world_.GetVerySlowVehicles().ForEach(add);
  }

private:
  World& world_;
};

}  // namespace

std::unique_ptr<SceneWorldLink> MakeWorldSceneLink(World& world) { return std::make_unique<WorldSceneLink>(world); }

void World::UpdateViewDistance(const char* mapName) {
  float v;
  float grid;
  GetViewSettings(v, grid, mode_);
  GViewDistances.viewDistance = v;
  GViewDistances.landscapeViewDistance = v;
  // The scene's draw distance and fog tables follow the view distance before the distances
  // derived from it are taken.
  scene_.RecalculateFog();
  UpdateDerivedDistances();
  // The landscape takes the grid and refreshes its weather and sky with a zero time step.
  GetFrameLandscape().RebuildTerrainGrid(false);
  if (Landscape* landscape = scene_.GetLandscape()) {
    landscape->SimulateWeather(0.0f);
    landscape->SetSightWalkValue(v);
  }
}

void World::SetTerrainGrid(float grid, bool refresh) {
  terrainGridHard_ = grid;
  UpdateViewDistance();
  GetFrameLandscape().RebuildTerrainGrid(refresh);
  if (!refresh) return;
  if (const Camera* camera = scene_.GetCamera()) PreloadLandscapeAround(camera->Position());
}

void World::SetScriptViewDistance(float distance) {
  const float before = GViewDistances.viewDistance;
  viewDistHard_ = distance > 0.0f ? distance : 0.0f;
  UpdateViewDistance();
  if (GViewDistances.viewDistance <= before) return;
  if (const Camera* camera = scene_.GetCamera()) PreloadLandscapeAround(camera->Position());
}

bool World::IsFineTerrainGrid() const {
  float v;
  float grid;
  GetViewSettings(v, grid, mode_);
  return grid < kFineGrid;
}
