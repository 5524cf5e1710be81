#pragma once

// SunMoonLight: the directions of the sun and the moon over the island, recomputed from the time
// of day, the day of the year and the latitude whenever the clock has moved.
//
// Least form: the directions, and the main light's two colours (diffuse, then ambient), white
// until the lighting sets them. The render front grows it into the full light with the
// lighting table of the terrain's "Lighting" class (colours, ambient, night factor).
//
// Main thread only.

#include "core/math/color.hpp"
#include "core/math/vector3.hpp"

class SunMoonLight {
public:
  // Recomputes both directions. timeOfDay is the fraction of the day (0 midnight, 0.5 noon;
  // values outside 0..1 wrap), dayOfYear the fraction of the year (0 = 1 January), latitude in
  // radians (south negative).
  void Recalculate(float timeOfDay, float dayOfYear, float latitude);

  // Unit vectors toward the sun and the moon: x east, y up, z north.
  const Vector3& SunDirection() const { return sunDirection_; }
  const Vector3& MoonDirection() const { return moonDirection_; }
  // The sun stands above the horizon.
  bool IsDay() const { return sunDirection_.y > 0.0f; }
  // Completed recalculations since construction.
  int GetRecalculationCount() const { return recalculations_; }
  // The main light's diffuse and ambient colours.
  const Color& GetDiffuse() const { return diffuse_; }
  const Color& GetAmbient() const { return ambient_; }
  void SetMainLightColours(const Color& diffuse, const Color& ambient) {
    diffuse_ = diffuse;
    ambient_ = ambient;
  }

private:
  Vector3 sunDirection_{0.0f, 1.0f, 0.0f};
  Vector3 moonDirection_{0.0f, -1.0f, 0.0f};
  int recalculations_ = 0;
  Color diffuse_{1.0f, 1.0f, 1.0f, 1.0f};
  Color ambient_{1.0f, 1.0f, 1.0f, 1.0f};
};
