#pragma once

// The records the landscape's contact and collision queries append to arrays the caller owns
// (LandscapeSurface::GroundContact and ObjectCollision).

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"

class Object;
class SurfaceInfo;

// One point of a body's contact level below the terrain, the sea or an object's roadway.
struct GroundContactPoint {
  SurfaceInfo* surface = nullptr;  // the terrain's surface under the point, or the roadway face's
  Object* object = nullptr;        // the roadway's object; null for terrain and water
  Vector3 position;                // world; y is the wave height for water contacts
  float under = 0.0f;              // depth below the surface (positive: the point lies below it)
  float dX = 0.0f;                 // surface gradient dy/dx (0 for water)
  float dZ = 0.0f;                 // surface gradient dy/dz (0 for water)
  int32_t vertex = -1;             // the vertex of the contact level
  int32_t level = -1;              // the model level used
  int32_t water = 0;               // 1 for the sea and for roadways whose surface is water
};

// One contact between the geometry of two objects, in world space.
struct CollisionContact {
  Object* object = nullptr;   // the other object
  Vector3 position;           // the contact point
  Vector3 direction;          // unit normal, pointing from the other object towards the tested one
  float under = 0.0f;         // penetration depth (m)
  SurfaceInfo* surface = nullptr;
  int32_t component = -1;       // the tested object's geometry component
  int32_t otherComponent = -1;  // the other object's component
};
