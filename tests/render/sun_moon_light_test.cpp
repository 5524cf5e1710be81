// The sun and the moon over dates, times and latitudes against an independent double-precision
// computation of the same rotations (the table's values), the main light of a frame and the
// "Lighting" class.

#include "render/sun_moon_light.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "config/files/param_file.hpp"
#include "config/tree/param_entry.hpp"
#include "core/io/qi_stream.hpp"
#include "model/materials/tex_material.hpp"

namespace {

struct Case {
  int year;
  float timeInYear, timeOfDay, latitude;
  float sun[3], moon[3];
  float phase, lightVisibility, darkness;
  float moonColor[4], moonHalo[4];
};

// Computed apart from the program (double precision, the rotations written out as matrices):
// the directions the light travels, the moon phase, both factors and the moon's colours.
const Case kCases[] = {
    {1985, 0.356164384f, 0.333333333f, -0.6981317f, {-0.835247f, -0.513583f, 0.196455f}, {0.642637f, -0.283448f, 0.711811f}, 0.709563f, 0.000000f, 0.000000f, {0.900000f, 0.874312f, 0.897247f, 0.700000f}, {0.900000f, 0.831498f, 0.862996f, 0.031284f}},
    {1985, 0.000000000f, 0.500000000f, -0.6981317f, {0.014696f, -0.460637f, 0.887467f}, {-0.478549f, 0.386521f, -0.788411f}, 0.577159f, 0.000000f, 0.000000f, {0.900000f, 0.750000f, 0.400000f, 0.700000f}, {0.900000f, 0.500000f, 0.200000f, 0.047119f}},
    {1985, 0.500000000f, 0.500000000f, -0.6981317f, {0.014696f, -0.953973f, 0.299532f}, {-0.377239f, 0.889281f, -0.258593f}, 0.559316f, 0.000000f, 0.000000f, {0.900000f, 0.750000f, 0.400000f, 0.700000f}, {0.900000f, 0.500000f, 0.200000f, 0.048284f}},
    {1985, 0.500000000f, 0.000000000f, -0.6981317f, {-0.014696f, 0.460637f, -0.887467f}, {0.377239f, -0.409087f, 0.830867f}, 0.559316f, 1.000000f, 1.000000f, {0.900000f, 0.900000f, 1.000000f, 0.700000f}, {0.900000f, 0.900000f, 1.000000f, 0.048284f}},
    {1990, 0.250000000f, 0.300000000f, 0.8000000f, {-0.952919f, -0.257709f, -0.159785f}, {0.916831f, -0.397533f, -0.037254f}, 0.611304f, 0.000000f, 0.000000f, {0.900000f, 0.900000f, 1.000000f, 0.700000f}, {0.900000f, 0.900000f, 1.000000f, 0.044132f}},
    {2000, 0.750000000f, 0.800000000f, 0.0000000f, {0.952919f, 0.294170f, -0.073546f}, {0.914010f, 0.404498f, -0.031088f}, 0.980180f, 1.000000f, 1.000000f, {0.900000f, 0.750000f, 0.400000f, 0.005421f}, {0.900000f, 0.500000f, 0.200000f, 0.000194f}},
    {2035, 0.900000000f, 0.250000000f, -1.2000000f, {-0.962816f, 0.234695f, 0.133801f}, {-0.907360f, 0.418005f, -0.044389f}, 0.958247f, 1.000000f, 1.000000f, {0.900000f, 0.750000f, 0.400000f, 0.023950f}, {0.900000f, 0.500000f, 0.200000f, 0.000855f}},
    {1985, 0.200000000f, 0.260000000f, 0.5000000f, {-0.981665f, -0.115045f, 0.151980f}, {-0.392648f, -0.917967f, -0.056252f}, 0.830137f, 0.000000f, 0.000000f, {0.900000f, 0.900000f, 1.000000f, 0.362245f}, {0.900000f, 0.900000f, 1.000000f, 0.012937f}},
    {1985, 0.356164384f, 0.212000000f, -0.6981317f, {-0.962982f, 0.038503f, -0.266800f}, {-0.001192f, -0.480382f, 0.877059f}, 0.709563f, 1.000000f, 0.221728f, {0.900000f, 0.900000f, 1.000000f, 0.700000f}, {0.900000f, 0.900000f, 1.000000f, 0.031284f}},
    {1985, 0.356164384f, 0.227000000f, -0.6981317f, {-0.977624f, -0.031603f, -0.207975f}, {0.086499f, -0.477300f, 0.874473f}, 0.709563f, 0.637394f, 0.000000f, {0.900000f, 0.900000f, 1.000000f, 0.700000f}, {0.900000f, 0.900000f, 1.000000f, 0.031284f}},
    {1985, 0.356164384f, 0.206000000f, -0.6981317f, {-0.954723f, 0.066197f, -0.290039f}, {-0.036309f, -0.479840f, 0.876604f}, 0.709563f, 1.000000f, 0.381212f, {0.900000f, 0.900000f, 1.000000f, 0.700000f}, {0.900000f, 0.900000f, 1.000000f, 0.031284f}},
};

void ExpectNear3(const Vector3& v, const float* e, float tolerance, const std::string& what) {
  EXPECT_NEAR(v.x, e[0], tolerance) << what;
  EXPECT_NEAR(v.y, e[1], tolerance) << what;
  EXPECT_NEAR(v.z, e[2], tolerance) << what;
}

void ExpectNearColor(const Color& c, const float* e, float tolerance, const std::string& what) {
  EXPECT_NEAR(c.r, e[0], tolerance) << what;
  EXPECT_NEAR(c.g, e[1], tolerance) << what;
  EXPECT_NEAR(c.b, e[2], tolerance) << what;
  EXPECT_NEAR(c.a, e[3], tolerance) << what;
}

TEST(SunMoonLight, PositionsPhasesAndColoursOverDatesTimesAndLatitudes) {
  for (const Case& c : kCases) {
    const std::string what = std::to_string(c.year) + " " + std::to_string(c.timeInYear) + " " +
                             std::to_string(c.timeOfDay) + " " + std::to_string(c.latitude);
    SunMoonLight light;
    light.Recalculate(c.year, c.timeInYear, c.timeOfDay, c.latitude);
    // libm and float rounding: the moon's angle grows with the years, so it is looser.
    ExpectNear3(light.SunDirection(), c.sun, 2e-4f, what + " sun");
    ExpectNear3(light.MoonDirection(), c.moon, 2e-3f, what + " moon");
    EXPECT_NEAR(light.GetMoonPhase(), c.phase, 1e-3f) << what;
    EXPECT_NEAR(light.GetLightVisibility(), c.lightVisibility, 2e-3f) << what;
    EXPECT_NEAR(light.GetDarkness(), c.darkness, 2e-3f) << what;
    ExpectNearColor(light.GetMoonObjectColor(), c.moonColor, 2e-3f, what + " moon colour");
    ExpectNearColor(light.GetMoonHaloObjectColor(), c.moonHalo, 2e-3f, what + " halo");
    EXPECT_NEAR(light.SunDirection().Size(), 1.0f, 1e-5f) << what;
    // The sun weight starts at 1: the sun is the main light. Its shadow's y is held at -0.2
    // before the vector is renormalised, so it stays at or below -0.2 / sqrt(1.04).
    EXPECT_EQ(light.LightDirection().y, light.SunDirection().y) << what;
    if (light.SunDirection().y > -0.2f) {
      const Vector3 held = Vector3(light.SunDirection().x, -0.2f, light.SunDirection().z).Normalized();
      EXPECT_FLOAT_EQ(light.ShadowDirection().y, held.y) << what;
      EXPECT_LE(light.ShadowDirection().y, -0.19611f) << what;
    } else {
      EXPECT_EQ(light.ShadowDirection().y, light.SunDirection().y) << what;
    }
    EXPECT_NEAR(light.ShadowDirection().Size(), 1.0f, 1e-5f) << what;
    EXPECT_EQ(light.SkySunDirection().y, light.SunDirection().y) << what;
    // The moon disc's up is square to the moon and leans toward the sun's side.
    EXPECT_NEAR(light.MoonUp().DotProduct(light.MoonDirection().Normalized()), 0.0f, 1e-4f) << what;
    EXPECT_EQ(light.IsDay(), light.SunDirection().y < 0.0f) << what;
  }
}

TEST(SunMoonLight, StarSkyTurnsWithTheDayTheYearAndTheLatitudeWithoutTheTilt) {
  // Rows of the star sky rotation, computed apart from the program like the table above.
  struct StarCase {
    int year;
    float timeInYear, timeOfDay, latitude;
    float rows[3][3];
  };
  const StarCase cases[] = {
      {1985, 0.356164384f, 0.333333333f, -0.6981317f,
       {{0.539214f, 0.0f, 0.842169f}, {0.645139f, 0.642788f, -0.413062f}, {-0.541336f, 0.766044f, 0.3466f}}},
      {1990, 0.25f, 0.3f, 0.8f,
       {{0.992222f, 0.0f, 0.124479f}, {0.086726f, -0.717356f, -0.691288f}, {0.089296f, 0.696707f, -0.711777f}}},
  };
  for (const StarCase& c : cases) {
    SunMoonLight light;
    light.Recalculate(c.year, c.timeInYear, c.timeOfDay, c.latitude);
    for (int r = 0; r < 3; r++) {
      for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(light.StarsRotation().Get(r, k), c.rows[r][k], 2e-4f) << c.year << " (" << r << ", " << k << ")";
      }
    }
  }
}

