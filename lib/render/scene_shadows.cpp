// The scene's landscape shadow map and its choice of the shape levels that cast shadows.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "model/lod_shape.hpp"
#include "render/lod/shape_level_choice.hpp"
#include "render/scene.hpp"
#include "render/shadow_map.hpp"
#include "render/sun_moon_light.hpp"
#include "terrain/landscape.hpp"

namespace {

// The land cache's segment size in grid cells; the map's camera rectangle is aligned to it.
constexpr int kSegmentCells = 8;

}  // namespace

void Scene::UpdateLandscapeShadowMap(const ShadowMapRect& rect, bool force) {
  LandscapeShadowMap::Frame frame;
  frame.landscape = landscape_;
  frame.camera = camera_->Position();
  frame.fogEnd = fogEnd_;
  if (sunMoon_) frame.sunDirection = sunMoon_->SunDirection();
  frame.drawDistance = drawDistance_;
  frame.segmentCells = kSegmentCells;
  landShadow_->Update(rect, force, frame);
}

void Scene::ResetLandscapeShadowMap() { landShadow_->Reset(); }

float Scene::LandShadowMapValue(int x, int z) const { return landShadow_->Value(x, z); }

float Scene::LandShadowAt(const Vector3& point) const {
  if (!landscape_) return 1.0f;
  const float s = 1.0f / landscape_->GetLandGrid();
  float v = landShadow_->ValueAt(point.x * s, point.z * s);
  // The map holds the depth at the ground; a point above it comes that much out of the shadow.
  if (v > 0.0f) v -= point.y - landscape_->SurfaceY(point.x, point.z);
  return Interpolate(v, 0.0f, 0.2f * landscape_->GetTerrainVertexSpacing(), 1.0f, 0.2f);
}

int Scene::ShadowVolumeLevel(const LODShape* shape, float faces, float tolerance) const {
  if (!shape) return -1;
  const int first = shape->FirstShadowVolume();
  const int count = shape->ShadowVolumeCount();
  if (first < 0 || count <= 0) return -1;
  return shape->FindLevelByFaceCount(first, faces, tolerance, first + count);
}

int Scene::ShadowBufferLevel(const LODShape* shape, float faces, float tolerance) const {
  if (!shape) return -1;
  const int source = shape->ShadowBufferSource();
  if (engine_ && engine_->ShadowBuffersEnabled() && source != 0) {
    switch (source) {
      case 1: return shape->FirstShadowBuffer();
      case 2: {
        const int first = shape->FirstShadowBuffer();
        return shape->FindLevelByFaceCount(first, faces, tolerance, first + shape->ShadowBufferCount());
      }
      case 3: return -1;
      default:
        LogMessage("%s", "Error: Unknown shadow buffer source");
        return -1;
    }
  }
  // The finest level that may cast: the model's shadow-casting level (the level count when none).
  const int finest = shape->ShadowLevel();
  const int levels = shape->NLevels();
  if (finest >= levels) return -1;
  const int level = shape->FindLevelByFaceCount(0, faces, tolerance, levels);
  return level >= 0 ? std::max(level, finest) : level;
}

int Scene::ReadyShadowBufferLevel(LODShape* shape, int level) const {
  if (!shape) return level;
  int first = 0;
  int end = shape->NLevels();
  if (shape->ShadowBufferSource() != 0) {
    first = shape->FirstShadowBuffer();
    end = first + shape->ShadowBufferCount();
  }
  if (level >= first && level < end) {
    LodShapeProbe probe(shape);
    return NearestReadyLevel(first, level, probe, end);
  }
  if (level >= 0) {
    const float resolution = level < shape->NLevels() ? shape->Resolution(level) : 0.0f;
    LogMessage("Error: %s : %f SB shadow lod expected in this level", shape->GetName().CStr(),
               static_cast<double>(resolution));
  }
  return level;
}

int Scene::ReadyShadowLevel(LODShape* shape, int level, bool allowCoarsest) const {
  if (!shape) return -1;
  LodShapeProbe probe(shape);
  return ReadyShadowLevel(probe, level, allowCoarsest);
}

