#pragma once

// The main light's eye accommodation: how bright the scene looks in a direction, from the sun
// and the sky, which drives the eye adaptation of the view and the pupils of soldiers. The
// result lies in [0.0003, 4].

struct Color;
class Vector3;

// Whether the sun is in sight from the viewer, asked only while the sun is above the horizon
// and the caller has not said it is visible (the test casts rays).
class SunSightTest {
public:
  virtual ~SunSightTest() = default;
  virtual bool SunInSight() const = 0;
};

// The accommodation for a look in `direction` (unit vector): `lightDirection` is the way the
// light travels (from the sun into the scene), `diffuse` and `ambient` its two colours, `sky`
// the landscape's light colour at the light's elevation. While the sun is above the horizon
// (light y below 0.02) it counts as seen when `sunVisible` is set, else when `sight` finds it
// in sight (no test: hidden). `heightScale` widens (above 1) or narrows how much of the sky a
// direction sees (0 or less counts as 1).
float MainLightEyeAccommodation(const Vector3& lightDirection, const Color& diffuse, const Color& ambient,
                                const Color& sky, const Vector3& direction, float heightScale, bool sunVisible,
                                const SunSightTest* sight);
