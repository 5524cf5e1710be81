// The landscape's road records: the objects the world calls on every frame, gathered from the
// road list and the loaded cells once a world is loaded, by their type's position test.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "config/files/param_file.hpp"
#include "core/io/qi_stream.hpp"
#include "entity/object_subclasses.hpp"
#include "entity/object_typed.hpp"
#include "model/shape_bank.hpp"
#include "model/special_levels.hpp"
#include "support/temp_dir.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_object_factory.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/landscape_fixture.hpp"
#include "tests/terrain/world_file_writer.hpp"

namespace {

namespace wfw = world_file_writer;

// An editable model whose geometry level gives it the class "house".
std::string HouseModelBytes() {
  std::ifstream in(std::string(MODEL_FIXTURES_DIR) + "/mlod_model.t3d", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void LoadHouse(LODShape& model) {
  const std::string bytes = HouseModelBytes();
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(model.Load(in, "house.t3d", false));
  ASSERT_STREQ(model.GetClassName().CStr(), "house");
}

// The type whose objects ask for the calls: those west of x = 100 m (0 at 100 m, negative
// beyond).
EntityType* CallingType() {
  static Ref<EntityType> type = new EntityPlainType("calling");
  return type.GetRef();
}

float WestOf100(const EntityType& type, const Vector3& position) {
  if (&type != CallingType()) return 1.0f;
  return 100.0f - position.x;
}

class RoadParts : public ::testing::Test {
protected:
  void SetUp() override {
    SetRoadPartPositionTest(WestOf100);
    house_ = new LODShape;
    LoadHouse(*house_);
    plain_ = new LODShape("plain.t3d", 1.0f);
    plain_->AddShape(landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 1, 1}}}), Resolution::kGeometry);
    plain_->ScanSpecialLevels();
  }
  void TearDown() override { SetRoadPartPositionTest(nullptr); }

  // A typed object of the model standing at (x, 0, 50), of the kind.
  Ref<Object> Typed(LODShape* model, EntityType* type, float x, ObjectKind kind = KindPrimary) {
    Ref<Object> o = new ObjectTyped(model, type, ObjectId());
    o->SetKind(kind);
    o->SetPosition(Vector3(x, 0.0f, 50.0f));
    return o;
  }

  Ref<LODShape> house_, plain_;
};

TEST_F(RoadParts, RoadRecordsAndPrimaryObjectsWithAClassWhoseTypeTestIsPositive) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(8, 50.0f);
  Ref<EntityType> other = new EntityPlainType("other");
  // Objects of the cells: only the first qualifies.
  const Ref<Object> wanted = Typed(house_, CallingType(), 50.0f);
  const Ref<Object> objects[] = {
      wanted,
      Typed(house_, CallingType(), 100.0f),                  // the test answers 0
      Typed(house_, CallingType(), 150.0f),                  // negative
      Typed(plain_, CallingType(), 60.0f),                   // the model has no class
      Typed(house_, CallingType(), 70.0f, KindTemporary),    // not one of the landscape's own
      Ref<Object>(new ObjectPlain(house_, 9, ObjectId())),  // no type
  };
  for (const Ref<Object>& o : objects) land.AddObject(o.GetRef());
  // Road records: the type's test at the record's position decides; a record without a type
  // never qualifies.
  const Ref<Object> road = Typed(plain_, CallingType(), 300.0f);
  land.RoadList().Add(Landscape::RoadRecord{OLinkObject(road.GetRef()), Vector3(20, 0, 20), CallingType()});
  land.RoadList().Add(Landscape::RoadRecord{OLinkObject(road.GetRef()), Vector3(120, 0, 20), CallingType()});
  land.RoadList().Add(Landscape::RoadRecord{OLinkObject(road.GetRef()), Vector3(20, 0, 20), Ref<EntityType>()});
  land.RoadList().Add(Landscape::RoadRecord{OLinkObject(road.GetRef()), Vector3(30, 0, 20), other});

  land.RebuildRoadParts();
  const AutoArray<Landscape::RoadRecord>& parts = land.GetRoadParts();
  ASSERT_EQ(parts.Size(), 3);
  // The road records first, in their order, then the objects of the cells.
  EXPECT_EQ(parts[0].object.GetLink(), road.GetRef());
  EXPECT_EQ(parts[0].position.x, 20.0f);
  EXPECT_EQ(parts[1].type.GetRef(), other.GetRef());
  EXPECT_EQ(parts[2].object.GetLink(), wanted.GetRef());
  EXPECT_EQ(parts[2].position.x, 50.0f);
  EXPECT_EQ(parts[2].type.GetRef(), CallingType());
  // Rebuilt, not appended; new dimensions and a world configuration empty both lists.
  land.RebuildRoadParts();
  EXPECT_EQ(land.GetRoadParts().Size(), 3);
  ASSERT_TRUE(land.Init(8, 8, 8, 8, 50.0f));
  EXPECT_EQ(land.GetRoadParts().Size(), 0);
  EXPECT_EQ(land.RoadList().Size(), 0);
  land.ResetAfterInit();
  land.RoadList().Add(Landscape::RoadRecord{OLinkObject(road.GetRef()), Vector3(20, 0, 20), CallingType()});
  // The objects of the cells are filed again in the new grid.
  land.RebuildRoadParts();
  ASSERT_EQ(land.GetRoadParts().Size(), 2);
  land.LoadWorldConfig(nullptr);
  EXPECT_EQ(land.GetRoadParts().Size(), 0);
  EXPECT_EQ(land.RoadList().Size(), 0);
}

