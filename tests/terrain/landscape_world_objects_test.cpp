// The object grid over a world file written from the format by the test-side writer: the
// file's object index is the grid's source, the marked cells stay loaded, the others load on use
// and come back with the same ids. A world whose terrain is finer than its land grid keeps its
// objects in the land cells: filed, found, collided with and seen there, of streamed and of
// version-3 files alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "model/shape_bank.hpp"
#include "model/special_levels.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_object_factory.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/landscape_fixture.hpp"
#include "tests/terrain/world_file_writer.hpp"

namespace {

namespace wfw = world_file_writer;

std::vector<int32_t> Ids(const ObjectListUsed& used) {
  std::vector<int32_t> ids;
  for (int i = 0; i < used.Size(); i++) ids.push_back(used[i]->GetObjectId().Value());
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(WorldFileObjects, CellsOfTheFileLoadOnUseAndTheMarkedOnesStay) {
  test_support::RecordingFrameFunctions log;
  test_support::TempDir dir;
  ParamFile config;
  ASSERT_EQ(config_test::ParseText(config, "class CfgWorlds { class Plain { LandGrid = 50; }; };"), 0);
  // Eight land cells of 50 m with as many terrain vertices: the object cells are the land cells.
  wfw::World world;
  world.landRange = 8;
  world.terrainRange = 8;
  world.models = {"", ""};
  world.classEntries.clear();
  // Object 1 (cell (1, 1)) has a class the cell summary marks; 2051 shares its low 11 bits with 3.
  world.objects = {wfw::ObjectAt(1, 0, 60, 0, 70, 3), wfw::ObjectAt(2, 1, 310, 0, 120),
                   wfw::ObjectAt(3, 1, 320, 0, 110), wfw::ObjectAt(2051, 0, 330, 0, 130)};
  world.lastObjectId = 2051;
  const wfw::Bytes bytes = wfw::Write(world);
  const auto path = dir.WriteFile("objects.qtr", std::string(bytes.begin(), bytes.end()));
  Landscape land(nullptr, nullptr);
  ASSERT_EQ(land.LoadWorld(path.string().c_str(), config.FindEntryPath("CfgWorlds/Plain")), 0);
  ASSERT_TRUE(land.IsObjectStreaming());
  EXPECT_EQ(land.GetObjectCell(6, 2), nullptr);

  // Every land type keeps its cell loaded.
  SetLandTypeKeepLoadedTest([](const char*) { return true; });
  land.LoadStartCells();
  SetLandTypeKeepLoadedTest(nullptr);
  ASSERT_NE(land.GetObjectCell(1, 1), nullptr);
  EXPECT_EQ(land.GetObjectCell(1, 1)->Size(), 1);
  EXPECT_TRUE(land.IsObjectCellUsed(1, 1));

  const std::vector<int32_t> expected = {ObjectId::Static(6, 2, 2).Value(), ObjectId::Static(6, 2, 3).Value(),
                                         ObjectId::Static(6, 2, 214).Value()};
  { EXPECT_EQ(Ids(land.UseObjects(6, 2, 0)), expected); }
  // Nobody holds (6, 2): the cache lets it go; (1, 1) is held and stays.
  EXPECT_EQ(land.ReleaseCachedObjectLists(10), 1);
  EXPECT_EQ(land.GetObjectCell(6, 2), nullptr);
  ASSERT_NE(land.GetObjectCell(1, 1), nullptr);
  { EXPECT_EQ(Ids(land.UseObjects(6, 2, 0)), expected); }
  EXPECT_EQ(land.FindObjectStaticId(2051, 0, 0), ObjectId::Static(6, 2, 214));
  ASSERT_NE(land.GetObject(ObjectId::Static(1, 1, 1)), nullptr);
  EXPECT_EQ(land.GetObject(ObjectId::Static(1, 1, 1))->Position().x, 60.0f);
}

std::vector<std::string> gAskedLandClasses;

// The type bank's answer: the sheds and the huts keep their cells loaded.
bool ShedsAndHutsStay(const char* landClass) {
  gAskedLandClasses.emplace_back(landClass);
  return std::string(landClass) == "Land_keepshed" || std::string(landClass) == "Land_keephut_one";
}

TEST(WorldFileObjects, OnlyCellsWithATypeThatMustStayAreKeptLoadedAtStart) {
  test_support::RecordingFrameFunctions log;
  test_support::TempDir dir;
  ParamFile config;
  ASSERT_EQ(config_test::ParseText(config, "class CfgWorlds { class Plain { LandGrid = 50; }; };"), 0);
  wfw::World world;
  world.landRange = 8;
  world.terrainRange = 8;
  world.models = {"data3d\\keepshed.t3d", "data3d\\keephut one.t3d", "data3d\\old ruin.t3d"};
  world.classEntries.clear();
  world.roads.clear();
  // All three cells are marked: a shed in (1, 1), a hut in (6, 2), a ruin in (3, 3).
  world.objects = {wfw::ObjectAt(1, 0, 60, 0, 70, 3), wfw::ObjectAt(2, 1, 310, 0, 120, 3),
                   wfw::ObjectAt(3, 2, 160, 0, 160, 3)};
  world.lastObjectId = 3;
  const wfw::Bytes bytes = wfw::Write(world);
  const auto path = dir.WriteFile("keep.qtr", std::string(bytes.begin(), bytes.end()));
  // The hut's model is in the bank without a class: like trees and bushes, it is passed over
  // without asking its type.
  Ref<LODShapeWithShadow> hut = ShapeBank::Global().New("data3d\\keephut one.t3d", 2);
  {
    Landscape land(nullptr, nullptr);
    ASSERT_EQ(land.LoadWorld(path.string().c_str(), config.FindEntryPath("CfgWorlds/Plain")), 0);
    ASSERT_TRUE(land.IsObjectStreaming());
    SetLandTypeKeepLoadedTest(&ShedsAndHutsStay);
    gAskedLandClasses.clear();
    EXPECT_TRUE(land.CellHasKeepLoadedObject(1, 1));
    EXPECT_FALSE(land.CellHasKeepLoadedObject(6, 2));
    EXPECT_FALSE(land.CellHasKeepLoadedObject(3, 3));
    // No records.
    EXPECT_FALSE(land.CellHasKeepLoadedObject(0, 0));
    EXPECT_EQ(gAskedLandClasses, (std::vector<std::string>{"Land_keepshed", "Land_old_ruin"}));

    land.LoadStartCells();
    SetLandTypeKeepLoadedTest(nullptr);
    // All three were loaded; only the shed's cell is held, the others wait in the cache.
    EXPECT_NE(land.GetObjectCell(1, 1), nullptr);
    EXPECT_NE(land.GetObjectCell(6, 2), nullptr);
    EXPECT_NE(land.GetObjectCell(3, 3), nullptr);
    EXPECT_EQ(land.ReleaseCachedObjectLists(10), 2);
    EXPECT_NE(land.GetObjectCell(1, 1), nullptr);
    EXPECT_EQ(land.GetObjectCell(6, 2), nullptr);
  }
  hut = Ref<LODShapeWithShadow>();
  ShapeBank::Global().ReleaseAll();
}

// A world of 8 x 8 land cells of 50 m over 16 x 16 terrain vertices 25 m apart, flat but for
// a 10 m ridge along the vertex column x = 3 (75 m) from row 5 (125 m) on. Its one model is a
// wall (4 x 4 x 4 m geometry box standing on its origin) that the test puts into the shape bank.
class FineTerrainWorld : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(config_, "class CfgWorlds { class Plain { LandGrid = 50; }; };"), 0);
    wall_ = ShapeBank::Global().New("data3d\\wall.t3d", 2);
    ASSERT_EQ(wall_->NLevels(), 0);
    wall_->AddShape(landscape_test::BoxGeometry({{{-2, 0, -2}, {2, 4, 2}}}), Resolution::kGeometry);
    wall_->ScanSpecialLevels();
    wall_->BuildConvexComponents();
    wall_->SetBox(Vector3(-2, 0, -2), Vector3(2, 4, 2));
    wall_->SetBoundingSphere(wall_->CalculateRadius());
    world_.landRange = 8;
    world_.terrainRange = 16;
    world_.landGrid = 50.0f;
    world_.height = [](int x, int z) { return x == 3 && z >= 5 ? 10.0f : 0.0f; };
    world_.models = {"data3d\\wall.t3d"};
    world_.classEntries.clear();
    world_.roads.clear();
  }
  void TearDown() override {
    land_.reset();
    wall_ = Ref<LODShapeWithShadow>();
    ShapeBank::Global().ReleaseAll();
  }
  Landscape& Load() {
    const wfw::Bytes bytes = wfw::Write(world_);
    const auto path = dir_.WriteFile("fine.qtr", std::string(bytes.begin(), bytes.end()));
    land_ = std::make_unique<Landscape>(nullptr, nullptr);
    EXPECT_EQ(land_->LoadWorld(path.string().c_str(), config_.FindEntryPath("CfgWorlds/Plain")), 0);
    return *land_;
  }
  // The contacts of a 2 m crate at the position with the objects of the grid.
  AutoArray<CollisionContact> CrateContacts(const Vector3& position) {
    Ref<Entity> e = landscape_test::EntityAt(crate_, position);
    AutoArray<CollisionContact> contacts;
    land_->ObjectCollision(contacts, e, *e->GetVisualState(), false, nullptr);
    return contacts;
  }

  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
  ParamFile config_;
  wfw::World world_;
  Ref<LODShapeWithShadow> wall_;
  Ref<LODShape> crate_ = landscape_test::ModelOf(
      "crate.t3d", {{landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kGeometry}});
  std::unique_ptr<Landscape> land_;
};

