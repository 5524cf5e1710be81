/*
 * Checks how a level's resolution number doubles as a code for its role: naming it, finding the
 * special levels of a model, choosing a level for a wanted resolution, and picking the shadow
 * offset and technique. Most tests get their model from ModelWith, which adds one empty level per
 * resolution and then scans, so the finders have their indices recorded before a test asks for
 * them. The shadow technique also depends on the current engine, which EngineScope sets for a
 * block.
 */
#include "model/special_levels.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "d3d9/engine_dummy.hpp"
#include "model/lod_shape.hpp"
#include "tests/model/model_fixture.hpp"

namespace {

// A level's index is its place in the list, which the expected numbers below rely on. The scan
// comes last because it records indices of levels already added.
Ref<LODShape> ModelWith(const std::vector<float>& resolutions) {
  Ref<LODShape> model = new LODShape;
  for (float r : resolutions) model->AddShape(new Shape, r);
  model->ScanSpecialLevels();
  return model;
}

// Equality is relative: 0.09 percent off still matches, 0.11 percent does not. A shadow name shows
// the resolution less 10000, so 11010 reads as shadow(1010), and a value that matches no role is
// printed as a plain number.
TEST(ResolutionTest, EqualityNamesAndShadowRanges) {
  EXPECT_TRUE(ResolutionEquals(1.0009e13f, Resolution::kGeometry));
  EXPECT_FALSE(ResolutionEquals(1.0011e13f, Resolution::kGeometry));
  struct Case {
    float r;
    const char* name;
  };
  const Case cases[] = {{1e13f, "geometry"},      {2.1e16f, "wreck"},         {1000, "VIEW_GUNNER"},
                        {10010, "shadow(10)"},    {11010, "shadow(1010)"},    {1.5f, "1.5"},
                        {1.9e16f, "1.9e+16"},     {1.3e16f, "geometryViewPilot"}};
  for (const Case& c : cases) EXPECT_STREQ(ResolutionName(c.r), c.name) << c.r;
  EXPECT_TRUE(IsShadowVolumeResolution(10000));
  EXPECT_TRUE(IsShadowVolumeResolution(10999));
  EXPECT_FALSE(IsShadowVolumeResolution(11000));
  EXPECT_TRUE(IsShadowVolumeResolution(2e16f));
  EXPECT_TRUE(IsShadowBufferResolution(11500));
  EXPECT_FALSE(IsShadowBufferResolution(10500));
}

TEST(ResolutionTest, ScanRecordsEverySpecialLevel) {
  Ref<LODShape> model = ModelWith({1, 2, 3, 10010, 10020, 11010, 1e13f, 1e15f});
  EXPECT_EQ(model->FirstSpecialLevel(), 3);
  EXPECT_EQ(model->FirstShadowVolume(), 3);
  EXPECT_EQ(model->ShadowVolumeCount(), 2);
  EXPECT_EQ(model->FirstShadowBuffer(), 5);
  EXPECT_EQ(model->ShadowBufferCount(), 1);
  EXPECT_EQ(model->FindGeometryLevel(), 6);
  EXPECT_EQ(model->FindMemoryLevel(), 7);
  for (int i : {model->FindFireGeometryLevel(), model->FindViewGeometryLevel(), model->FindViewPilotGeometryLevel(),
                model->FindViewGunnerGeometryLevel(), model->FindViewCargoGeometryLevel(), model->FindLandContactLevel(),
                model->FindRoadwayLevel(), model->FindPaths(), model->FindHitpoints(), model->FindWreck()}) {
    EXPECT_EQ(i, -1);
  }
  EXPECT_TRUE(model->IsShadowVolumeLevel(4));
  EXPECT_FALSE(model->IsShadowVolumeLevel(5));
  EXPECT_EQ(model->GeometryLevel(), model->GetLevelLocked(6));
  EXPECT_EQ(model->FireGeometryLevel(), nullptr);
  EXPECT_STREQ(model->LevelName(model->GetLevelLocked(6)), "geometry");
  Shape stranger;
  EXPECT_STREQ(model->LevelName(&stranger), "Error");

  // Without special levels the first special index equals the level count, so it can serve as the
  // end of the graphical levels.
  Ref<LODShape> graphical = ModelWith({1, 2});
  EXPECT_EQ(graphical->FirstSpecialLevel(), 2);
  Ref<LODShape> repeated = ModelWith({1, 3e15f, 3e15f, 1000, 1.8e16f});
  EXPECT_EQ(repeated->FindRoadwayLevel(), 2);  // the last one wins
  EXPECT_TRUE(repeated->IsViewLevel(3));
  // An index far past the five levels answers false.
  EXPECT_FALSE(repeated->IsViewLevel(127));
  // 1.8e16 counts as a shadow volume although it lies outside 10000 to 10999.
  EXPECT_TRUE(repeated->IsShadowVolumeLevel(4));
  uint8_t count = 0;
  EXPECT_EQ(model->FindLevelsInRange(10000, 10999, count), 3);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(model->FindLevelsInRange(11000, 11999, count), 5);
  EXPECT_EQ(count, 1);
  // A range without levels returns kNone and also resets the count, which still held 1 from the
  // call before.
  EXPECT_EQ(repeated->FindLevelsInRange(5, 6, count), LODShape::kNone);
  EXPECT_EQ(count, 0);
}

TEST(ResolutionTest, NearestLevelAndLevelByResolution) {
  Ref<LODShape> model = ModelWith({1, 2, 3, 1e13f});
  // 2.5 is as far from 2 as from 3, and the earlier level wins the tie.
  EXPECT_EQ(model->FindNearestLevel(2.5f, false), 1);
  EXPECT_EQ(model->FindNearestLevel(1e13f, false), 3);
  EXPECT_EQ(model->FindNearestLevel(0.5f, false), 0);
  EXPECT_EQ(model->FindNearestLevel(50, false), 2);
  EXPECT_EQ(ModelWith({})->FindNearestLevel(1e13f, false), -1);

  // This search accepts a near match but never settles for the closest level: 0.005 away is found,
  // 0.01 and 0.055 away give -1.
  EXPECT_EQ(ModelWith({1, 1.995f, 3})->FindLevelByResolution(2.0f), 1);
  EXPECT_EQ(ModelWith({1, 1.995f, 3})->FindLevelByResolution(2.05f), -1);
  EXPECT_EQ(ModelWith({1, 2.01f, 3})->FindLevelByResolution(2.0f), -1);
  EXPECT_EQ(model->FindLevelByResolution(1e13f), 3);

  // Hidden levels (flags 0x3000) are stepped over down to a level that shows.
  Ref<LODShape> hidden = ModelWith({1, 2, 3});
  // Either bit of 0x3000 hides a level by itself. The search for 3 starts at level 2, passes level
  // 1 and ends at level 0; with false the flags are ignored.
  hidden->GetLevelLocked(2)->SetSpecial(0x1000);
  hidden->GetLevelLocked(1)->SetSpecial(0x2000);
  EXPECT_EQ(hidden->FindNearestLevel(3, true), 0);
  EXPECT_EQ(hidden->FindNearestLevel(3, false), 2);
}

TEST(ResolutionTest, ShadowOffsetFromTheBoxDiagonal) {
  struct Case {
    float diagonal, offset;
  };
  const Case cases[] = {{6.25f, 0.06f}, {1.0f, 0.02f}, {12.0f, 0.1f}, {2.5f, 0.02f}};
  for (const Case& c : cases) {
    LODShape model;
    model.SetBox(Vector3(), Vector3(c.diagonal, 0, 0));
    model.InitShadowOffset();
    EXPECT_NEAR(model.ShadowOffset(), c.offset, 1e-6) << c.diagonal;
  }
  LODShape configured;
  // An offset set beforehand survives the initialisation, which would otherwise derive one from
  // the box.
  configured.SetShadowOffset(0.5f);
  configured.InitShadowOffset();
  EXPECT_EQ(configured.ShadowOffset(), 0.5f);
}

TEST(ResolutionTest, ShadowTechniqueByEngine) {
  Ref<LODShape> volume = ModelWith({1, 10000});
  Ref<LODShape> plain = ModelWith({1});
  {
    EngineDummy noDevice;
    // The engine is declared before its scope, so it outlives the scope that points to it.
    model_test::EngineScope scope(&noDevice);
    EXPECT_TRUE(volume->CastsShadowVolume(0));
    EXPECT_FALSE(plain->CastsShadowVolume(0));
    EXPECT_TRUE(plain->CastsShadowBuffer(0));
    plain->SetCanCastShadow(false);
    EXPECT_FALSE(plain->CastsShadowBuffer(0));
  }
  model_test::DeviceEngine device;
  device.shadowMap = true;
  model_test::EngineScope scope(&device);
  // With shadow maps on, argument 0 moves the model from volume to buffer, while 3 keeps the
  // volume. Preferring volumes brings 0 back to the volume, and the two techniques exclude each
  // other in each pair checked.
  EXPECT_FALSE(volume->CastsShadowVolume(0));
  EXPECT_TRUE(volume->CastsShadowVolume(3));
  EXPECT_FALSE(volume->CastsShadowBuffer(3));
  EXPECT_TRUE(volume->CastsShadowBuffer(0));
  volume->SetPreferShadowVolume(true);
  EXPECT_TRUE(volume->CastsShadowVolume(0));
  EXPECT_FALSE(volume->CastsShadowBuffer(0));
  // A buffer source of 3 rules the buffer out even after the preference for volumes is taken back.
  volume->SetShadowBufferSource(3);
  volume->SetPreferShadowVolume(false);
  EXPECT_FALSE(volume->CastsShadowBuffer(0));
}

}  // namespace