// A world file whose one object, a house, lies in a cell the file loads at once: its record is
// there once the world's start cells are loaded; before, the cell is not loaded and nothing is.
TEST_F(RoadParts, TheLoadedWorldsObjectsAreGatheredWithTheStartCells) {
  test_support::TempDir dir;
  ParamFile config;
  ASSERT_EQ(config_test::ParseText(config, "class CfgWorlds { class Plain { LandGrid = 50; }; };"), 0);
  Ref<LODShapeWithShadow> bankHouse = ShapeBank::Global().New("data3d\\house.t3d", 2);
  ASSERT_EQ(bankHouse->NLevels(), 0);
  LoadHouse(*bankHouse);
  SetTypedLandscapeObjectCreator([](LODShape* model, const RStringCT&, int number, ObjectId id) -> Object* {
    Object* o = new ObjectTyped(model, CallingType(), id);
    o->SetObjectNumber(number);
    return o;
  });
  wfw::World world;
  world.landRange = 8;
  world.terrainRange = 8;
  world.models = {"data3d\\house.t3d", ""};
  world.classEntries.clear();
  world.roads.clear();
  // Object 1 in cell (1, 1), which the cell summary marks for loading at once.
  world.objects = {wfw::ObjectAt(1, 0, 60, 0, 70, 3)};
  const wfw::Bytes bytes = wfw::Write(world);
  const auto path = dir.WriteFile("houses.qtr", std::string(bytes.begin(), bytes.end()));
  {
    Landscape land(nullptr, nullptr);
    ASSERT_EQ(land.LoadWorld(path.string().c_str(), config.FindEntryPath("CfgWorlds/Plain")), 0);
    EXPECT_EQ(land.GetRoadParts().Size(), 0);
    land.LoadStartCells();
    ASSERT_EQ(land.GetRoadParts().Size(), 1);
    Object* house = land.GetRoadParts()[0].object.GetLink();
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(house->GetObjectId(), ObjectId::Static(1, 1, 1));
    EXPECT_EQ(land.GetRoadParts()[0].position.x, 60.0f);
  }
  SetTypedLandscapeObjectCreator(nullptr);
  bankHouse = Ref<LODShapeWithShadow>();
  ShapeBank::Global().ReleaseAll();
}

// The cache flushes: after a load and the terrain's own empty the land segments; the world's
// empties them with what the object-list caches hold.
TEST_F(RoadParts, CacheFlushesEmptyTheLandSegments) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(32, 50.0f);
  LandCache& cache = land.GetLandCache();
  for (void (Landscape::*flush)() : {&Landscape::FlushAfterLoad, &Landscape::FlushTerrainCaches,
                                     &Landscape::ReleaseWorldCaches}) {
    cache.GetSegment({0, 0, 8, 8}, 0);
    ASSERT_EQ(cache.LandSegments(), 1);
    (land.*flush)();
    EXPECT_EQ(cache.LandSegments(), 0);
  }
}

}  // namespace