TEST_F(FineTerrainWorld, StreamedObjectsStayInTheLandCellsOfTheIndex) {
  // Walls 10 and 2058 (the same low 11 bits) in land cell (4, 1), terrain cells (8, 2) and (9, 3);
  // wall 11 in land cell (1, 2).
  world_.objects = {wfw::ObjectAt(10, 0, 220, 0, 60), wfw::ObjectAt(2058, 0, 230, 0, 90),
                    wfw::ObjectAt(11, 0, 60, 0, 110)};
  world_.lastObjectId = 2058;
  Landscape& land = Load();
  ASSERT_TRUE(land.IsObjectStreaming());
  EXPECT_EQ(land.GetTerrainGridSize(), 16);
  EXPECT_EQ(land.GetObjectGridSize(), 8);
  EXPECT_EQ(land.GetObjectGrid(), 50.0f);
  int x = -1, z = -1;
  land.ObjectCellOf(Vector3(220, 0, 60), x, z);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(z, 1);
  int x0, z0, x1, z1;
  land.GetObjectGridRange(Vector3(220, 0, 60), Vector3(220, 0, 60), 0.0f, x0, z0, x1, z1);
  EXPECT_EQ(std::vector<int>({x0, x1, z0, z1}), std::vector<int>({3, 4, 0, 1}));

  // Filed where the index and the ids say, and held loaded by the handles.
  ObjectListUsed east = land.UseObjects(4, 1, 0);
  std::optional<ObjectListUsed> west;
  west.emplace(land.UseObjects(1, 2, 0));
  EXPECT_EQ(Ids(east), (std::vector<int32_t>{ObjectId::Static(4, 1, 10).Value(), ObjectId::Static(4, 1, 221).Value()}));
  EXPECT_EQ(Ids(*west), std::vector<int32_t>{ObjectId::Static(1, 2, 11).Value()});
  // Found from their positions and by their ids.
  Object* wall = land.FindObjectNear(10, Vector3(220, 0, 60));
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->GetShape(), wall_.GetRef());
  EXPECT_EQ(land.FindObjectStaticIdNear(11, Vector3(60, 0, 110)), ObjectId::Static(1, 2, 11));
  ASSERT_NE(land.GetObject(ObjectId::Static(4, 1, 221)), nullptr);
  EXPECT_EQ(land.GetObject(ObjectId::Static(4, 1, 221))->Position().z, 90.0f);
  EXPECT_EQ(land.NearestObject(Vector3(221, 0, 61), 3.0f, nullptr), wall);

  // Collided with: a crate sinking 0.5 m into the wall's top; none beside it.
  AutoArray<CollisionContact> contacts = CrateContacts(Vector3(220, 3.5f, 60));
  ASSERT_GT(contacts.Size(), 0);
  for (const CollisionContact& c : contacts) EXPECT_EQ(c.object, wall);
  EXPECT_EQ(CrateContacts(Vector3(214, 3.5f, 60)).Size(), 0);
  // An entity is filed in the land cell of its position.
  Ref<Entity> truck = landscape_test::EntityAt(crate_, Vector3(120, 0, 160));
  land.RegisterEntity(truck);
  ASSERT_NE(land.GetObjectCell(2, 3), nullptr);
  EXPECT_EQ(land.GetObjectCell(2, 3)->Moving().Size(), 1);
  land.UnregisterEntity(truck);

  // Seen: the wall blocks the line along z = 60 unless ignored or passed over; the ridge, which
  // lies between two land-cell borders, blocks the line along z = 150.
  EXPECT_EQ(land.Visibility(Vector3(205, 2, 60), Vector3(245, 2, 60), 1.5f, nullptr, nullptr, 1, false), 0.0f);
  EXPECT_EQ(land.Visibility(Vector3(205, 2, 60), Vector3(245, 2, 60), 1.5f, wall, nullptr, 1, false), 1.0f);
  EXPECT_EQ(land.Visibility(Vector3(205, 8, 60), Vector3(245, 8, 60), 1.5f, nullptr, nullptr, 1, false), 1.0f);
  EXPECT_EQ(land.Visibility(Vector3(10, 2, 150), Vector3(190, 2, 150), 1.5f, nullptr, nullptr, 1, false), 0.0f);
  EXPECT_EQ(land.Visibility(Vector3(10, 2, 60), Vector3(140, 2, 60), 1.5f, nullptr, nullptr, 1, false), 1.0f);

  // Released, cell (1, 2) waits in the cache, which then frees that very cell.
  west.reset();
  EXPECT_EQ(land.ReleaseCachedObjectLists(10), 1);
  EXPECT_EQ(land.GetObjectCell(1, 2), nullptr);
  ASSERT_NE(land.GetObjectCell(4, 1), nullptr);
  EXPECT_EQ(land.GetObjectCell(4, 1)->Size(), 2);
}

