#pragma once

// LODShape: a model with its levels of detail. Least form: the level choice that the scene asks
// for by squared distance and screen area; the model library grows it into the loaded model with
// its levels, selections and animations.
//
// Main thread only.

class LODShape {
public:
  virtual ~LODShape() = default;
  // The level to draw at the squared distance (m^2) and screen area (pixels) with the scene's
  // detail factor; negative when no level is ready. A shape without levels has none.
  virtual int FindLevelByDistance2(float distance2, float area, float lodFactor) const { return -1; }
};
