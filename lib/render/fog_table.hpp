#pragma once

// FogTable: fog amounts by squared distance, so that object drawing and the AI's sight tests
// read fog with one multiply and no square root or exponential.
//
// Written on the main thread (Scene::RecalculateFog); read by drawing jobs while the main thread
// waits for them.

#include <cstdint>

struct FogTable {
  // Fog 0..255 for squared distances 0 .. end squared in 256 equal steps of squared distance.
  uint8_t table[256];
  float startSquared = 0.0f;
  float endSquared = 1.0f;
  // 255 / end squared: a squared distance times it is the table position.
  float scale = 255.0f;

  // The table bytes are left as they are until Build.
  FogTable() {}

  // The fog of the scene's exponent c (negative, per metre) faded in linearly between start and
  // end (metres); fully foggy from the end on.
  void Build(float start, float end, float c);
  // The fog amount at a squared distance.
  uint8_t Lookup(float distance2) const;
};