// Every cell's objects as "file id (x, z)" texts, cell by cell: the cells in memory as they are,
// the others loaded for the look (when streaming).
std::vector<std::vector<std::string>> CellContents(Landscape& land) {
  std::vector<std::vector<std::string>> cells;
  for (int z = 0; z < land.GetObjectGridSize(); z++) {
    for (int x = 0; x < land.GetObjectGridSize(); x++) {
      ObjectListUsed used = land.UseObjects(x, z, 0);
      std::vector<std::string> objects;
      for (int i = 0; i < used.Size(); i++) {
        const Vector3 p = used[i]->Position();
        objects.push_back(std::to_string(used[i]->GetObjectNumber()) + " (" + std::to_string(p.x) + ", " +
                          std::to_string(p.z) + ")");
      }
      std::sort(objects.begin(), objects.end());
      cells.push_back(objects);
    }
  }
  return cells;
}

// The editor saves a streamed world while most of its cells are not in memory: every cell is
// written (read from the world file first), and the saved world loads back equal cell by cell.
TEST_F(FineTerrainWorld, ASavedStreamedWorldHoldsEveryCellAndLoadsBackEqual) {
  world_.objects = {wfw::ObjectAt(10, 0, 220, 0, 60), wfw::ObjectAt(2058, 0, 230, 0, 90),
                    wfw::ObjectAt(11, 0, 60, 0, 110),  wfw::ObjectAt(12, 0, 380, 0, 330),
                    wfw::ObjectAt(13, 0, 120, 0, 370), wfw::ObjectAt(14, 0, 10, 0, 10)};
  world_.lastObjectId = 2058;
  Landscape& land = Load();
  ASSERT_TRUE(land.IsObjectStreaming());
  // One cell in memory, held by the editor; the others were never used.
  ObjectListUsed held = land.UseObjects(4, 1, 0);
  ASSERT_EQ(held.Size(), 2);
  ASSERT_EQ(land.GetObjectCell(1, 2), nullptr);
  const auto saved = dir_.Path() / "saved.wvk";
  ASSERT_EQ(land.SaveWorld(saved.string().c_str()), 0);

  Landscape again(nullptr, nullptr);
  ASSERT_EQ(again.LoadWorld(saved.string().c_str(), config_.FindEntryPath("CfgWorlds/Plain")), 0);
  EXPECT_FALSE(again.IsObjectStreaming());
  const auto expected = CellContents(land);
  const auto loaded = CellContents(again);
  ASSERT_EQ(loaded.size(), expected.size());
  size_t objects = 0;
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(loaded[i], expected[i]) << "cell " << i % 8 << ", " << i / 8;
    objects += loaded[i].size();
  }
  EXPECT_EQ(objects, 6u);
}