TEST(SunMoonLight, AnyThirtyTwoBitYearGivesAUnitSun) {
  // A saved clock may carry any year: the moon's count must not overflow on the way.
  for (const int year : {std::numeric_limits<int>::min(), -1000000, 1985, std::numeric_limits<int>::max()}) {
    SunMoonLight light;
    light.Recalculate(year, 0.25f, 0.5f);
    EXPECT_NEAR(light.SunDirection().Size(), 1.0f, 1e-5f) << year;
    EXPECT_NEAR(light.MoonDirection().Size(), 1.0f, 1e-4f) << year;
    EXPECT_GE(light.GetMoonPhase(), 0.5f) << year;
    EXPECT_LE(light.GetMoonPhase(), 1.0f) << year;
  }
}

TEST(SunMoonLight, WithoutALatitudeItIsFortyDegreesSouth) {
  SunMoonLight a, b;
  a.Recalculate(1985, 0.3f, 0.4f);
  b.Recalculate(1985, 0.3f, 0.4f, -0.6981317f);
  EXPECT_EQ(a.SunDirection().y, b.SunDirection().y);
  EXPECT_EQ(SunMoonLight::kDefaultLatitude, -0.6981317f);
}

TEST(SunMoonLight, ConstructionDefaults) {
  const SunMoonLight light;
  EXPECT_EQ(light.GetMoonPhase(), 0.0f);
  EXPECT_EQ(light.GetSunWeight(), 1.0f);
  EXPECT_EQ(light.GetDiffuse().r, 1.0f);
  EXPECT_EQ(light.GetAmbient().b, 1.0f);
  EXPECT_EQ(light.GetGroundReflection().g, 0.068f);
  EXPECT_EQ(SunMoonLight::GetMinEyeAccommodation(), 0.0003f);
  EXPECT_EQ(SunMoonLight::GetMaxEyeAccommodation(), 4.0f);
}

