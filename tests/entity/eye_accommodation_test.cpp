#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "entity/eye_accommodation.hpp"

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
      // Straight up at noon: more than the whole sky (v = 1.1), g = 1, m = sqrt(0.1),
      // j = (0.02 * 0.5 + 0.3) * -0.1 + 0.65 * 1.1 = 0.684.
      {"up at noon", highSun, white, grey, white, up, true, std::sqrt(0.1f) / 0.684f},
      // Night: j = (0.06 * 0.1 + 0.05) * 0.5 = 0.028, far above the upper limit.
      {"night", belowHorizon, dim, dark, black, north, false, 4.0f},
      // A black scene compares without dividing by zero.
      {"black", belowHorizon, black, black, black, up, false, 4.0f},
      // A blinding sky gives the lower limit.
      {"blinding", highSun, white, white, Color(5000.0f, 5000.0f, 5000.0f), up, true, 0.0003f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(MainLightEyeAccommodation(c.light, c.diffuse, c.ambient, c.sky, c.look, 1.0f, c.sunSeen, nullptr),
                c.expected, c.expected * 1e-5f)
        << c.what;
  }
  // Below the horizon the sun's sight does not count.
  EXPECT_EQ(MainLightEyeAccommodation(belowHorizon, white, grey, white, north, 1.0f, true, nullptr),
            MainLightEyeAccommodation(belowHorizon, white, grey, white, north, 1.0f, false, nullptr));
}

// A sight test that counts the rays it would cast.
class CountingSight : public SunSightTest {
public:
  explicit CountingSight(bool seen) : seen_(seen) {}
  bool SunInSight() const override {
    rays++;
    return seen_;
  }
  mutable int rays = 0;

private:
  bool seen_;
};

// Rays are cast only for a sun above the horizon (light y below 0.02) that nobody said is seen,
// and their answer counts as the flag would.
TEST(EyeAccommodation, TheSunIsLookedForOnlyAboveTheHorizonAndWhenNotSaidSeen) {
  const Color white(1, 1, 1), grey(0.6f, 0.6f, 0.6f);
  const Vector3 north(0, 0, 1);
  struct Case {
    float lightY;
    bool flag;
    int rays;
  } cases[] = {{-1.0f, false, 1}, {0.0199f, false, 1}, {0.02f, false, 0}, {0.5f, false, 0}, {-1.0f, true, 0}};
  for (const Case& c : cases) {
    const Vector3 light(0, c.lightY, -std::sqrt(1.0f - c.lightY * c.lightY));
    for (bool seen : {false, true}) {
      CountingSight sight(seen);
      const float got = MainLightEyeAccommodation(light, white, grey, white, north, 1.0f, c.flag, &sight);
      EXPECT_EQ(sight.rays, c.rays) << c.lightY << " " << c.flag;
      if (c.rays > 0) {
        EXPECT_EQ(got, MainLightEyeAccommodation(light, white, grey, white, north, 1.0f, seen, nullptr));
      }
    }
  }
}

// Whatever the light, the look and the sky, the result stays within [0.0003, 4].
TEST(EyeAccommodation, ResultsStayWithinTheLimits) {
  float lowest = 10.0f, highest = 0.0f;
  for (int i = 0; i < 2000; i++) {
    const float a = 0.37f * static_cast<float>(i), b = 0.11f * static_cast<float>(i);
    const Vector3 light(std::cos(a), std::sin(b), std::sin(a));
    const Vector3 look = Vector3(std::sin(b * 3.0f), std::cos(a * 0.5f), std::cos(b)).Normalized();
    const float level = static_cast<float>(i % 50) * 40.0f;
    const Color sky(level, level * 0.5f, level * 0.1f), light2(i % 7 * 0.3f, i % 5 * 0.3f, 0.5f);
    const float got = MainLightEyeAccommodation(light.Normalized(), light2, light2, sky, look, 0.5f + (i % 4), i % 2 == 0,
                                                nullptr);
    lowest = std::min(lowest, got);
    highest = std::max(highest, got);
  }
  EXPECT_GE(lowest, 0.0003f);
  EXPECT_LE(highest, 4.0f);
}

}  // namespace
