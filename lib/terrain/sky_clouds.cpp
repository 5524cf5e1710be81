// Sky objects placed around the camera each frame, and the procedural clouds: placement,
// instances and occlusion of rays.

#include "terrain/sky_clouds.hpp"

#include <algorithm>
#include <cmath>

#include "core/math/random_generator.hpp"
#include "entity/object_subclasses.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_scene_services.hpp"

namespace {

constexpr float kLayerHeights[kCloudLayers] = {6000.0f, 4000.0f, 2000.0f};
// Cells moved per unit of cloud phase: at phase 100 the first layer has moved 4 cells along x.
constexpr float kDriftRateX[kCloudLayers] = {0.04f, 0.024f, 0.02f};
constexpr float kDriftRateZ[kCloudLayers] = {0.008f, -0.004f, -0.008f};
constexpr float kCloudPi = 3.14159265f;
constexpr int kSkyClipFlags = 61;
// Sun, moon and halo are placed this far from the camera.
constexpr float kCelestialDistance = 120.0f;
constexpr float kRainbowDistance = 10.0f;
// The sky dome's scale, the share of the camera's height the horizon band stays below it, the
// stars' gain in night vision and the colour clouds are lit with before their brightness.
constexpr float kSkyScale = 1.0f;
constexpr float kHorizonHeightFactor = 0.9f;
constexpr float kNightVisionStarFactor = 4.0f;
const Color kCloudColour(1.0f, 1.0f, 1.0f, 1.0f);

LODShape* SkyShapeOf(const Object* object) { return object ? object->GetShape() : nullptr; }

void PlaceSkyObject(Object& object, const Matrix3& orientation, const Vector3& position) {
  object.SetTransform(Matrix4P(orientation, position));
}

Vector3 SkyModelOffset(const Object& object) {
  const LODShape* shape = object.GetShape();
  // An object without a shape gives zero, so callers can add the offset without a test.
  return shape ? shape->BoundingCenter() : Vector3(0.0f, 0.0f, 0.0f);
}

// Draws the object with every section of its first level given the material for the draw.
void DrawSkyWithMaterial(Scene& scene, Object& object, TexMaterial* material) {
  LODShape* shape = object.GetShape();
  Shape* level = shape && shape->NLevels() > 0 ? shape->GetLevelLocked(0) : nullptr;
  // Without a level or a replacement material the object is drawn with the materials its shape
  // already has.
  if (!level || !material) {
    GLandscapeSceneServices().DrawSkyObject(scene, object, kSkyClipFlags, Color(1.0f, 1.0f, 1.0f, 1.0f));
    return;
  }
  AutoArray<ShapeSection>& sections = level->Sections();
  // The sections belong to the shape, which other objects may use, so the swap must be undone
  // after the draw. The references in kept hold the original materials alive while the sections
  // point elsewhere.
  AutoArray<Ref<TexMaterial>> kept;
  kept.Resize(sections.Size());
  for (int i = 0; i < sections.Size(); i++) {
    kept[i] = sections[i].material;
    sections[i].material = material;
  }
  GLandscapeSceneServices().DrawSkyObject(scene, object, kSkyClipFlags, Color(1.0f, 1.0f, 1.0f, 1.0f));
  for (int i = 0; i < sections.Size(); i++) sections[i].material = kept[i];
}

// The squared horizontal distance, which callers compare with a squared radius to spare the root.
float CloudDistanceXZ2(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

}  // namespace

CloudDrift CloudLayerDrift(int layer, float phase) {
  CloudDrift d;
  d.x = kDriftRateX[layer] * phase;
  d.z = kDriftRateZ[layer] * phase;
  // The floor keeps the remainder in [0, 1) for backward drift as well: layer 1 at phase 100 has z
  // = -0.4, which gives cell -1 and a remainder of 0.6.
  d.cellsX = static_cast<int>(std::floor(d.x));
  d.cellsZ = static_cast<int>(std::floor(d.z));
  return d;
}

float CloudLayerHeight(int layer, float altitudeFactor) { return kLayerHeights[layer] * altitudeFactor; }

bool CloudAtCell(int layer, int type, int j, int k, const CloudDrift& drift, float height, Vector3& centre,
                 float& rotation) {
  // The key comes from the undrifted cell, so a cloud keeps its place and turn while the layer
  // moves. At drift 2.9 the cloud of cell 10 is found at j = 12 and sits 12.9 cells along; at
  // drift 3.0 it is found at j = 13, 13 cells along, with no jump.
  const int32_t key = Mix3(j - drift.cellsX, k - drift.cellsZ, layer + 3 * type);
  // A cell holds a cloud only when its random number is below 4/32. On false, centre and rotation
  // are left unwritten.
  if (static_cast<int>(std::floor(RandomFromSeed(key) * 32.0f)) >= 4) return false;
  const float fx = drift.x - static_cast<float>(drift.cellsX);
  const float fz = drift.z - static_cast<float>(drift.cellsZ);
  // Each value has its own seed next to the key, so the result does not depend on the order in
  // which cells are visited, and CloudOcclusion finds the same clouds that BuildCloudInstances
  // lays out.
  centre.x = static_cast<float>(j) * kCloudCellSize + fx * kCloudCellSize + RandomFromSeed(key + 1) * 3000.0f;
  centre.z = static_cast<float>(k) * kCloudCellSize + fz * kCloudCellSize + RandomFromSeed(key + 2) * 3000.0f;
  centre.y = height;
  rotation = RandomFromSeed(key + 3) * kCloudPi;
  return true;
}

// ---- The landscape's sky

Landscape::SkyWeather Landscape::GetSkyWeather() const {
  SkyWeather w;
  // Without a weather object the defaults of SkyWeather apply.
  if (weather_.IsNull()) return w;
  w.cloudPhase = weather_->GetCloudPosition();
  w.cloudAltitude = weather_->GetCloudHeight();
  w.cloudSize = weather_->GetCloudSize();
  w.cloudDensity = weather_->GetCloudAlpha();
  w.cloudBrightness = weather_->GetCloudBright();
  w.skyClarity = weather_->GetCloudThrough();
  // A rainbow shows where the sun shines into falling rain: as strong as the rain is dense (the
  // sky's clarity and the sun's height weigh it further when it is drawn).
  w.rainbowStrength = weather_->GetRainDensity();
  return w;
}

void Landscape::SetSkyObject(SkyObjectKind kind, ObjectPlain* object) {
  if (kind >= 0 && kind < kSkyObjectKinds) skyObjects_[kind] = object;
}

void Landscape::SetCloud(int i, ObjectPlain* object) {
  if (i >= 0 && i < kCloudTypes) clouds_[i] = object;
  // The laid out instances carry the object they were built for, so they are dropped when a cloud
  // object changes.
  ResetCloudInstances();
}

void Landscape::DrawSkyObjects(Scene& scene, bool celestial) {
  const Camera* camera = GLandscapeSceneServices().GetCamera(scene);
  if (!camera) return;
  const Vector3 c = camera->Position();
  const LandscapeSkyState sky = GLandscapeSceneServices().SkyState(scene);
  const SkyWeather w = GetSkyWeather();
  if (ObjectPlain* dome = skyObjects_[kSky].GetRef(); dome && SkyShapeOf(dome)) {
    Matrix3 scale;
    scale.SetDiagonal(kSkyScale, kSkyScale, kSkyScale);
    // The dome moves with the camera, so the viewer never gets nearer to its edge.
    PlaceSkyObject(*dome, scale, c + SkyModelOffset(*dome));
    DrawSkyWithMaterial(scene, *dome, skyMaterial_.GetRef());
  }
  DrawHorizon(scene);
  // The dome and the horizon are drawn in either case; the flag covers the stars, sun, moon and
  // rainbow that follow.
  if (!celestial) return;

  if (ObjectPlain* stars = skyObjects_[kStars].GetRef(); stars && SkyShapeOf(stars)) {
    // Stars vanish once the clarity falls to a third. At clarity 0.6 in full night the intensity
    // is 0.4; night vision makes that 1.6, which the draw caps at 1.
    float intensity = sky.thermalVision ? 0.0f : (w.skyClarity * 1.5f - 0.5f) * sky.nightFactor;
    if (sky.nightVision) intensity *= kNightVisionStarFactor;
    PlaceSkyObject(*stars, sky.starRotation, c);
    if (intensity >= 0.01f) {
      GLandscapeSceneServices().DrawSkyObject(scene, *stars, kSkyClipFlags, Color(1.0f, 1.0f, 1.0f, std::min(intensity, 1.0f)));
    }
  }
  const Vector3& u = sky.sunDirection;
  const Vector3& v = sky.moonDirection;
  const float alpha = sky.nightVision ? w.skyClarity * 0.1f : w.skyClarity;
  if (ObjectPlain* sun = skyObjects_[kSun].GetRef(); sun && SkyShapeOf(sun)) {
    // The direction points from the sun towards the viewer, so the sun is placed against it and a
    // negative u.y means it is above the horizon.
    PlaceSkyObject(*sun, M3Identity, c - u * kCelestialDistance);
    // The limit lies just past zero, so the sun is still drawn until it is 2.4 m below the camera
    // at a distance of 120 m, a little over one degree.
    if (u.y < 0.02f) {
      GLandscapeSceneServices().DrawSkyObject(scene, *sun, kSkyClipFlags, Color(1.0f, 1.0f, 1.0f, alpha));
    }
  }
  if (ObjectPlain* moon = skyObjects_[kMoon].GetRef(); moon && SkyShapeOf(moon)) {
    PlaceSkyObject(*moon, sky.moonFrame, c - v * kCelestialDistance);
    LODShape* shape = moon->GetShape();
    // The phase is set on all levels, so it holds whichever level gets drawn.
    for (int i = 0; i < shape->NLevels(); i++) {
      if (Shape* level = shape->GetLevelLocked(i)) {
        for (ShapeSection& section : level->Sections()) section.SetTextureAnimationPhase(sky.moonPhase);
      }
    }
    if (v.y < 0.02f && !sky.thermalVision) {
      GLandscapeSceneServices().DrawSkyObject(scene, *moon, kSkyClipFlags, Color(1.0f, 1.0f, 1.0f, alpha));
    }
  }
  if (ObjectPlain* rainbow = skyObjects_[kRainbow].GetRef(); rainbow && SkyShapeOf(rainbow)) {
    float share;
    if (u.y < -0.05f) share = 1.0f;
    else if (u.y > 0.0f) share = 0.0f;
    else share = 1.0f - (u.y + 0.05f) * 20.0f;
    const float strength = w.rainbowStrength * w.skyClarity * 0.35f * share;
    if (!sky.thermalVision && strength >= 0.01f) {
      // Opposite the sun, facing the camera.
      Vector3 facing(-u.x, 0.0f, -u.z);
      // With the sun straight overhead the horizontal part vanishes and gives no direction, so a
      // fixed one stands in.
      if (facing.SquareSize() < 1e-12f) facing = Vector3(0.0f, 0.0f, 1.0f);
      Matrix3 orientation;
      orientation.SetDirectionAndUp(facing, Vector3(0.0f, 1.0f, 0.0f));
      PlaceSkyObject(*rainbow, orientation, c + u * kRainbowDistance);
      GLandscapeSceneServices().DrawSkyObject(scene, *rainbow, kSkyClipFlags, Color(1.0f, 1.0f, 1.0f, std::min(strength, 1.0f)));
    }
  }
}

void Landscape::DrawHorizon(Scene& scene) {
  ObjectPlain* horizon = skyObjects_[kHorizon].GetRef();
  LODShape* shape = SkyShapeOf(horizon);
  if (!shape || shape->NLevels() <= 0) return;
  Shape* level = shape->GetLevelLocked(0);
  if (!level || level->NSections() == 0) return;
  const Camera* camera = GLandscapeSceneServices().GetCamera(scene);
  if (!camera) return;
  const Vector3 c = camera->Position();
  // The band follows the camera across the ground but rises with only a tenth of its height: a
  // camera at 500 m puts it at 50 m.
  PlaceSkyObject(*horizon, M3Identity, Vector3(c.x, c.y * (1.0f - kHorizonHeightFactor), c.z) + SkyModelOffset(*horizon));
  DrawSkyWithMaterial(scene, *horizon, horizonMaterial_.GetRef());
}

// Computes a brightness and draws nothing, but it does move the dome, the stars and the sun
// object. The sun object is left at a hundredth of its size until DrawSkyObjects places it again.
float Landscape::SunHaloIntensity(Scene& scene) {
  const Camera* camera = GLandscapeSceneServices().GetCamera(scene);
  if (!camera) return 0.0f;
  const Vector3 c = camera->Position();
  const LandscapeSkyState sky = GLandscapeSceneServices().SkyState(scene);
  if (ObjectPlain* dome = skyObjects_[kSky].GetRef(); dome && SkyShapeOf(dome)) {
    Matrix3 scale;
    scale.SetDiagonal(kSkyScale, kSkyScale, kSkyScale);
    PlaceSkyObject(*dome, scale, c + SkyModelOffset(*dome));
  }
  if (ObjectPlain* stars = skyObjects_[kStars].GetRef()) PlaceSkyObject(*stars, sky.starRotation, c);
  ObjectPlain* halo = skyObjects_[kSun].GetRef();
  LODShape* shape = SkyShapeOf(halo);
  if (!shape) return 0.0f;
  const Vector3& u = sky.sunDirection;
  const float haloScale = 0.01f;
  Matrix3 scale;
  scale.SetDiagonal(haloScale, haloScale, haloScale);
  PlaceSkyObject(*halo, scale, c - u * kCelestialDistance);
  // The same limit as for drawing the sun, so the halo ends together with the disc.
  if (u.y >= 0.02f) return 0.0f;
  const float d2 = (halo->Position() - c).SquareSize();
  if (d2 <= 0.0f) return 0.0f;
  // The intensity goes with the square of the halo's size over its distance. A bounding radius of
  // 1000 gives m = 7.07, and at 120 m the share m * m / d2 is about 0.0035.
  const float m = haloScale * shape->BoundingSphere() * 0.70710677f;
  float alpha = 1.0f;
  // A missing level, section or material leaves the factor at 1.
  if (Shape* level = shape->NLevels() > 0 ? shape->GetLevelLocked(0) : nullptr; level && level->NSections() > 0) {
    if (TexMaterial* material = level->Sections()[0].material.GetRef()) alpha = material->GetEmissive().a;
  }
  return sky.flareFactor * sky.cameraFlareFactors[0] * sky.cameraFlareFactors[1] * m * m / d2 * alpha;
}

void Landscape::DrawPointFlare(Scene& scene, const Vector3& position, float size, const Color& colour) {
  ObjectPlain* point = skyObjects_[kPoint].GetRef();
  if (!SkyShapeOf(point)) return;
  // Falls back to 1 without an engine or a positive unit, so the division below is always by a
  // positive number.
  const float unit = engine_ && engine_->GetHaloSizeUnit() > 0.0f ? engine_->GetHaloSizeUnit() : 1.0f;
  Matrix3 scale;
  const float s = size / unit;
  scale.SetDiagonal(s, s, s);
  PlaceSkyObject(*point, scale, position + SkyModelOffset(*point));
  // The flare takes a tenth of the sun's light; the next object gets the full light again.
  const Color white(1.0f, 1.0f, 1.0f, 1.0f);
  if (engine_) engine_->SetDrawModulation(-1, white, 0.1f, true);
  GLandscapeSceneServices().DrawSkyObject(scene, *point, kSkyClipFlags, Color(colour.r, colour.g, colour.b, 1.0f));
  if (engine_) engine_->SetDrawModulation(-1, white, 1.0f, true);
}

// ---- Clouds

float Landscape::CloudOcclusion(const Vector3& p, const Vector3& d) const {
  // A single result is kept, for exactly this point and direction, so alternating between two rays
  // computes each anew. Changed weather shows for a repeated ray only after cloudOcclusionDirty_
  // is set.
  if (!cloudOcclusionDirty_ && p == cloudOcclusionFrom_ && d == cloudOcclusionDirection_) return cloudOcclusion_;
  cloudOcclusionDirty_ = false;
  cloudOcclusionFrom_ = p;
  cloudOcclusionDirection_ = d;
  // Flat and downward rays count as unblocked. This also keeps the division by d.y below away from
  // zero.
  if (d.y <= 0.1f) {
    cloudOcclusion_ = 0.0f;
    return cloudOcclusion_;
  }
  // Brings the effect in gradually between 0.1 and 0.3: a d.y of 0.2 gives half of it.
  const float w = d.y > 0.3f ? 1.0f : (d.y - 0.1f) * 5.0f;
  const SkyWeather weather = GetSkyWeather();
  float e = 1.0f;
  for (int i = 0; i < kCloudLayers; i++) {
    const float height = CloudLayerHeight(i, weather.cloudAltitude);
    const Vector3 q = p + d * ((height - p.y) / d.y);
    const CloudDrift drift = CloudLayerDrift(i, weather.cloudPhase);
    // The drift remainder and the random offset can carry a cloud beyond the cell it was found by,
    // so the search reaches further than the cell that was hit: at 4.3 cells it covers 2 to 7.
    const int j0 = static_cast<int>(std::floor(q.x / kCloudCellSize)) - 2;
    const int j1 = static_cast<int>(std::ceil(q.x / kCloudCellSize)) + 2;
    const int k0 = static_cast<int>(std::floor(q.z / kCloudCellSize)) - 2;
    const int k1 = static_cast<int>(std::ceil(q.z / kCloudCellSize)) + 2;
    float m = 1.0f;
    for (int n = 0; n < kCloudTypes; n++) {
      const LODShape* shape = SkyShapeOf(clouds_[n].GetRef());
      if (!shape) continue;
      const float radius = weather.cloudSize * 0.42426407f * shape->BoundingSphere();
      // Also skips a NaN radius, and keeps the division by the radius below valid.
      if (!(radius > 0.0f)) continue;
      for (int k = k0; k <= k1; k++) {
        for (int j = j0; j <= j1; j++) {
          Vector3 centre;
          float rotation;
          if (!CloudAtCell(i, n, j, k, drift, height, centre, rotation)) continue;
          const float p2 = CloudDistanceXZ2(centre, q);
          if (p2 > radius * radius) continue;
          // The inner half of a cloud blocks fully and the outer half thins towards the rim: at
          // three quarters of the radius 0.5 gets through. Within a layer only the most blocking
          // cloud counts.
          m = std::min(m, std::max(std::sqrt(p2) / radius * 2.0f - 1.0f, 0.0f));
        }
      }
    }
    // Layers weaken the ray one after another: two that each let 0.5 through leave 0.25, an
    // occlusion of 0.75 before the weight for the ray's slope.
    e *= m;
  }
  cloudOcclusion_ = (1.0f - e) * w;
  return cloudOcclusion_;
}

void Landscape::ResetCloudInstances() {
  for (CloudInstances& c : cloudLayout_) c = CloudInstances();
  for (CloudLayerState& layer : cloudLayers_) layer = CloudLayerState();
}

// Lays out the clouds for an inclusive range of cells. While every layer's stored range still
// covers the request, the existing instances are only shifted; otherwise all layers are built
// again.
void Landscape::BuildCloudInstances(int x0, int z0, int x1, int z1, const Vector3& camera) {
  const SkyWeather w = GetSkyWeather();
  CloudDrift drifts[kCloudLayers];
  bool inside = true;
  for (int i = 0; i < kCloudLayers; i++) {
    drifts[i] = CloudLayerDrift(i, w.cloudPhase);
    const CloudLayerState& s = cloudLayers_[i];
    // Ranges are kept in the layer's own (undrifted) cells.
    const int kx0 = x0 - drifts[i].cellsX, kx1 = x1 - drifts[i].cellsX;
    const int kz0 = z0 - drifts[i].cellsZ, kz1 = z1 - drifts[i].cellsZ;
    // A stored range with x1 < x0 is empty and forces a build. Drift alone can do so too: a layer
    // built for cells 8 to 18 at drift 2 is asked for 7 to 17 once the drift reaches 3.
    if (s.x1 < s.x0 || kx0 < s.x0 || kx1 > s.x1 || kz0 < s.z0 || kz1 > s.z1) inside = false;
  }
  // The squared distance from the camera to the nearest bounding sphere of the type, 0 when the
  // camera is inside one. Without instances it stays at the largest float.
  auto updateNearest = [&](CloudInstances& type, const LODShape* shape) {
    type.nearest = 3.4028235e38f;
    const float reach = (shape ? shape->BoundingSphere() : 0.0f) * w.cloudSize * kCloudDrawScale;
    for (const CloudInstance& c : type.instances) {
      const float d = std::max((c.transform.Position() - camera).Size() - reach, 0.0f);
      type.nearest = std::min(type.nearest, d * d);
    }
  };

  if (inside) {
    Vector3 moves[kCloudLayers];
    for (int i = 0; i < kCloudLayers; i++) {
      CloudLayerState& s = cloudLayers_[i];
      const float driftX = drifts[i].x * kCloudCellSize, driftZ = drifts[i].z * kCloudCellSize;
      const float height = CloudLayerHeight(i, w.cloudAltitude);
      const Vector3 drift(driftX - s.driftX, height - s.height, driftZ - s.driftZ);
      // An instance sits at camera + (centre - camera) * scale, so a camera step counts with 1 -
      // scale and a cloud step with scale. If the scale were 0.1, a camera step of 10 m would move
      // the instance 9 m.
      moves[i] = (camera - cloudCamera_) * (1.0f - kCloudDrawScale) + drift * kCloudDrawScale;
      // Stored so that the next call adds only what has changed since this one.
      s.driftX = driftX;
      s.driftZ = driftZ;
      s.height = height;
    }
    for (int n = 0; n < kCloudTypes; n++) {
      CloudInstances& type = cloudLayout_[n];
      // Only positions change on this path; turn, size and colour stay as they were at the last
      // full build.
      for (CloudInstance& c : type.instances) c.transform.SetPosition(c.transform.Position() + moves[c.layer]);
      updateNearest(type, SkyShapeOf(clouds_[n].GetRef()));
    }
    cloudCamera_ = camera;
    return;
  }

  const Color colour(kCloudColour.r * w.cloudBrightness, kCloudColour.g * w.cloudBrightness,
                     kCloudColour.b * w.cloudBrightness, w.cloudDensity);
  for (CloudInstances& type : cloudLayout_) type.instances.Resize(0);
  for (int i = 0; i < kCloudLayers; i++) {
    const float height = CloudLayerHeight(i, w.cloudAltitude);
    for (int n = 0; n < kCloudTypes; n++) {
      ObjectPlain* object = clouds_[n].GetRef();
      if (!SkyShapeOf(object)) continue;
      CloudInstances& type = cloudLayout_[n];
      for (int k = z0; k <= z1; k++) {
        // The limit is per cloud type and shared by the layers, which are filled from the highest
        // down, so the lower ones go short first.
        for (int j = x0; j <= x1 && type.instances.Size() < kMaxCloudInstances; j++) {
          Vector3 centre;
          float rotation;
          if (!CloudAtCell(i, n, j, k, drifts[i], height, centre, rotation)) continue;
          Matrix3 orientation;
          orientation.SetRotationY(rotation);
          orientation.SetMultiplyScalar(orientation, w.cloudSize * kCloudDrawScale);
          CloudInstance c;
          // Size and distance shrink by the same factor about the camera, so the cloud keeps its
          // direction and apparent size. At a scale of 0.1, one 10000 m away would be drawn at
          // 1000 m and a tenth as large.
          c.transform = Matrix4P(orientation, camera + (centre - camera) * kCloudDrawScale);
          c.colour = colour;
          c.object = object;
          // Lets the shifting path above pick the move of the right layer.
          c.layer = i;
          type.instances.Add(c);
        }
      }
    }
    CloudLayerState& s = cloudLayers_[i];
    s.x0 = x0 - drifts[i].cellsX;
    s.x1 = x1 - drifts[i].cellsX;
    s.z0 = z0 - drifts[i].cellsZ;
    s.z1 = z1 - drifts[i].cellsZ;
    s.driftX = drifts[i].x * kCloudCellSize;
    s.driftZ = drifts[i].z * kCloudCellSize;
    s.height = height;
  }
  for (int n = 0; n < kCloudTypes; n++) {
    CloudInstances& type = cloudLayout_[n];
    updateNearest(type, SkyShapeOf(clouds_[n].GetRef()));
    // Gives memory back when less than a quarter of the slots is in use: 9 instances in 40 slots
    // shrink to 9, while arrays below 9 slots are left alone.
    if (type.instances.MaxSize() >= 9 && type.instances.Size() < type.instances.MaxSize() / 4) {
      type.instances.Realloc(type.instances.Size());
    }
  }
  // The shifting path measures the next camera step from here.
  cloudCamera_ = camera;
}

void Landscape::DrawClouds(Scene& scene) {
  const SkyWeather w = GetSkyWeather();
  // Returning early leaves the layout as it was. The next visible frame catches up, because the
  // shift is taken from the stored drift and camera.
  if (w.cloudDensity < 0.001f) return;
  LandscapeSceneServices& services = GLandscapeSceneServices();
  const Camera* camera = services.GetCamera(scene);
  if (!camera) return;
  // The visible cells, widened by one on every side (the rectangle's upper bounds are
  // exclusive; the instances' are inclusive).
  const LandCellRect r = services.VisibleGridRect(scene, 20000.0f, kCloudCellSize);
  // A visible range of 4 up to but not including 9 becomes 3 to 9 inclusive.
  BuildCloudInstances(r.xMin - 1, r.zMin - 1, r.xMax, r.zMax, camera->Position());
  for (int n = 0; n < kCloudTypes; n++) {
    ObjectPlain* object = clouds_[n].GetRef();
    const CloudInstances& type = cloudLayout_[n];
    if (!SkyShapeOf(object) || type.instances.Size() == 0) continue;
    AutoArray<ObjectInstanceInfo> infos;
    infos.Resize(type.instances.Size());
    for (int i = 0; i < type.instances.Size(); i++) {
      infos[i].transform = type.instances[i].transform;
      infos[i].color = type.instances[i].colour;
      infos[i].light = type.instances[i].light;
      // All instances of a type carry the distance of its nearest one, the same value that is
      // passed for the whole draw.
      infos[i].distance2 = type.nearest;
      infos[i].object = object;
    }
    GLandscapeSceneServices().DrawObjectInstanced(scene, *object, infos.Data(), infos.Size(), type.nearest, kSkyClipFlags);
  }
}
