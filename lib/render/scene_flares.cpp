// The sun and light flares: screen-space glow sprites (and the sun's lens-flare chain) faded by
// what hides the light and by how near it is to a screen edge; the glare amount the world keeps.

#include "render/scene_flares.hpp"

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "entity/object.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "render_base/engine.hpp"
#include "render_base/light.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_queries.hpp"
#include "terrain/object_segment_query.hpp"

const FlareSprite kSunFlareSprites[kFlareSprites] = {
    {0.0f, 0.5f, 1.0f},    {-0.2f, 1.0f, 0.5f},  {-0.1f, 1.0f, 0.5f},  {0.25f, 1.0f, 0.5f},
    {0.275f, 1.0f, 0.5f},  {0.3f, 1.0f, 0.5f},   {0.4f, 1.0f, 0.5f},   {0.5f, 1.0f, 0.5f},
    {0.65f, 1.0f, 0.5f},   {0.7f, 1.0f, 0.5f},   {0.725f, 1.0f, 0.5f}, {0.75f, 1.0f, 0.5f},
    {0.875f, 1.0f, 0.5f},  {0.885f, 1.0f, 0.5f}, {1.0f, 1.0f, 0.5f},   {1.1f, 1.0f, 0.5f},
};

float FlareEdgeFade(float position, float extent) {
  if (!(extent > 0.0f)) return 0.0f;
  const float e = std::fabs(2.0f * position / extent - 1.0f);
  if (e < 0.75f) return 1.0f;
  if (e > 1.0f) return 0.0f;
  return 1.0f - (e - 0.75f) * 4.0f;
}

namespace {

// The preloaded texture, asked of the engine's bank at its top level with priority 100; null
// while nothing of it is loaded.
Texture* ReadyFlareTexture(Engine& engine, int index) {
  Texture* texture = GetPreloadedTexture(index);
  if (!texture) return nullptr;
  AbstractTextBank* bank = engine.TextBank();
  if (!bank) return nullptr;
  return bank->UseMipmap(texture, 0, 0, 100).texture ? texture : nullptr;
}

// The built-in materials of the flares: the sun's, and the point lights'.
constexpr int kSunFlareMaterial = 4;
constexpr int kLightFlareMaterial = 3;

// Whether the ground and the sea leave the ray from `from` along the unit direction free up to
// `distance` metres (searched to 1.1 x that).
bool GroundClear(const Landscape& landscape, const Vector3& from, const Vector3& direction, float distance) {
  return landscape.IntersectWithGroundOrSea(nullptr, nullptr, from, direction, 0.0f, 1.1f * distance) >= distance;
}

// Whether the world's object ray leaves the same ray free up to `distance` (searched to 1.1 x
// that); no world, no objects.
bool ObjectsClear(const SceneWorldLink* link, const Vector3& from, const Vector3& direction, const Object* ignored,
                  float distance) {
  return !link || link->ObjectRayDistance(from, direction, ignored, 1.1f * distance) >= distance;
}

bool BlocksLight(const Object& object) { return object.BlocksView(); }

// Whether an object that blocks the view stands on the segment (but the ignored one): what the
// segment enters in its view geometry.
bool SegmentBlocked(const Landscape& landscape, const Vector3& from, const Vector3& to, const Object* ignored) {
  AutoArray<SegmentHit> hits;
  SegmentQuery query;
  query.SetSegment(from, to);
  query.filter = ignored;
  query.accept = BlocksLight;
  query.levelKind = kContainingView;
  query.results = &hits;
  landscape.WalkSegmentQuery(query);
  return hits.Size() > 0;
}

}  // namespace

float Scene::SunStrength() const { return sunMoon_ ? sunMoon_->SunStrength() : 0.0f; }

