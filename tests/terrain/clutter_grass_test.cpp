// The clutter height at a point and the grass height map built from it: the transparency rule,
// surfaces without clutter, roads, the byte limit, and houses that clear the grass.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/files/param_file.hpp"
#include "model/special_levels.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/land_cache.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/clutter_fixture.hpp"
#include "tests/terrain/landscape_fixture.hpp"
#include "tests/terrain/world_file_writer.hpp"

namespace {

using clutter_test::ClutterModel;
using clutter_test::ClutterWorld;

// One clutter type that grows everywhere on grass (probability 1), `height` metres at scale 1.
std::string GrassOneTypeWorld(const char* model) {
  return std::string(R"(
class CfgSurfaces { class GrassSurf { files = "grass_*"; character = "AllChar"; }; class RockSurf { files = "rock_*"; }; };
class CfgSurfaceCharacters { class AllChar { probability[] = {1}; names[] = {"Only"}; }; };
class CfgWorlds { class DefaultWorld { clutterGrid = 2; clutterDist = 40;
  class Clutter { class Only { model = ")") + model + R"("; scaleMin = 1; scaleMax = 1; }; }; }; };
)";
}

class ClutterGrassTest : public ClutterWorld {};

TEST_F(ClutterGrassTest, HeightIsTheModelsTopLoweredByItsTransparency) {
  struct Case {
    float height;
    uint8_t alpha;
    float expected;
  } cases[] = {
      {0.5f, 230, 0.45f},  // alpha 0.9: 0.9 of the height
      {0.5f, 12, 0.3f},    // alpha 0.05: 0.6 of it
      {1.0f, 115, (0.6f + (115.0f / 255.0f - 0.1f) * 0.42857134f) * 1.0f},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "clutter\\only" + std::to_string(n++) + ".t3d";
    Ref<LODShapeWithShadow> model = ClutterModel(name.c_str(), c.height, 1, 0.25f, c.alpha);
    UseConfig(GrassOneTypeWorld(name.c_str()));
    MakeWorld();
    EXPECT_NEAR(land_->ClutterHeightAt(33.0f, 47.0f, AutoArray<Object*>()), c.expected, 1e-5f) << c.alpha;
  }
}

TEST_F(ClutterGrassTest, NoClutterListNoRoadNoHeight) {
  Ref<LODShapeWithShadow> model = ClutterModel("clutter\\only.t3d", 0.5f);
  UseConfig(GrassOneTypeWorld("clutter\\only.t3d"));
  // Rock from x = 40 m on.
  MakeWorld(nullptr, 4);
  EXPECT_GT(land_->ClutterHeightAt(10.0f, 10.0f, AutoArray<Object*>()), 0.0f);
  EXPECT_EQ(land_->ClutterHeightAt(60.0f, 10.0f, AutoArray<Object*>()), 0.0f);
  // A road over (10, 10).
  Ref<LODShape> roadModel = landscape_test::ModelOf(
      "road.t3d", {{landscape_test::RoadwayQuad(-3, 3, -3, 3, 0.0f), Resolution::kRoadway}});
  Ref<Object> road = landscape_test::StaticAt(roadModel, Vector3(10.0f, 0.05f, 10.0f));
  AutoArray<Object*> roads;
  roads.Add(road.GetRef());
  EXPECT_EQ(land_->ClutterHeightAt(10.0f, 10.0f, roads), 0.0f);
  EXPECT_GT(land_->ClutterHeightAt(20.0f, 20.0f, roads), 0.0f);
}

