#include "render/sun_moon_light.hpp"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;
// The tilt of the earth's axis: the sun's declination swings by this much over the year.
constexpr float kAxialTilt = 0.4090928f;

// The direction toward a body of declination `declination` at hour angle `hourAngle` (0 when
// it crosses the meridian) seen from `latitude`.
Vector3 Direction(float declination, float hourAngle, float latitude) {
  const float sinLat = std::sin(latitude), cosLat = std::cos(latitude);
  const float sinDec = std::sin(declination), cosDec = std::cos(declination);
  const float cosH = std::cos(hourAngle);
  Vector3 d(-cosDec * std::sin(hourAngle), sinLat * sinDec + cosLat * cosDec * cosH,
            cosLat * sinDec - sinLat * cosDec * cosH);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length > 0.0f) d = Vector3(d.x / length, d.y / length, d.z / length);
  return d;
}

}  // namespace

void SunMoonLight::Recalculate(float timeOfDay, float dayOfYear, float latitude) {
  if (!std::isfinite(timeOfDay) || !std::isfinite(dayOfYear) || !std::isfinite(latitude)) return;
  const float day = timeOfDay - std::floor(timeOfDay);
  // Lowest on 21 December: ten days before the year's start.
  const float declination = -kAxialTilt * std::cos(kTwoPi * (dayOfYear + 10.0f / 365.0f));
  const float hourAngle = kTwoPi * (day - 0.5f);
  sunDirection_ = Direction(declination, hourAngle, latitude);
  // The moon is kept opposite the sun (a full moon) until the lighting table brings its phase.
  moonDirection_ = Vector3(-sunDirection_.x, -sunDirection_.y, -sunDirection_.z);
  recalculations_++;
}
