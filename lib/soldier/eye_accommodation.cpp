// How bright the scene looks in a direction, from the sun and the sky.

#include "soldier/eye_accommodation.hpp"

#include <algorithm>
#include <cmath>

#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "terrain/landscape.hpp"

namespace {
constexpr float kMinAccommodation = 0.0003f;
constexpr float kMaxAccommodation = 4.0f;
// The sky's colour counts with these weights (the eye's weights, toned down).
constexpr float kSkyRed = 0.19435f, kSkyGreen = 0.38155f, kSkyBlue = 0.0741f;
}  // namespace

float MainLightEyeAccommodation(const Vector3& lightDirection, const Color& diffuse, const Color& ambient,
                                const Color& sky, const Vector3& direction, float heightScale, bool sunSeen) {
  const Vector3& l = lightDirection;
  const float a = diffuse.Brightness() * 0.5f;
  const float b = ambient.Brightness() * 0.5f;
  // 1. The angle to the light, and how much of the sky the look takes in. A look straight up
  // sees no more than the whole sky.
  const float c = direction.DotProduct(l);
  const float scale = heightScale > 0.0f ? heightScale : 1.0f;
  const float v = std::clamp(0.6f / scale * direction.y + 0.5f, 0.0f, 1.0f);
  // 2. The sky.
  const float s = kSkyRed * sky.r + kSkyGreen * sky.g + kSkyBlue * sky.b;
  // 3. The sun, above the horizon only.
  float direct = 1.0f, f = 0.0f;
  if (l.y < 0.02f) {
    const float e = sunSeen ? 1.0f : 0.0f;
    direct = 0.7f * e + 0.3f;
    f = 1.0f - 0.9f * e;
  }
  // 4. The glare of a look towards a low sun.
  const float k = std::clamp(-1.6f * l.y, 0.0f, 1.0f);
  const float g = std::max(0.0f, -c) * k;
  const float m = std::sqrt(std::max(0.0f, 1.0f - g + g * f));
  // 5. The scene's brightness in that direction.
  float j = c > 0.0f ? 0.34f * c + 0.06f : 0.04f * (c + 1.0f) + 0.02f;
  j = (j * direct * a + b) * (1.0f - v) + s * v;
  // 6. Compared without dividing, so that a black scene gives the upper limit.
  if (m < kMinAccommodation * j) return kMinAccommodation;
  if (m > kMaxAccommodation * j) return kMaxAccommodation;
  return m / j;
}

bool SunInSight(const Landscape* landscape, const Vector3& from, const Vector3& towardSun, float viewDistance) {
  if (!landscape || viewDistance <= 0.0f) return true;
  Vector3 hit;
  return landscape->IntersectWithGround(&hit, from, towardSun, 0.0f, viewDistance * 1.1f) >= viewDistance;
}

float EyeAccommodationFromLight(const Scene& scene) {
  const SunMoonLight* light = scene.GetSunMoonLight();
  const Camera* camera = scene.GetCamera();
  if (!light || !camera) return 1.0f;
  const Landscape* landscape = scene.GetLandscape();
  Color sky = light->GetAmbient();
  if (landscape) {
    Color second;
    landscape->GetSkyLighting(sky, second, -light->SkySunDirection().y);
  }
  const Vector3 forward = camera->Transform().Direction();
  const Vector3 look = forward.SquareSize() > 0.0f ? forward.Normalized() : Vector3(0.0f, 0.0f, 1.0f);
  const Vector3& l = light->LightDirection();
  const bool seen = l.y < 0.02f && SunInSight(landscape, camera->Position(), -l, scene.GetViewDistance());
  return MainLightEyeAccommodation(l, light->GetDiffuse(), light->GetAmbient(), sky, look, 1.0f, seen);
}