TEST_F(ClutterGrassTest, MapStoresCentimetresUpTo255AndHousesClearIt) {
  Ref<LODShapeWithShadow> model = ClutterModel("clutter\\high.t3d", 3.0f);
  UseConfig(GrassOneTypeWorld("clutter\\high.t3d"));
  MakeWorld();
  // A house of 10 m radius (a roadway level so that the square collects it, a geometry box)
  // and a shed of 3 m.
  auto building = [&](const char* name, float half, const Vector3& at) {
    Ref<LODShape> m = landscape_test::ModelOf(
        name, {{landscape_test::RoadwayQuad(-half, half, -half, half, 0.0f), Resolution::kRoadway},
               {landscape_test::BoxGeometry({{Vector3(-half, 0, -half), Vector3(half, 2, half)}}), Resolution::kGeometry}});
    Ref<Object> o = landscape_test::StaticAt(m, at);
    o->SetKind(KindRoad);
    land_->AddObject(o);
    return o;
  };
  clutter_test::TestClutterServices scene;
  land_->PrepareClutter(scene.View());
  ASSERT_TRUE(land_->GetClutterCache().hasRect);
  Ref<Object> house = building("house.t3d", 7.0f, Vector3(45.0f, 0.0f, 45.0f));
  // A roadway object filed in a cell remakes the clutter under it next frame.
  EXPECT_FALSE(land_->GetClutterCache().hasRect);
  Ref<Object> shed = building("shed.t3d", 2.0f, Vector3(15.0f, 0.0f, 65.0f));
  ASSERT_GE(house->GetRadius(), 9.9f);
  ASSERT_LT(shed->GetRadius(), 4.0f);
  land_->BuildGrassMap();
  const std::vector<uint8_t>& built = land_->GetBuiltGrassMap();
  ASSERT_EQ(built.size(), 64u);
  // 3 m x 0.9 = 2.7 m: stored as 255 (2.55 m). (Vertex 0 also averages samples beyond the
  // map, where nothing grows.)
  EXPECT_EQ(built[1 * 8 + 1], 255);
  EXPECT_LT(built[0], 255);
  EXPECT_EQ(built[6 * 8 + 1], 255);  // under the shed
  // The house's box reaches vertices 3 to 6 (from (vx - 1) g to (vx + 1) g).
  EXPECT_EQ(built[4 * 8 + 4], 0);
  EXPECT_EQ(built[5 * 8 + 3], 0);
  EXPECT_EQ(built[2 * 8 + 4], 255);
  EXPECT_EQ(land_->GetGrassMapData(), built);
  EXPECT_FLOAT_EQ(land_->VertexMapValue(10.0f, 10.0f), 2.55f);
  land_->SetGrassMap(1, 1, 7);
  land_->RestoreGrassMap();
  EXPECT_EQ(land_->GetGrassMapData()[1 * 8 + 1], 255);
  // A large object that is not of the world file's kinds (a vessel) clears the live map under
  // it when filed; the built map stays, and the land square's terrain segment is dropped from
  // the land cache to be built again.
  const LandCellRect segment{0, 0, 4, 4};
  land_->SetSegmentLayout(4, 0);
  ASSERT_TRUE(land_->GetLandCache().GetSegment(segment, 0).NotNull());
  ASSERT_NE(land_->GetLandCache().FindLandSegment(segment), nullptr);
  Ref<Object> vessel = building("vessel.t3d", 5.0f, Vector3(25.0f, 0.0f, 65.0f));
  vessel->SetKind(KindEntity);
  land_->ClearGrassUnderObjects(1, 3);
  EXPECT_EQ(land_->GetGrassMapData()[6 * 8 + 2], 0);
  EXPECT_EQ(land_->GetGrassMapData()[6 * 8 + 7], 255);
  EXPECT_EQ(land_->GetBuiltGrassMap()[6 * 8 + 2], 255);
  EXPECT_EQ(land_->GetLandCache().FindLandSegment(segment), nullptr);
}

// A short-lived entity (kind 16) clears the grass under a tenth of its radius. It stands where
// the rounded ends of that span lie 0.01 of a terrain square inside their rounding steps: x
// from vertex 2 (from 1.51) and z up to vertex 4 (to 3.51), so that a larger share of the
// radius reaches vertex 1 along x and a smaller one stops at vertex 3 along z.
TEST_F(ClutterGrassTest, AShortLivedEntityClearsTheGrassUnderATenthOfItsRadius) {
  Ref<LODShapeWithShadow> model = ClutterModel("clutter\\high.t3d", 3.0f);
  UseConfig(GrassOneTypeWorld("clutter\\high.t3d"));
  MakeWorld();
  land_->BuildGrassMap();
  const std::vector<uint8_t> built = land_->GetBuiltGrassMap();
  ASSERT_EQ(built.size(), 64u);
  const float half = 5.0f, g = 10.0f;
  Ref<LODShape> m = landscape_test::ModelOf(
      "smoke.t3d", {{landscape_test::RoadwayQuad(-half, half, -half, half, 0.0f), Resolution::kRoadway},
                    {landscape_test::BoxGeometry({{Vector3(-half, 0, -half), Vector3(half, 2, half)}}), Resolution::kGeometry}});
  Ref<Object> probe = landscape_test::StaticAt(m, Vector3(0.0f, 0.0f, 0.0f));
  const float r = 0.1f * probe->GetRadius();
  ASSERT_GE(probe->GetRadius(), 4.0f);
  // (x - r) / g - 0.5 = 1.51 and (z + r) / g + 0.5 = 3.51, inside land square (1, 1).
  Ref<Object> smoke = landscape_test::StaticAt(m, Vector3(g * (1.51f + 0.5f) + r, 0.0f, g * (3.51f - 0.5f) - r));
  smoke->SetKind(KindTemporaryEntity);
  land_->AddObject(smoke);
  land_->ClearGrassUnderObjects(1, 1);
  const std::vector<uint8_t>& live = land_->GetGrassMapData();
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) {
      const bool cleared = x >= 2 && x <= 3 && z >= 2 && z <= 4;
      EXPECT_EQ(live[z * 8 + x], cleared ? 0 : built[z * 8 + x]) << x << "," << z;
    }
  }
  // The vertices on both sides of each end carry grass, so that a wrong span shows.
  for (const int i : {2 * 8 + 1, 2 * 8 + 2, 4 * 8 + 3, 5 * 8 + 3}) EXPECT_EQ(built[i], 255) << i;
}