TEST(SunMoonLight, MainLightOfTheDayFactor) {
  // 1985-01-01 at noon, 40 degrees south: the moon is below the horizon (y 0.387), so its light
  // is 0 and the ambient keeps only its 0.1 floor for the night share.
  SunMoonLight light;
  light.Recalculate(1985, 0.0f, 0.5f);
  const Color ambient(0.5f, 0.4f, 0.3f, 1.0f), diffuse(0.8f, 0.7f, 0.6f, 1.0f), sun(1.0f, 0.5f, 0.25f, 0.5f);

  light.SetMainLight(ambient, diffuse, sun, 0.8f);
  EXPECT_FLOAT_EQ(light.GetAmbient().r, 0.5f * 0.82f);
  EXPECT_FLOAT_EQ(light.GetAmbient().a, 0.82f);
  EXPECT_EQ(light.GetDiffuse().g, 0.7f);
  EXPECT_EQ(light.LightDirection().y, light.SunDirection().y);
  EXPECT_FLOAT_EQ(light.GetSunObjectColor().g, 0.6f);
  EXPECT_EQ(light.GetSunObjectColor().a, 0.5f);
  EXPECT_FLOAT_EQ(light.GetSunHaloObjectColor().b, 0.175f);
  EXPECT_EQ(light.GetSunHaloObjectColor().a, 0.5f);
  EXPECT_FLOAT_EQ(light.GetLitColor(0.5f).r, 0.41f + 0.4f);

  // Below 0.5 the moon is the main light even with the sun up; its diffuse is the moonlight's.
  light.SetMainLight(ambient, diffuse, sun, 0.3f);
  EXPECT_FLOAT_EQ(light.GetAmbient().g, 0.4f * 0.37f);
  EXPECT_EQ(light.GetDiffuse().r, 0.0f);
  EXPECT_EQ(light.LightDirection().y, light.MoonDirection().y);
  EXPECT_EQ(light.GetSunWeight(), 0.3f);
  // The next recalculation keeps the moon as the main light, and its shadow stays low.
  light.Recalculate(1985, 0.0f, 0.5f);
  EXPECT_EQ(light.LightDirection().y, light.MoonDirection().y);
  EXPECT_FLOAT_EQ(light.ShadowDirection().y / std::sqrt(1.0f - light.ShadowDirection().y * light.ShadowDirection().y),
                  -0.2f / std::sqrt(light.MoonDirection().x * light.MoonDirection().x +
                                    light.MoonDirection().z * light.MoonDirection().z));
  // The sun's share: |0.3 - 0.5| x 2 while the sun stands high (visibility 0).
  EXPECT_FLOAT_EQ(light.SunStrength(), 0.4f);
}

