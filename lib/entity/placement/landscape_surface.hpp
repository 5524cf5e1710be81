#pragma once

// LandscapeSurface: what the object and entity placement code reads of the landscape above it:
// the terrain height with its gradient, and the height of the terrain or of the roadway faces
// of objects under a position. The landscape (lib/terrain) implements it and installs itself
// when it is made; the default installed here is flat ground at height 0, so placement works
// (on flat ground) before any landscape exists.
//
// Main thread only.

#include "core/math/vector3.hpp"

class LandscapeSurface {
public:
  virtual ~LandscapeSurface() = default;
  // Terrain height at (x, z) in metres and, when asked, its gradients dy/dx and dy/dz.
  virtual float SurfaceY(float x, float z, float* dX, float* dZ) const;
  // The height of the terrain or of the highest roadway face of an object under the position
  // (no higher than a small step above it), with the gradient of the surface found.
  virtual float RoadSurfaceY(const Vector3& position, float* dX, float* dZ) const;
};

// The installed surface (never null).
const LandscapeSurface& GLandscapeSurface();
// Installs a surface (null restores the flat default); the previous one.
const LandscapeSurface* SetLandscapeSurface(const LandscapeSurface* surface);
