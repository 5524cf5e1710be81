/*
 * Holds one shared pointer to the current ground surface, starting at a flat default and swapped
 * by SetLandscapeSurface. The pointer is not owned, so an installed surface must outlive its use.
 */
#include "entity/placement/landscape_surface.hpp"

namespace {

const LandscapeSurface kFlatGround;
const LandscapeSurface* gInstalled = &kFlatGround;

}  // namespace

float LandscapeSurface::SurfaceY(float x, float z, float* dX, float* dZ) const {
  if (dX) *dX = 0.0f;
  if (dZ) *dZ = 0.0f;
  return 0.0f;
}

float LandscapeSurface::RoadSurfaceY(const Vector3& position, float* dX, float* dZ) const {
  return SurfaceY(position.x, position.z, dX, dZ);
}

const LandscapeSurface& GLandscapeSurface() { return *gInstalled; }

bool LandscapeInstalled() { return gInstalled != &kFlatGround; }

const LandscapeSurface* SetLandscapeSurface(const LandscapeSurface* surface) {
  // The flat default is reported as null, so passing the result back later restores it.
  const LandscapeSurface* previous = gInstalled == &kFlatGround ? nullptr : gInstalled;
  gInstalled = surface ? surface : &kFlatGround;
  return previous;
}

float LandscapeSurface::GroundOrSeaDistance(const Vector3& origin, const Vector3& direction, float length) const {
  if (!(direction.y < 0.0f)) return length;
  // The height is read once, under the origin, so the ground counts as level: from y 10 with
  // direction.y -0.5 the distance is 20.
  const float t = SurfaceY(origin.x, origin.z, nullptr, nullptr) - origin.y;
  const float at = t / direction.y;
  return at < 0.0f ? 0.0f : (at < length ? at : length);
}
