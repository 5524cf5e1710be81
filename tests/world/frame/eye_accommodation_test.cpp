#include <gtest/gtest.h>

#include <cmath>

#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "soldier/eye_accommodation.hpp"

namespace {

// How bright the scene looks in a direction: worked by hand from the light's direction and
// colours, the sky and whether the sun is seen (height scale 1).
TEST(EyeAccommodation, TheLookTheSunAndTheSkyGiveTheAccommodation) {
  const Vector3 highSun(0.0f, -1.0f, 0.0f);       // the light travels straight down
  const Vector3 lowSun(0.0f, -0.5f, -0.8660254f);  // 30 degrees up in the north
  const Vector3 belowHorizon(0.0f, 1.0f, 0.0f);
  const Color white(1.0f, 1.0f, 1.0f), grey(0.6f, 0.6f, 0.6f), dim(0.2f, 0.2f, 0.2f), dark(0.1f, 0.1f, 0.1f);
  const Color black(0.0f, 0.0f, 0.0f);
  const Vector3 north(0.0f, 0.0f, 1.0f), up(0.0f, 1.0f, 0.0f);
  struct Case {
    const char* what;
    Vector3 light;
    Color diffuse, ambient, sky;
    Vector3 look;
    bool sunSeen;
    float expected;
  } cases[] = {
      // c = 0, v = 0.5, j = (0.06 * 0.5 + 0.3) * 0.5 + 0.65 * 0.5 = 0.49.
      {"noon, seen", highSun, white, grey, white, north, true, 1.0f / 0.49f},
      // The sun hidden: direct factor 0.3, j = (0.06 * 0.3 * 0.5 + 0.3) * 0.5 + 0.325.
      {"noon, hidden", highSun, white, grey, white, north, false, 1.0f / 0.4795f},
      // Into a low sun: c = -1, v = 0.8, glare g = 0.8, m = sqrt(0.28), j = 0.31 * 0.2 + 0.52.
      {"into the low sun", lowSun, white, grey, white, Vector3(0.0f, 0.5f, 0.8660254f), true,
       std::sqrt(0.28f) / 0.582f},
      // Straight up at noon: all sky (v is 1, not 1.1), g = 1, m = sqrt(0.1), j = 0.65.
      {"up at noon", highSun, white, grey, white, up, true, std::sqrt(0.1f) / 0.65f},
      // Night: j = (0.06 * 0.1 + 0.05) * 0.5 = 0.028, far above the upper limit.
      {"night", belowHorizon, dim, dark, black, north, false, 4.0f},
      // A black scene compares without dividing by zero.
      {"black", belowHorizon, black, black, black, up, false, 4.0f},
      // A blinding sky gives the lower limit.
      {"blinding", highSun, white, white, Color(5000.0f, 5000.0f, 5000.0f), up, true, 0.0003f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(MainLightEyeAccommodation(c.light, c.diffuse, c.ambient, c.sky, c.look, 1.0f, c.sunSeen), c.expected,
                c.expected * 1e-5f)
        << c.what;
  }
  // Below the horizon the sun's sight does not count.
  EXPECT_EQ(MainLightEyeAccommodation(belowHorizon, white, grey, white, north, 1.0f, true),
            MainLightEyeAccommodation(belowHorizon, white, grey, white, north, 1.0f, false));
}

}  // namespace