// Restoring the built map brings back bytes that the live one had lost: the terrain segments
// built from the live map are dropped with the clutter, to be built again from the restored one.
TEST_F(ClutterGrassTest, RestoringTheMapDropsTheSegmentsBuiltFromTheLiveOne) {
  Ref<LODShapeWithShadow> model = ClutterModel("clutter\\high.t3d", 3.0f);
  UseConfig(GrassOneTypeWorld("clutter\\high.t3d"));
  MakeWorld();
  land_->BuildGrassMap();
  land_->SetGrassMap(1, 1, 7);
  const LandCellRect segment{0, 0, 4, 4};
  land_->SetSegmentLayout(4, 0);
  ASSERT_TRUE(land_->GetLandCache().GetSegment(segment, 0).NotNull());
  ASSERT_NE(land_->GetLandCache().FindLandSegment(segment), nullptr);
  clutter_test::TestClutterServices scene;
  land_->PrepareClutter(scene.View());
  ASSERT_TRUE(land_->GetClutterCache().hasRect);
  land_->RestoreGrassMap();
  EXPECT_EQ(land_->GetGrassMapData()[1 * 8 + 1], 255);
  EXPECT_EQ(land_->GetLandCache().FindLandSegment(segment), nullptr);
  EXPECT_FALSE(land_->GetClutterCache().hasRect);
}

// A streamed world whose cell summary marks land square (1, 1) as holding houses: files before
// version 20 carry no grass cleared under them, so the live map goes bare over the square; from
// version 20 on the map stays as carried. The house itself is not loaded yet.
TEST(ClutterGrassSummary, HouseCellsOfOldStreamedWorldsGoBare) {
  namespace wfw = world_file_writer;
  test_support::RecordingFrameFunctions log;
  test_support::TempDir dir;
  ParamFile config;
  ASSERT_EQ(config_test::ParseText(config, "class CfgWorlds { class Plain { LandGrid = 50; }; };"), 0);
  for (int version : {19, 20, 24}) {
    SCOPED_TRACE(version);
    wfw::World world;
    world.version = version;
    world.landRange = 8;
    world.terrainRange = 16;  // two terrain squares per land square
    world.grass = [](int, int) { return uint8_t(100); };
    world.classEntries.clear();
    world.objects = {wfw::ObjectAt(1, 0, 60, 0, 70, 16)};
    world.lastObjectId = 1;
    const wfw::Bytes bytes = wfw::Write(world);
    const auto path = dir.WriteFile("houses.qtr", std::string(bytes.begin(), bytes.end()));
    Landscape land(nullptr, nullptr);
    ASSERT_EQ(land.LoadWorld(path.string().c_str(), config.FindEntryPath("CfgWorlds/Plain")), 0);
    ASSERT_TRUE(land.IsObjectStreaming());
    EXPECT_EQ(land.GetCellSummary().Get(1, 1), 16);
    const std::vector<uint8_t>& live = land.GetGrassMapData();
    ASSERT_EQ(live.size(), 256u);
    int bare = 0;
    for (int z = 0; z < 16; z++) {
      for (int x = 0; x < 16; x++) {
        const bool inSquare = x >= 2 && x <= 4 && z >= 2 && z <= 4;
        const uint8_t expected = version < 20 && inSquare ? 0 : 100;
        EXPECT_EQ(live[size_t(z) * 16 + x], expected) << x << "," << z;
        bare += live[size_t(z) * 16 + x] == 0;
      }
    }
    EXPECT_EQ(bare, version < 20 ? 9 : 0);
    // The built copy keeps what the file carries.
    EXPECT_EQ(land.GetBuiltGrassMap()[3 * 16 + 3], 100);
  }
}

}  // namespace