TEST(SunMoonLight, MoonlightOfAMoonHighAbove) {
  // 1985-07-02 at midnight, 40 degrees south: the moon stands at y -0.409 (lit at full
  // visibility) and d = sun . moon.
  SunMoonLight light;
  light.Recalculate(1985, 0.5f, 0.0f);
  const float d = light.SunDirection().DotProduct(light.MoonDirection());
  const float c = (1.0f - d) * 0.5f;
  light.SetMainLight(Color(1, 1, 1, 1), Color(0.5f, 0.5f, 0.5f, 1), Color(1, 1, 1, 1), 0.0f);
  EXPECT_NEAR(light.GetAmbient().r, c + 0.1f, 1e-6f);
  EXPECT_NEAR(light.GetDiffuse().r, 0.5f * c, 1e-6f);
  EXPECT_NEAR(c, 0.5f * (1.0f - (-0.014696 * 0.377239 + 0.460637 * -0.409087 + -0.887467 * 0.830867)), 2e-3f);
  // Night: artificial lights show fully; the moon alone lights the scene, at full strength.
  EXPECT_EQ(light.GetLightVisibility(), 1.0f);
  EXPECT_EQ(light.SunStrength(), 1.0f);
  // With the sun the main light the share is limited by the artificial lights' visibility.
  light.SetMainLight(Color(1, 1, 1, 1), Color(0.5f, 0.5f, 0.5f, 1), Color(1, 1, 1, 1), 1.0f);
  EXPECT_EQ(light.SunStrength(), 0.0f);
}

TEST(SunMoonLight, PreparedMaterialColours) {
  SunMoonLight light;
  light.Recalculate(1985, 0.0f, 0.5f);
  light.SetMainLight(Color(0.5f, 0.5f, 0.5f, 1), Color(0.8f, 0.8f, 0.8f, 1), Color(1, 1, 1, 1), 1.0f);
  MaterialLighting material;
  material.ambient = Color(1.0f, 0.5f, 0.0f, 1.0f);
  material.forcedDiffuse = Color(0.25f, 0.0f, 0.0f, 0.0f);
  material.diffuse = Color(0.5f, 1.0f, 0.0f, 1.0f);
  light.PrepareMaterial(material, Color(2.0f, 1.0f, 1.0f, 1.0f));
  // r: 2 x (1 x 0.5 + 0.25 x 0.8) + 0.5 x 2 x 0.5 x 0.8
  EXPECT_FLOAT_EQ(light.GetPreparedLitColor(0.5f).r, 1.4f + 0.4f);
  EXPECT_FLOAT_EQ(light.GetPreparedLitColor(1.0f).g, 0.25f + 0.8f);
}

std::unique_ptr<ParamFile> ParseText(const std::string& text) {
  auto file = std::make_unique<ParamFile>();
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  file->ParseStream(in);
  return file;
}

TEST(SunMoonLight, LightingClassColoursAndAngles) {
  const auto world = ParseText(R"(
class Lighting {
  groundReflection[] = {0.1, 0.2, 0.3};
  moonObjectColorFull[] = {0.5, 0.5, 0.5, 0.5};
  moonHaloObjectColorFull[] = {0.1, 0.2};
  moonsetObjectColor[] = {0.1, 0.2, 0.3, 0.4, 0.5};
  nightAngle = 10;
  endSunset = 20;
};
)");
  SunMoonLight light;
  light.Load(*world);
  EXPECT_EQ(light.GetGroundReflection().b, 0.3f);
  EXPECT_EQ(light.GetGroundReflection().a, 1.0f);
  // Two and five numbers load as white; the moon stands high, so the "Full" colours show.
  light.Recalculate(1985, 0.5f, 0.0f);
  EXPECT_EQ(light.GetMoonObjectColor().r, 0.5f);
  EXPECT_EQ(light.GetMoonHaloObjectColor().r, 1.0f);
  // A sun 2.6 degrees up (sine 0.0457) is 26 % of the way to the night angle of 10 degrees.
  light.Recalculate(1985, 0.356164384f, 0.23f);
  EXPECT_NEAR(light.GetLightVisibility(), 1.0f - 0.0457f / std::sin(10.0f * 0.017453292f), 2e-3f);
  // 0.0385 down is 11 % of the way to 20 degrees below.
  light.Recalculate(1985, 0.356164384f, 0.212f);
  EXPECT_NEAR(light.GetDarkness(), 0.0385f / std::sin(20.0f * 0.017453292f), 2e-3f);
}

}  // namespace
