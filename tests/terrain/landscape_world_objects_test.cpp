// The object grid over a world file written from the format by the test-side writer: the
// file's object index is the grid's source, the marked cells stay loaded, the others load on use
// and come back with the same ids.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/landscape.hpp"
#include "tests/config/config_test_support.hpp"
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

  land.LoadStartCells();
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

}  // namespace
