#pragma once

// The view distances of the current frame, in metres. The world computes them from the view
// settings (World::UpdateViewDistance); the scene, the landscape and the renderer read them
// every frame.
//
// Main thread only.

struct ViewDistances {
  // The view distance, and the landscape's copy of it.
  float viewDistance = 1200.0f;
  float landscapeViewDistance = 1200.0f;
  float objectViewDistance = 1200.0f;
  float landscapeDetailDistance = 500.0f;
  float shadowDistance = 100.0f;
};

extern ViewDistances GViewDistances;

// The object, landscape detail and shadow distances of a view distance, given the scene's own
// shadow limit.
struct DerivedDistances {
  float objectViewDistance;
  float landscapeDetailDistance;
  float shadowDistance;
};
DerivedDistances ComputeDerivedDistances(float viewDistance, float sceneShadowLimit);
