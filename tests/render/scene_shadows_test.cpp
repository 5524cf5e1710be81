// The scene's side of the landscape shadow map (the lit factor of a point, the reset when the
// landscape goes) and its choice of the levels that cast shadows.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render/lod/shape_level_choice.hpp"
#include "render/scene.hpp"
#include "render/shadow_map.hpp"
#include "render/sun_moon_light.hpp"
#include "scene_fixture.hpp"
#include "terrain/landscape.hpp"

namespace scene_test {
namespace {

// The no-device engine that draws shadow buffers when asked to.
class ShadowEngine : public QualityEngine {
public:
  bool ShadowBuffersEnabled() const override { return buffers; }
  bool buffers = true;
};

class SceneShadows : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    TheEngine = &shadowEngine_;
    // 64 x 64 cells of 10 m with a 60 m block in the middle.
    land_.Init(64, 64, 64, 64, 10.0f);
    land_.InitTerrainGrid(64, 10.0f);
    for (int z = 28; z <= 32; z++) {
      for (int x = 28; x <= 32; x++) land_.SetHeight(x, z, 60.0f);
    }
    scene_ = std::make_unique<Scene>(&shadowEngine_);
    scene_->SetLandscape(&land_);
    // Midnight: the sun lies below the horizon and casts from just above it (long shadows).
    scene_->SetSunMoonLight(new SunMoonLight());
    scene_->GetSunMoonLight()->Recalculate(1985, 0.5f, 0.0f);
    scene_->GetCamera()->SetPosition(Vector3(300.0f, 0.0f, 300.0f));
    // A short view keeps the map small: about 300 m around the camera.
    scene_->SetViewDistance(300.0f);
    scene_->RecalculateFog();
  }
  void TearDown() override {
    scene_.reset();
    SceneTest::TearDown();
  }

  ShadowEngine shadowEngine_;
  Landscape land_{nullptr, nullptr};
  std::unique_ptr<Scene> scene_;
};

TEST_F(SceneShadows, LitFactorFallsFromOneToAFifthWithTheDepthBelowTheTerrainsShadow) {
  // Without job threads in the test program the first update covers the map in full.
  scene_->UpdateLandscapeShadowMap(ShadowMapRect{25, 25, 35, 35}, false);
  const LandscapeShadowMap& map = scene_->GetLandscapeShadowMap();
  ASSERT_FALSE(map.IsEmpty());
  // A cell the block shadows, and a lit one.
  int sx = 0, sz = 0, lx = 0, lz = 0;
  float deepest = 0.0f;
  bool lit = false;
  for (int z = 20; z <= 40; z++) {
    for (int x = 20; x <= 40; x++) {
      const float v = scene_->LandShadowMapValue(x, z);
      if (v > deepest && land_.SurfaceY(x * 10.0f, z * 10.0f) == 0.0f) {
        deepest = v;
        sx = x;
        sz = z;
      }
      if (v <= 0.0f && !lit) {
        lit = true;
        lx = x;
        lz = z;
      }
    }
  }
  ASSERT_GT(deepest, 3.0f);
  ASSERT_TRUE(lit);
  // At a cell corner the map's value is the cell's own. Raised by the whole depth the point is
  // out of the shadow; 0.2 x the 10 m grid (2 m) below that it is in full shadow; linear between.
  const Vector3 corner(sx * 10.0f, 0.0f, sz * 10.0f);
  EXPECT_FLOAT_EQ(scene_->LandShadowAt(corner + Vector3(0, deepest, 0)), 1.0f);
  EXPECT_FLOAT_EQ(scene_->LandShadowAt(corner + Vector3(0, deepest + 5.0f, 0)), 1.0f);
  EXPECT_FLOAT_EQ(scene_->LandShadowAt(corner + Vector3(0, deepest - 2.0f, 0)), 0.2f);
  EXPECT_FLOAT_EQ(scene_->LandShadowAt(corner), 0.2f);
  EXPECT_NEAR(scene_->LandShadowAt(corner + Vector3(0, deepest - 1.0f, 0)), 0.6f, 1e-5f);
  // A lit cell stays lit below its ground as well.
  EXPECT_FLOAT_EQ(scene_->LandShadowAt(Vector3(lx * 10.0f, -20.0f, lz * 10.0f)), 1.0f);
  // The reset empties the map: everything is lit again.
  scene_->ResetLandscapeShadowMap();
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_FLOAT_EQ(scene_->LandShadowAt(corner), 1.0f);
  EXPECT_EQ(scene_->LandShadowMapValue(sx, sz), 0.0f);
}