TEST_F(FineTerrainWorld, VersionThreeObjectsAreMadeByTheFactoryInTheirLandCells) {
  // Objects 5 and 2053 share their low 11 bits in land cell (4, 1); 6 stands in (1, 2).
  world_.version = 3;
  world_.objects = {wfw::ObjectAt(5, 0, 220, 0, 60), wfw::ObjectAt(2053, 0, 230, 0, 90),
                    wfw::ObjectAt(6, 0, 60, 0, 110)};
  Landscape& land = Load();
  ASSERT_FALSE(land.IsObjectStreaming());
  EXPECT_EQ(land.GetObjectGridSize(), 8);
  ASSERT_NE(land.GetObjectCell(4, 1), nullptr);
  ASSERT_NE(land.GetObjectCell(1, 2), nullptr);
  EXPECT_EQ(Ids(land.UseObjects(4, 1, 0)),
            (std::vector<int32_t>{ObjectId::Static(4, 1, 5).Value(), ObjectId::Static(4, 1, 216).Value()}));
  EXPECT_EQ(Ids(land.UseObjects(1, 2, 0)), std::vector<int32_t>{ObjectId::Static(1, 2, 6).Value()});
  Object* wall = land.GetObject(ObjectId::Static(4, 1, 216));
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->GetObjectNumber(), 2053);
  EXPECT_EQ(wall->GetKind(), KindPrimary);
  EXPECT_EQ(wall->GetShape(), wall_.GetRef());
  // The cell's bounds hold its walls, so the crate on top of one meets it.
  EXPECT_NEAR(land.GetObjectCell(4, 1)->GetBBoxMax().x, 232.0f, 1e-3f);
  AutoArray<CollisionContact> contacts = CrateContacts(Vector3(230, 3.5f, 90));
  ASSERT_GT(contacts.Size(), 0);
  for (const CollisionContact& c : contacts) EXPECT_EQ(c.object, wall);
  EXPECT_EQ(land.Visibility(Vector3(205, 2, 90), Vector3(245, 2, 90), 1.5f, nullptr, nullptr, 1, false), 0.0f);
}

}  // namespace
