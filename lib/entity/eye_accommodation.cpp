// How bright the scene looks in a direction, from the sun and the sky.

#include "entity/eye_accommodation.hpp"

#include <algorithm>
#include <cmath>

#include "core/math/color.hpp"
#include "core/math/vector3.hpp"

namespace {
constexpr float kMinAccommodation = 0.0003f;
constexpr float kMaxAccommodation = 4.0f;
// The sky's colour counts with these weights (the eye's weights, toned down).
constexpr float kSkyRed = 0.19435f, kSkyGreen = 0.38155f, kSkyBlue = 0.0741f;
}  // namespace

float MainLightEyeAccommodation(const Vector3& lightDirection, const Color& diffuse, const Color& ambient,
                                const Color& sky, const Vector3& direction, float heightScale, bool sunVisible,
                                const SunSightTest* sight) {
  const Vector3& l = lightDirection;
  const float a = diffuse.Brightness() * 0.5f;
  const float b = ambient.Brightness() * 0.5f;
  // 1. The angle to the light, and how much of the sky the look takes in (a look up sees more
  // than half of it).
  const float c = direction.DotProduct(l);
  const float scale = heightScale > 0.0f ? heightScale : 1.0f;
  const float v = std::max(0.0f, 0.6f / scale * direction.y + 0.5f);
  // 2. The sky.
  const float s = kSkyRed * sky.r + kSkyGreen * sky.g + kSkyBlue * sky.b;
  // 3. The sun, above the horizon only; rays are cast only when nobody said it is seen.
  float direct = 1.0f, f = 0.0f;
  if (l.y < 0.02f) {
    const bool seen = sunVisible || (sight && sight->SunInSight());
    const float e = seen ? 1.0f : 0.0f;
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