TEST_F(SceneShadows, LettingGoOfTheLandscapeEmptiesTheMap) {
  scene_->UpdateLandscapeShadowMap(ShadowMapRect{25, 25, 35, 35}, false);
  ASSERT_FALSE(scene_->GetLandscapeShadowMap().IsEmpty());
  scene_->SetLandscape(nullptr);
  EXPECT_TRUE(scene_->GetLandscapeShadowMap().IsEmpty());
  EXPECT_FLOAT_EQ(scene_->LandShadowAt(Vector3(300.0f, 0.0f, 300.0f)), 1.0f);
  // Without a landscape nothing is covered.
  scene_->UpdateLandscapeShadowMap(ShadowMapRect{25, 25, 35, 35}, false);
  EXPECT_TRUE(scene_->GetLandscapeShadowMap().IsEmpty());
}

// The shadow ray along the light: blocked where the terrain (the block) catches it within the
// distance; a probe on the ground is set onto it; a light from below blocks nothing.
TEST_F(SceneShadows, ShadowRaysStopAtTheTerrainAlongTheLight) {
  struct Case {
    Vector3 probe, light;
    float distance;
    bool blocked;
  };
  const Vector3 slant = Vector3(1.0f, -0.1f, 0.0f).Normalized();
  for (const Case& c : {
           // Toward the block's side, about 25 m away.
           Case{Vector3(250, 10, 300), slant, 100.0f, true},
           Case{Vector3(250, 10, 300), slant, 10.0f, false},
           // Straight down onto flat ground 10 m below.
           Case{Vector3(100, 10, 100), Vector3(0, -1, 0), 20.0f, true},
           Case{Vector3(100, 10, 100), Vector3(0, -1, 0), 5.0f, false},
           // Light from below.
           Case{Vector3(100, -5, 100), Vector3(0, 1, 0), 100.0f, false},
       }) {
    Vector3 probe = c.probe;
    EXPECT_EQ(scene_->IsShadowRayBlocked(nullptr, probe, c.light, c.distance), c.blocked) << c.probe.x;
    EXPECT_EQ(probe.y, c.probe.y);
  }
  Vector3 onGround(100.0f, 0.005f, 100.0f);
  EXPECT_FALSE(scene_->IsShadowRayBlocked(nullptr, onGround, Vector3(0.6f, -0.8f, 0.0f), 50.0f));
  EXPECT_FLOAT_EQ(onGround.y, 0.0f);
}

// A box's shadow reaches down to the ground below its top, or out to the shadow range when the
// ground is farther.
TEST_F(SceneShadows, ShadowExtentRunsFromTheBoxTopToTheTerrain) {
  // A fresh light shines straight down.
  scene_->SetSunMoonLight(new SunMoonLight());
  const Vector3 box[2] = {Vector3(-1, -1, -1), Vector3(1, 1, 1)};
  EXPECT_NEAR(scene_->ShadowExtentOverLandscape(box, Matrix4P(M3Identity, Vector3(100, 10, 100)), 0.0f), 11.0f,
              0.01f);
  EXPECT_NEAR(scene_->ShadowExtentOverLandscape(box, Matrix4P(M3Identity, Vector3(100, 10, 100)), 4.0f), 11.0f,
              0.01f);
  // 200 m up the ground lies beyond the range of 100 m: the reach, 1.01 x 100.
  EXPECT_NEAR(scene_->ShadowExtentOverLandscape(box, Matrix4P(M3Identity, Vector3(100, 200, 100)), 0.0f), 101.0f,
              0.01f);
}