float Scene::DrawFlare(const Color& color, const Vector3& position, bool chain, bool query) {
  Engine* engine = engine_;
  if (!engine) return 0.0f;
  const Color& multiplier = engine->GetAccomColor();
  Color c(color.r * multiplier.r, color.g * multiplier.g, color.b * multiplier.b, color.a * multiplier.a);
  const float w = static_cast<float>(engine->GetWidth2D());
  const float h = static_cast<float>(engine->GetHeight2D());

  const Vector3 p = camera_->GetInvTransform() * position;
  if (p.z < 0.1f) return 0.0f;

  float intensity = Luminance(c) * c.a * 0.9f;
  if (intensity < 0.001f) return intensity;

  const float x = w * 0.5f * (1.0f + p.x * camera_->InvLeft() / p.z);
  const float y = h * 0.5f * (1.0f - p.y * camera_->InvTop() / p.z);
  const float fade = FlareEdgeFade(x, w) * FlareEdgeFade(y, h);
  c.r *= fade;
  c.g *= fade;
  c.b *= fade;
  intensity *= fade;
  if (intensity < 0.001f) return intensity;

  const Vector3 projected = camera_->Projection() * p;
  const float depth = projected.z / p.z;
  const float size = chain ? 0.1f : Interpolate(intensity, 0.1f, 0.5f, 1.0f, 8.0f) * 0.1f;
  // Pixels per unit of the normalised view at depth 1.
  const float factorX = w * 0.5f * camera_->InvLeft();
  const float factorY = -h * 0.5f * camera_->InvTop();
  const float halfX = size * factorX;
  const float halfY = size * factorY;

  if (query) {
    const float qx = 0.025f * factorX;
    const float qy = std::fabs(0.025f * factorY);
    engine->MeasureFlareIntensity(static_cast<int>(std::lrint(x)), static_cast<int>(std::lrint(y)),
                                  static_cast<int>(std::lrint(qx)), static_cast<int>(std::lrint(qy)));
  }

  const float glowSize = chain ? kSunFlareSprites[0].size : kPointFlareSize;
  // Only the sun asks for its occlusion to be measured.
  const TexMaterial* material = GetPreloadedMaterial(query ? kSunFlareMaterial : kLightFlareMaterial);
  if (Texture* glow = ReadyFlareTexture(*engine, chain ? PreloadedTextureFlareMask0 : PreloadedTextureEyeFlare)) {
    const float scale = static_cast<float>(glow->Level0Width()) / 64.0f * glowSize;
    engine->DrawSprite(-1, Vector3(x, y, depth), scale * halfX, scale * halfY,
                       Color(c.r, c.g, c.b, c.a * 0.9f), glow, material, kFlareSpriteFlags, SpriteFrame());
  }
  if (chain) {
    const float cx = w * 0.5f;
    const float cy = h * 0.5f;
    for (int i = 1; i < kFlareSprites; i++) {
      Texture* texture = ReadyFlareTexture(*engine, PreloadedTextureFlareMask0 + i);
      if (!texture) continue;
      const FlareSprite& sprite = kSunFlareSprites[i];
      const float sx = (cx - x) * sprite.position + x;
      const float sy = (cy - y) * sprite.position + y;
      // Sprites past the screen centre would move beyond the far depth and be clipped away.
      const float sz = std::min((1.0f - depth) * sprite.position + depth, 1.0f);
      const float scale = static_cast<float>(texture->Level0Width()) / 64.0f * sprite.size;
      engine->DrawSprite(-1, Vector3(sx, sy, sz), scale * halfX, scale * halfY,
                         Color(c.r, c.g, c.b, c.a * sprite.alpha * 0.9f), texture, material, kFlareSpriteFlags,
                         SpriteFrame());
    }
  }
  engine->FlushPrimitives();
  return intensity;
}

