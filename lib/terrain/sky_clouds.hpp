#pragma once

// Procedural clouds: three layers of cells of 6000 m that drift with the weather's cloud phase.
// A cell holds a cloud of a type when a hash of its drifted indices says so (one cell in
// eight), so every machine places the same clouds from the same phase without storing a map.
// Clouds are drawn at a fifth of their distance and size around the camera.
//
// Pure functions; the landscape keeps the instances (sky_clouds.cpp).

#include "core/math/vector3.hpp"

inline constexpr int kCloudLayers = 3;
inline constexpr int kCloudTypes = 4;
inline constexpr float kCloudCellSize = 6000.0f;
inline constexpr int kMaxCloudInstances = 500;
// Clouds are drawn at this fraction of their distance and size.
inline constexpr float kCloudDrawScale = 0.2f;

// A layer's drift for the phase: in cells (x, z) and the whole cells of it.
struct CloudDrift {
  float x = 0.0f, z = 0.0f;
  int cellsX = 0, cellsZ = 0;
};
CloudDrift CloudLayerDrift(int layer, float phase);
// The layer's height for the weather's altitude factor (6000, 4000 and 2000 m at 1).
float CloudLayerHeight(int layer, float altitudeFactor);

// Whether cell (j, k) of the layer (world cell indices, drift included) holds a cloud of the
// type, and then its centre and its rotation about the vertical axis.
bool CloudAtCell(int layer, int type, int j, int k, const CloudDrift& drift, float height, Vector3& centre,
                 float& rotation);