int Scene::ReadyShadowLevel(ShapeLevelProbe& shape, int level, bool allowCoarsest) {
  const int levels = shape.LevelCount();
  if (level < 0 || level >= levels) return level;
  if (shape.CheckLevelLoaded(level, true)) return level;
  const int faces = shape.Faces(level);
  int best = -1;
  int bestDifference = 0;
  for (int other = 0; other < levels; other++) {
    if (other == level || !shape.IsLevelReady(other)) continue;
    const int difference = std::abs(shape.Faces(other) - faces);
    if (best < 0 || difference < bestDifference) {
      best = other;
      bestDifference = difference;
    }
  }
  if (best >= 0) {
    shape.EnsureData(best);
    return best;
  }
  return allowCoarsest ? levels - 1 : -1;
}

bool Scene::IsShadowCulled(const Vector3& position, float shadowRange, float distance2, float radius,
                           uint32_t shapeFlags) const {
  // How far a shadow reaches from its caster.
  const float reach = std::max(nearObjectDistance_, 100.0f);
  const float far = reach + shadowRange + radius;
  if (distance2 > far * far || (shapeFlags & 0x20) != 0) return true;
  const Camera& camera = *camera_;
  // Not even the shadow's reach comes into view.
  if (camera.SphereClipFlags(position, reach + radius, shadowRange) != 0) return true;
  const int outside = camera.SphereClipFlags(position, radius, shadowRange);
  if (outside == 0) return false;
  // Outside a plane whose side the light leaves toward: the shadow falls away from the view.
  if (!sunMoon_) return false;
  const Vector3& light = sunMoon_->LightDirection();
  if ((outside & camera.DirectionClipFlags(light, shadowRange)) != 0) return true;
  // The shadow needs a receiver within its reach along the light from the object's top or
  // bottom; each probe that finds one moves onto it, and the shadow is seen when the span
  // between the probes comes into view.
  Vector3 upper = position + Vector3(0.0f, radius, 0.0f);
  Vector3 lower = position - Vector3(0.0f, radius, 0.0f);
  const float upperHit = ShadowReceiverDistance(upper, light, reach);
  const float lowerHit = ShadowReceiverDistance(lower, light, reach);
  if (upperHit < 0.0f && lowerHit < 0.0f) return true;
  if (upperHit > 0.0f) upper += light * upperHit;
  if (lowerHit > 0.0f) lower += light * lowerHit;
  return camera.IsSegmentOutside(upper, lower, 2.0f * radius, shadowRange);
}

float Scene::ShadowReceiverDistance(Vector3& probe, const Vector3& light, float distance) const {
  if (light.y > 0.0f || !landscape_) return -1.0f;
  const float hit = LandscapeRayDistance(*landscape_, probe, light, 1.1f * distance);
  if (hit > distance) return -1.0f;
  if (hit <= 0.01f) {
    // The probe stands on the ground itself: it is put onto the terrain, not shadowed by it.
    probe.y = landscape_->SurfaceY(probe.x, probe.z);
    return -1.0f;
  }
  return hit;
}

bool Scene::IsShadowRayBlocked(const Object* /*target*/, Vector3& probe, const Vector3& light, float distance) const {
  return ShadowReceiverDistance(probe, light, distance) > 0.0f;
}

float Scene::ShadowExtentOverLandscape(const Vector3* box, const Matrix4P& transform, float start) const {
  if (!sunMoon_ || !landscape_) return 0.0f;
  const Vector3& light = sunMoon_->LightDirection();
  if (light.y > 0.0f) return 0.0f;
  const float v = std::max(nearObjectDistance_, 100.0f);
  // The upper four corners; the lower ones too when the object is tilted by more than 5 degrees.
  const bool tilted = transform.Up().y <= 0.996194f;
  for (int corner = 0; corner < 8; corner++) {
    const bool upper = corner < 4;
    if (!upper && !tilted) continue;
    const Vector3 local((corner & 1) ? box[1].x : box[0].x, upper ? box[1].y : box[0].y,
                        (corner & 2) ? box[1].z : box[0].z);
    const Vector3 from = transform.TransformPoint(local) + light * start;
    const float h = LandscapeRayDistance(*landscape_, from, light, 1.01f * v - start);
    if (h > 0.0f) start += h;
    if (start >= 0.99f * v) return start;
  }
  return start;
}