float Scene::DrawFlares() {
  Engine* engine = engine_;
  if (!engine || engine->GetThermalVision() || !landscape_) return 0.0f;
  Landscape& land = *landscape_;
  const float through = land.GetCloudThrough();
  const float night = GetLightVisibility();
  const Vector3 eye = camera_->Position();
  Object* cameraObject = worldLink_ ? worldLink_->CameraObject() : nullptr;
  const int cameraType = worldLink_ ? worldLink_->CameraType() : 0;
  float glare = 0.0f;

  if (sunMoon_ && through > 0.05f && night < 0.95f) {
    const bool chain = cameraObject ? cameraObject->ShowsLensFlare(cameraType) : cameraType != 0;
    const Vector3& sunDirection = sunMoon_->SunDirection();
    if (sunDirection.y < 0.02f) {
      const Color& sun = sunMoon_->GetSunObjectColor();
      const float k = (1.0f - night) * through;
      Color color(sun.r * k, sun.g * k, sun.b * k, sun.a);
      const float distance = drawDistance_;
      const Vector3 toSun = -sunDirection;
      const Vector3 sunPoint = eye + toSun * distance;
      // Seen when neither the ground nor an object takes the ray, and no object that blocks
      // the light stands between.
      float visibility =
          GroundClear(land, eye, toSun, distance) && ObjectsClear(worldLink_, eye, toSun, cameraObject, distance)
              ? 1.0f
              : 0.0f;
      if (visibility >= 1.0f && SegmentBlocked(land, eye, sunPoint, cameraObject)) visibility = 0.0f;
      // The renderer's query of the sun's pixels shows what the rays miss (a sun seen through
      // a gap); a sun expected to cover nothing is left to the rays.
      const float coverage = land.SunHaloIntensity(*this);
      if (visibility < 0.999f && sunQuery_ && coverage > 0.0f) {
        visibility = std::max(visibility, std::min(static_cast<float>(sunQuery_->VisiblePixels()) / coverage, 1.0f));
      }
      if (visibility > 0.01f) {
        // Where the clouds cover the sun only their diffuse share of it shows.
        const float cloud = 1.0f - (1.0f - land.GetCloudDiffuse()) * land.CloudShadowFactor(eye, toSun);
        visibility *= cloud;
        if (!chain) visibility = std::min(visibility, 2.0f * sunMoon_->GetFlareLimit());
        visibility = std::min(visibility, 2.0f);
        if (visibility > 0.01f) {
          color.a = visibility;
          glare = DrawFlare(color, sunPoint, chain, true) * 30.0f;
        }
      }
    }
  }

  if (night >= 0.2f) {
    for (int i = 0; i < visibleLights_.Size(); i++) {
      const Light* light = visibleLights_[i];
      if (!light) continue;
      const Vector3& p = light->GetPosition();
      // Behind the camera plane.
      if ((camera_->GetInvTransform() * p).z < 0.0f) continue;
      Vector3 toCamera = eye - p;
      const float length = toCamera.Size();
      if (!(length > 0.0f)) continue;
      toCamera = toCamera * (1.0f / length);
      // How strongly the light shines on the camera, facing it.
      const float brightness = light->GetIntensity(eye, -toCamera);
      if (brightness < 0.01f) continue;
      if (!GroundClear(land, eye, -toCamera, length)) continue;
      if (!ObjectsClear(worldLink_, eye, -toCamera, cameraObject, length)) continue;
      Color color;
      light->GetDiffuse(color);
      float intensity = brightness * 2.0f;
      if (intensity >= 0.01f && SegmentBlocked(land, eye, p, cameraObject)) intensity = 0.0f;
      if (intensity < 0.01f) continue;
      color.a = std::min(intensity, 2.0f);
      glare += DrawFlare(color, p, false, false) * 100.0f;
    }
  }
  for (const QueuedGlow& glow : glows_) {
    if ((camera_->GetInvTransform() * glow.position).z < 0.0f) continue;
    const Vector3 toGlow = glow.position - eye;
    const float length = toGlow.Size();
    if (length > 0.0f && !GroundClear(land, eye, toGlow * (1.0f / length), length)) continue;
    DrawFlare(glow.color, glow.position, false, false);
  }
  glows_.clear();
  engine->FlushPrimitives();
  return glare;
}

void Scene::QueueGlow(const Color& color, const Vector3& position) {
  glows_.push_back(QueuedGlow{Color(color.r, color.g, color.b, std::clamp(color.a, 0.0f, 2.0f)), position});
}
