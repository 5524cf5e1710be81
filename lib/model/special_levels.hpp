#pragma once

// Level resolutions: values up to 900 are graphical levels of detail (finer first); larger
// values name special levels. Two resolutions are equal when they differ by less than 0.1
// percent of the named one.

namespace Resolution {
constexpr float kGraphicalLimit = 900.0f;
constexpr float kGeometry = 1e13f;
constexpr float kMemory = 1e15f;
constexpr float kLandContact = 2e15f;
constexpr float kRoadway = 3e15f;
constexpr float kPaths = 4e15f;
constexpr float kHitpoints = 5e15f;
constexpr float kViewGeometry = 6e15f;
constexpr float kFireGeometry = 7e15f;
constexpr float kViewCargoGeometry = 8e15f;
constexpr float kViewPilotGeometry = 1.3e16f;
constexpr float kViewGunnerGeometry = 1.5e16f;
constexpr float kWreck = 2.1e16f;
constexpr float kViewGunner = 1000.0f;
constexpr float kViewPilot = 1100.0f;
constexpr float kViewCargo = 1200.0f;
// Resolutions that count as shadow-volume levels beside the range 10000..10999.
constexpr float kShadowVolumeExtra[3] = {1.8e16f, 1.9e16f, 2e16f};
}  // namespace Resolution

// |value - r| < r * 0.001.
bool ResolutionEquals(float value, float r);
// Shadow-volume levels: above 9999.999 and below 10999.001, or 1.8e16, 1.9e16, 2e16.
bool IsShadowVolumeResolution(float r);
// Shadow-buffer levels: above 10999.999 and below 11999.001.
bool IsShadowBufferResolution(float r);
// The geometry-type special levels whose point maps are kept (geometry, paths, view and fire
// geometry and the three crew view geometries).
bool IsGeometryTypeResolution(float r);
// Above 900: a special level.
inline bool IsSpecialResolution(float r) {
  return r > Resolution::kGraphicalLimit;
}
// The name of a resolution ("geometry", "shadow(10)", "1.5"). Other than the named ones, the
// text is kept in one static buffer, valid until the next call (main thread only).
const char* ResolutionName(float r);
