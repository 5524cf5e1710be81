// Readiness of the landscape around the camera: the cell rectangles the preload region covers,
// the landscape's preload around the camera and the readiness of the camera object.

#include <algorithm>

#include "core/math/math_utils.hpp"
#include "render/scene.hpp"
#include "terrain/landscape.hpp"
#include "world/frame/view_distances.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/world.hpp"

namespace {
constexpr float kPreloadRadiusFactor = 0.3f;
constexpr float kPreloadRadiusMin = 150.0f;
constexpr float kPreloadDoneRadiusMax = 600.0f;
constexpr float kPreloadDoneQuality = 0.2f;
}  // namespace

bool World::IsAreaReady(int x0, int x1, int z0, int z1, bool wait) {
  FrameLandscape& land = GetFrameLandscape();
  const int size = land.GridSize();
  auto limit = [size](int v) { return std::clamp(v, 0, size); };
  x0 = limit(x0);
  z0 = limit(z0);
  x1 = limit(x1);
  z1 = limit(z1);
  const CellRect rect{x0, z0, x1 + 1, z1 + 1};
  if (Frame().landscapePreload.IsCovered(rect)) return true;
  if (!wait) return false;
  for (int z = z0; z <= z1 && z < size; z++) {
    for (int x = x0; x <= x1 && x < size; x++) {
      if (land.RequestCell(x, z, PreloadRegion::kPriority) == 0) return false;
    }
  }
  return true;
}

bool World::PreloadAroundCamera(float budget) {
  const float radius = std::max(
      kPreloadRadiusFactor * std::min(scene_.GetObjectLimit(), GViewDistances.objectViewDistance), kPreloadRadiusMin);
  const float quality = Interpolate(budget, 0.0f, 0.01f, 1.0f, 0.25f);
  return GetFrameLandscape().PreloadAround(Frame().camera.Position(), radius, budget, quality, GetCameraObject());
}

void World::PreloadLandscapeAround(const Vector3& position) {
  Landscape* landscape = TheLandscape;
  if (!landscape) return;
  // Roads are laid on the segments nearer than the object drawing distance, as when drawn.
  const float objects = scene_.GetObjectDrawDistance();
  landscape->PreloadAround(position, scene_.GetDrawDistance(), objects, objects);
}

bool World::PreloadAroundCameraByFrameTime(float frameTime) {
  return PreloadAroundCamera(Interpolate(frameTime, 0.04f, 0.08f, 0.0f, 0.01f));
}

bool World::IsPreloadDone(float budget) {
  if (!scene_.GetCamera()) return true;
  float radius = GViewDistances.objectViewDistance;
  if (scene_.GetShadowQuality() > 0) {
    radius = std::max(radius, GViewDistances.objectViewDistance + GViewDistances.shadowDistance);
  }
  radius = std::min(radius, kPreloadDoneRadiusMax);
  if (!IsCameraObjectReady()) return false;
  if (!GetFrameLandscape().PreloadAround(Frame().camera.Position(), radius, budget, kPreloadDoneQuality, nullptr)) {
    return false;
  }
  return IsLandscapeLoadIdle();
}

bool World::IsCameraObjectReady() const {
  // An armed entity needs the level the camera looks out of loaded, with its textures and its
  // proxies'; the crew position of the acting person is not asked yet (no crews), and other
  // objects are ready as they are.
  const auto* entity = dynamic_cast<const EntityAI*>(GetCameraObject());
  if (!entity) return true;
  return entity->PreloadForView(EntityAI::kViewLevelOfCamera, GetCameraType(), 0.0f, true);
}

bool World::IsLandscapeLoadIdle() { return GetFrameLandscape().IsLoadIdle(); }