TEST_F(SceneShadows, ShadowBufferSourceChoosesTheCastingLevel) {
  Ref<LODShapeWithShadow> shape = new LODShapeWithShadow();
  // 3: none; an unknown source is reported and casts none either.
  shape->SetShadowBufferSource(3);
  EXPECT_EQ(scene_->ShadowBufferLevel(shape.GetRef(), 1000.0f, 100.0f), -1);
  EXPECT_FALSE(log_.AnyContains("Unknown shadow buffer source"));
  shape->SetShadowBufferSource(5);
  EXPECT_EQ(scene_->ShadowBufferLevel(shape.GetRef(), 1000.0f, 100.0f), -1);
  EXPECT_TRUE(log_.AnyContains("Error: Unknown shadow buffer source"));
  // 1: the first shadow-buffer level, which a model without one does not have.
  shape->SetShadowBufferSource(1);
  EXPECT_EQ(scene_->ShadowBufferLevel(shape.GetRef(), 1000.0f, 100.0f), shape->FirstShadowBuffer());
  // Without shadow buffers the source is not asked: a model with no casting level casts none.
  shadowEngine_.buffers = false;
  EXPECT_EQ(scene_->ShadowBufferLevel(shape.GetRef(), 1000.0f, 100.0f), -1);
  EXPECT_EQ(scene_->ShadowVolumeLevel(shape.GetRef(), 1000.0f, 100.0f), -1);
}

TEST_F(SceneShadows, ShadowsOfObjectsOutOfReachOrCastAwayFromTheViewAreCulled) {
  Camera& camera = *scene_->GetCamera();
  camera.UpdateProjection(&shadowEngine_);
  const Vector3 eye = camera.Position();
  const Vector3 light = scene_->GetSunMoonLight()->LightDirection();
  ASSERT_NE(light.z, 0.0f);
  // The shadow range L = 100 m; a shadow reaches max(near object distance 100, 100) m.
  const auto culled = [&](const Vector3& offset, float radius, uint32_t flags = 0) {
    return scene_->IsShadowCulled(eye + offset, 100.0f, offset.SquareSize(), radius, flags);
  };
  // In view within the range: seen, unless the model casts no shadow.
  EXPECT_FALSE(culled(Vector3(0, 0, 50), 1.0f));
  EXPECT_TRUE(culled(Vector3(0, 0, 50), 1.0f, 0x20));
  // Farther than 100 + 100 + r.
  EXPECT_TRUE(culled(Vector3(0, 0, 202), 1.0f));
  // Behind the camera beyond a shadow's reach.
  EXPECT_TRUE(culled(Vector3(0, 0, -150), 1.0f));
  // 50 m behind the camera the shadow is seen only when the light carries it forward; 150 m
  // ahead, past the moved far plane, a light from below (as here) leaves it no receiver.
  ASSERT_GT(light.y, 0.0f);
  EXPECT_EQ(culled(Vector3(0, 0, -50), 1.0f), light.z < 0.0f);
  EXPECT_TRUE(culled(Vector3(0, 0, 150), 1.0f));
}

// An object out of view casts a seen shadow only when the terrain within a shadow's reach
// receives it along the light and that receiver comes into view.
TEST_F(SceneShadows, ShadowsOfObjectsOutOfViewAreSeenWhereTheyLandInView) {
  // A fresh light shines straight down; the camera stands over the flat ground.
  scene_->SetSunMoonLight(new SunMoonLight());
  Camera& camera = *scene_->GetCamera();
  camera.SetPosition(Vector3(100.0f, 2.0f, 100.0f));
  camera.UpdateProjection(&shadowEngine_);
  const Vector3 eye = camera.Position();
  struct Case {
    Vector3 offset;
    bool culled;
  };
  for (const Case& c : {
           // High above the view: the shadow lands on the ground ahead, 31 m below.
           Case{Vector3(0, 30, 20), false},
           // 150 m up the ground lies beyond the reach of 100 m.
           Case{Vector3(0, 150, 20), true},
           // Far to the side: the shadow lands beside the view too.
           Case{Vector3(60, -1, 20), true},
       }) {
    const Vector3 p = eye + c.offset;
    ASSERT_NE(camera.SphereClipFlags(p, 1.0f, 100.0f), 0) << c.offset.y;
    EXPECT_EQ(scene_->IsShadowCulled(p, 100.0f, c.offset.SquareSize(), 1.0f, 0), c.culled) << c.offset.y;
  }
  // The receiver below the first object is in view.
  EXPECT_EQ(camera.SphereClipFlags(eye + Vector3(0, -2, 20), 2.0f, 100.0f), 0);
}

