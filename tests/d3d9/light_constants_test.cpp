// The formulas of the light constants: the lighting pixel constants by main light and vertex
// shader, the highlight factor, the spot-light cone terms and the object-space light
// position of a scaled object.

#include <gtest/gtest.h>

#include <cmath>

#include "d3d9/light_constants.hpp"
#include "model/materials/material_enums.hpp"
#include "register_near.hpp"

namespace light_constants_testing {

// Every test builds its own instance, so changes a test makes to these members never reach another
// test. The material colours differ from channel to channel on purpose of the sums below: an
// expression that mixes up channels or takes the wrong colour gives another number.
struct LitFixture {
  LightMaterialColors colors;
  ObjectLighting lit;
  SceneLighting scene;
  Color base{0.5f, 0.5f, 0.5f, 1.0f};
  Color multiplier{1.0f, 1.0f, 1.0f, 1.0f};
  LitFixture() {
    colors.ambient = Color(0.2f, 0.3f, 0.4f, 1.0f);
    colors.diffuse = Color(0.8f, 0.6f, 0.4f, 0.9f);
    colors.specular = Color(0.1f, 0.2f, 0.3f, 0.5f);
    colors.forcedDiffuse = Color(0.05f, 0.1f, 0.15f, 1.0f);
    colors.emissive = Color(0.4f, 0.2f, 0.0f, 1.0f);
    lit.lightAmbient = Color(0.3f, 0.3f, 0.3f, 1.0f);
    lit.lightDiffuse = Color(1.0f, 0.9f, 0.8f, 1.0f);
    lit.lightSecondary = lit.lightDiffuse;
    scene.lightColor = Color(0.5f, 0.25f, 2.0f, 0.5f);
  }
  LightingPixelConstants Compute(int mainLight, int vs) const {
    return ComputeLightingPixelConstants(mainLight, vs, colors, lit, scene, base, multiplier);
  }
};

TEST(LightingPixelConstants, SunSpecularTermOfThroughAndOtherShaders) {
  const LitFixture f;
  const LightingPixelConstants tree = f.Compute(MLSun, VSTree);
  // The diffuse product, light diffuse times material diffuse, is (0.8, 0.54, 0.32), with the
  // material's alpha 0.9 passed on. The specular terms below are scaled from it.
  const Vector4 c1(1.0f * 0.8f, 0.9f * 0.6f, 0.8f * 0.4f, 0.9f);
  EXPECT_REGISTER_NEAR(tree.c1, c1);
  // For the tree shader the product is halved in all three channels and the scene's light colour
  // has no part in it; otherwise green would be scaled by 0.25 and blue by 2.
  EXPECT_REGISTER_NEAR(tree.c2, Vector4(c1.x * 0.5f, c1.y * 0.5f, c1.z * 0.5f, 0.5f));
  const LightingPixelConstants basic = f.Compute(MLSun, VSBasic);
  // The basic shader does take the scene's light colour per channel, giving (0.4, 0.135, 0.64),
  // and its alpha is multiplied by the diffuse alpha: 0.5 x 0.9 = 0.45.
  EXPECT_REGISTER_NEAR(basic.c2, Vector4(c1.x * 0.5f, c1.y * 0.25f, c1.z * 2.0f, 0.5f * 0.9f));
  // c0: base x emissive + ambient x light ambient, specular alpha; c7 with the light colour.
  EXPECT_REGISTER_NEAR(basic.c0, Vector4(0.2f + 0.06f, 0.1f + 0.09f, 0.0f + 0.12f, 0.5f));
  EXPECT_REGISTER_NEAR(basic.c7, Vector4(0.2f + 0.5f * 0.3f * 0.2f, 0.1f + 0.25f * 0.3f * 0.3f,
                                         2.0f * 0.3f * 0.4f, 1.0f + 0.5f));
  // Twice the forced diffuse colour times the light's diffuse colour: green is 2 x 0.1 x 0.9 =
  // 0.18.
  EXPECT_REGISTER_NEAR(basic.c9, Vector4(0.1f, 0.18f, 0.24f, 1.5f));
}

TEST(LightingPixelConstants, OtherMainLightsAreNeutral) {
  const LitFixture f;
  const LightingPixelConstants none = f.Compute(MLNone, VSBasic);
  // Base times emissive, 0.5 x 0.4 = 0.2 in red, is all that remains without a main light; the
  // ambient share is gone too.
  const Vector4 emissive(0.2f, 0.1f, 0.0f, 1.0f);
  EXPECT_REGISTER_NEAR(none.c0, emissive);
  EXPECT_REGISTER_NEAR(none.c7, emissive);
  for (const Vector4* r : {&none.c1, &none.c2, &none.c3, &none.c9}) EXPECT_REGISTER_NEAR(*r, Vector4(0, 0, 0, 0));
  const LightingPixelConstants skin = f.Compute(MLSky, VSSkin);
  // Black, although the fixture's emissive colour is not: this pair of main light and shader drops
  // even the emissive share.
  EXPECT_REGISTER_NEAR(skin.c0, Vector4(0, 0, 0, 1));
  EXPECT_REGISTER_NEAR(skin.c7, Vector4(0, 0, 0, 1));
}

TEST(LightingPixelConstants, HighlightFactorOfTheSpecularShaders) {
  LitFixture f;
  f.scene.mainFirst = Color(1, 1, 1, 1);
  f.scene.mainSecond = Color(1, 1, 1, 1);
  f.base = Color(1, 1, 1, 1);  // Y = 2 x (1 + 1) = 4
  // Power 0 yields exactly 1 despite the brightness of 4, and the basic shader on the next line
  // yields 1 even with a real power.
  EXPECT_FLOAT_EQ(HighlightFactor(VSSuper, 0.0f, f.scene, f.base, f.multiplier), 1.0f);
  EXPECT_FLOAT_EQ(HighlightFactor(VSBasic, 50.0f, f.scene, f.base, f.multiplier), 1.0f);
  // Power 50: w = 114.59155 acos(0.5^(1/50)) degrees.
  const float w = 114.59155f * std::acos(std::pow(0.5f, 1.0f / 50.0f));
  EXPECT_NEAR(HighlightFactor(VSSkin, 50.0f, f.scene, f.base, f.multiplier), std::fmin(1000.0f / (w * w), 4.0f),
              1e-4f);
  // A dark scene limits both forms.
  f.scene.mainFirst = f.scene.mainSecond = Color(0.05f, 0.05f, 0.05f, 1);
  // Y is now 2 x (0.05 + 0.05) = 0.2, and that is the factor.
  EXPECT_NEAR(HighlightFactor(VSSuper, 50.0f, f.scene, f.base, f.multiplier), 0.2f, 1e-5f);
  // The factor scales PS c3.
  f.colors.specularPower = 50.0f;
  // Compute reads the fixture as it stands, so the dark scene and white base set above still apply
  // and the factor inside c3 is the same 0.2. The w component carries the power itself, unscaled.
  const LightingPixelConstants super = f.Compute(MLSun, VSSuper);
  EXPECT_NEAR(super.c3.x, 2.0f * 0.2f * 1.0f * 0.05f, 1e-5f);
  EXPECT_FLOAT_EQ(super.c3.w, 50.0f);
}

TEST(LocalLightBlocks, SpotConeTermsAndMeetingCones) {
  LightDescription spot;
  spot.kind = LightDescription::kReflector;
  spot.position = Vector3(10, 0, 0);
  spot.direction = Vector3(0, 0, 2);
  spot.range = 4.0f;
  // Both angles are full cone angles in radians: 60 degrees here and 36 for the inner one. The
  // block holds cosines of the halves, 30 and 18 degrees, about 0.866 and 0.951, and the inverse
  // of their difference, about 11.76.
  spot.outerAngle = 60.0f * 0.017453292f;
  spot.innerAngle = 60.0f * 0.010471975f;
  spot.ambient = Color(1, 1, 1, 1);
  spot.diffuse = Color(1, 1, 1, 1);
  const ObjectFrame frame;
  const LocalLightMaterial material{Color(1, 1, 1, 1), Color(1, 1, 1, 1), Color(0, 0, 0, 1)};
  Vector4 block[4];
  SpotLightBlock(spot, frame, material, 1.0f, block);
  const float cosOuter = std::cos(0.5236f), cosInner = std::cos(0.3142f);
  EXPECT_NEAR(block[0].w, cosOuter, 1e-4f);
  EXPECT_NEAR(block[1].w, cosInner, 1e-4f);
  EXPECT_NEAR(block[2].w, 1.0f / (cosInner - cosOuter), 1e-2f);
  // The direction of length 2 comes back with length 1. Passing the block's own w limits this
  // check to the direction, since the cosine was checked above.
  EXPECT_REGISTER_NEAR(block[1], Vector4(0, 0, 1, block[1].w));
  EXPECT_REGISTER_NEAR(block[3], Vector4(0.3f, 0.3f, 0.3f, 4.0f));
  // Equal cones make the cosine difference zero; the lower bound on the divisor keeps the inverse
  // finite.
  spot.innerAngle = spot.outerAngle = 0.0f;
  SpotLightBlock(spot, frame, material, 1.0f, block);
  EXPECT_FLOAT_EQ(block[2].w, 1.0f / kMinSpotConeCosDifference);
}

TEST(LocalLightBlocks, LightPositionKeepsItsWorldDistanceOnAScaledObject) {
  ObjectFrame frame;
  frame.position = Vector3(100, 0, 0);
  Matrix3 scaledTurn;
  scaledTurn.SetRotationY(1.5707964f);
  // The light is 3 units from the object in the world. Undoing the scale of 2 would leave 1.5 in
  // object space, so the conversion has to restore the length to 3.
  Matrix4P world(scaledTurn * 2.0f, frame.position);
  frame.worldInverse.SetInvertGeneral(world);
  const Vector3 local = LightPositionToObject(frame, Vector3(100, 0, 3));
  EXPECT_NEAR(local.Size(), 3.0f, 1e-4f);
  // The quarter turn moves the z offset onto the x axis; the absolute value leaves the sign of the
  // turn open.
  EXPECT_NEAR(std::fabs(local.x), 3.0f, 1e-4f);
  // A point light: brightness squared, the diffuse term by the light's ambient colour.
  LightDescription point;
  point.position = Vector3(100, 0, 3);
  point.range = 3.0f;
  point.ambient = Color(0.5f, 0.5f, 0.5f, 1);
  point.diffuse = Color(1, 0, 0, 1);
  const LocalLightMaterial material{Color(0.8f, 0.8f, 0.8f, 0.7f), Color(0.5f, 0.5f, 0.5f, 1), Color(0.2f, 0.2f, 0.2f, 1)};
  Vector4 block[4];
  PointLightBlock(point, frame, material, 0.5f, block);
  EXPECT_REGISTER_NEAR(block[1], Vector4(9, 9, 9, 9));
  EXPECT_REGISTER_NEAR(block[2], Vector4(0.2f, 0.2f, 0.2f, 0.7f));
  // Only red gets the extra 0.25, because the light's diffuse colour is pure red, while block[2]
  // is grey because it follows the ambient colour. Exchanging the two light colours would fail
  // both checks.
  EXPECT_REGISTER_NEAR(block[3], Vector4(0.25f + 0.05f, 0.05f, 0.05f, 1.0f));
}

}  // namespace light_constants_testing