// A model of levels with these resolutions and face counts.
Ref<LODShape> ModelWith(const std::vector<std::pair<float, int>>& levels) {
  Ref<LODShape> model = new LODShape;
  for (const auto& [resolution, faces] : levels) {
    Ref<Shape> level = new Shape;
    for (int i = 0; i < 3; i++) level->AddVertex(Vector3(float(i), 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    for (int i = 0; i < faces; i++) level->Faces().Add({0, 1, 2, 3});
    model->AddShape(level.GetRef(), resolution);
  }
  model->ScanSpecialLevels();
  return model;
}

TEST_F(SceneShadows, ShadowLevelsAreChosenByFacesWithinTheirRanges) {
  // Visual levels 0 to 2, shadow volumes 3 and 4, shadow buffers 5 and 6.
  Ref<LODShape> model =
      ModelWith({{1, 800}, {2, 400}, {3, 100}, {10010, 300}, {10020, 60}, {11010, 50}, {11020, 20}});
  ASSERT_EQ(model->FirstShadowVolume(), 3);
  ASSERT_EQ(model->FirstShadowBuffer(), 5);
  ASSERT_EQ(model->ShadowBufferCount(), 2);
  // The first level of the range when it is under the target; else the one nearest the target
  // within the tolerance; else the range's last.
  EXPECT_EQ(scene_->ShadowVolumeLevel(model.GetRef(), 1000.0f, 100.0f), 3);
  EXPECT_EQ(scene_->ShadowVolumeLevel(model.GetRef(), 70.0f, 100.0f), 4);
  EXPECT_EQ(scene_->ShadowVolumeLevel(model.GetRef(), 250.0f, 100.0f), 3);
  EXPECT_EQ(scene_->ShadowVolumeLevel(model.GetRef(), 150.0f, 5.0f), 4);
  model->SetShadowBufferSource(1);
  EXPECT_EQ(scene_->ShadowBufferLevel(model.GetRef(), 30.0f, 50.0f), 5);
  model->SetShadowBufferSource(2);
  EXPECT_EQ(scene_->ShadowBufferLevel(model.GetRef(), 30.0f, 50.0f), 6);
  EXPECT_EQ(scene_->ShadowBufferLevel(model.GetRef(), 1000.0f, 50.0f), 5);
  // The tolerance's limit is the tolerance + 0.5 rounded, halves to even: 101 gives 102, so a
  // level 102 faces from the target still counts as near (else the range's last would answer).
  Ref<LODShape> volumes = ModelWith({{1, 800}, {10010, 500}, {10020, 300}, {10030, 10}});
  ASSERT_EQ(volumes->ShadowVolumeCount(), 3);
  EXPECT_EQ(scene_->ShadowVolumeLevel(volumes.GetRef(), 198.0f, 101.0f), 2);
  EXPECT_EQ(scene_->ShadowVolumeLevel(volumes.GetRef(), 198.0f, 100.0f), 3);
  // A level outside the shadow-buffer range is reported and used as it is.
  EXPECT_EQ(scene_->ReadyShadowBufferLevel(model.GetRef(), 1), 1);
  EXPECT_TRUE(log_.AnyContains("SB shadow lod expected in this level"));
  EXPECT_EQ(scene_->ReadyShadowBufferLevel(model.GetRef(), 6), 6);
}

// Levels with face counts, loaded or not; loading a level on demand fails.
class TableProbe : public ShapeLevelProbe {
public:
  struct Level {
    int faces;
    bool ready;
  };
  explicit TableProbe(std::vector<Level> levels) : levels_(std::move(levels)) {}
  int LevelCount() const override { return static_cast<int>(levels_.size()); }
  int Faces(int level) const override { return levels_[level].faces; }
  bool CheckLevelLoaded(int level, bool wait) override { return levels_[level].ready; }
  bool IsLevelReady(int level) const override { return levels_[level].ready; }
  float TextureReadiness(int level, float distance2) override { return 1.0f; }
  void EnsureData(int level) override { ensured.push_back(level); }
  std::vector<int> ensured;

private:
  std::vector<Level> levels_;
};

TEST(ReadyShadowLevel, TakesTheReadyLevelNearestInFacesElseTheCoarsest) {
  struct Case {
    std::vector<TableProbe::Level> levels;
    int level;
    bool allowCoarsest;
    int expected;
  } cases[] = {
      // Ready itself.
      {{{800, true}, {400, false}, {100, true}}, 0, false, 0},
      // Level 1 (400 faces) is not ready: 100 faces lie nearer than 800 ... 300 against 400.
      {{{800, true}, {400, false}, {100, true}}, 1, false, 2},
      // Ties go to the first level.
      {{{500, true}, {400, false}, {300, true}}, 1, false, 0},
      // None ready: the coarsest when allowed, else none.
      {{{800, false}, {400, false}, {100, false}}, 0, true, 2},
      {{{800, false}, {400, false}, {100, false}}, 0, false, -1},
      // Outside the levels: returned as it is.
      {{{800, true}}, 5, false, 5},
      {{{800, true}}, -1, true, -1},
  };
  for (const Case& c : cases) {
    TableProbe probe(c.levels);
    EXPECT_EQ(Scene::ReadyShadowLevel(probe, c.level, c.allowCoarsest), c.expected) << c.level;
    if (c.expected >= 0 && c.expected != c.level && c.expected < probe.LevelCount() &&
        probe.IsLevelReady(c.expected)) {
      EXPECT_EQ(probe.ensured, std::vector<int>{c.expected});
    }
  }
}

TEST(NearestReadyLevelInShadowRange, StaysWithinTheShadowVolumeLevels) {
  // Visual levels 0 to 2, shadow volumes 3 and 4.
  Ref<LODShape> model = ModelWith({{1, 800}, {2, 400}, {3, 100}, {10010, 300}, {10020, 60}});
  ASSERT_EQ(model->FirstShadowVolume(), 3);
  ASSERT_EQ(model->ShadowVolumeCount(), 2);
  const auto levels = [](bool ready2, bool ready3, bool ready4) {
    return std::vector<TableProbe::Level>{{800, false}, {400, false}, {100, ready2}, {300, ready3}, {60, ready4}};
  };
  struct Case {
    std::vector<TableProbe::Level> levels;
    int level;
    int expected;
  } cases[] = {
      {levels(true, true, true), 3, 3},
      // The other shadow-volume level stands in for one not ready, in either direction.
      {levels(true, false, true), 3, 4},
      {levels(true, true, false), 4, 3},
      // A ready visual level is never taken for a shadow, however near its faces.
      {levels(true, false, false), 3, -1},
      // A level outside the range is not the shadow passes' business: unchanged.
      {levels(false, false, false), 1, 1},
  };
  for (const Case& c : cases) {
    TableProbe probe(c.levels);
    EXPECT_EQ(NearestReadyLevelInShadowRange(*model, c.level, probe), c.expected) << c.level;
  }
  // Without shadow volumes every level is returned as it is.
  Ref<LODShape> plain = ModelWith({{1, 800}, {2, 400}});
  TableProbe none({{800, false}, {400, false}});
  EXPECT_EQ(NearestReadyLevelInShadowRange(*plain, 0, none), 0);
  EXPECT_EQ(NearestReadyLevelInShadowRange(plain.GetRef(), 1), 1);
}

}  // namespace
}  // namespace scene_test
