// The binary world file: worlds of version 3, 17 and 24 (LZSS and LZO blocks, uniform and tree
// grids) written from the format by the test-side writer and loaded through Landscape::LoadWorld;
// the object index and the record reader the object grid uses; the materials' representatives;
// and damaged files refused with their messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/files/param_file.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_type.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_object_factory.hpp"
#include "terrain/object_rect_index.hpp"
#include "terrain/road.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/world_file_writer.hpp"

namespace {

namespace wfw = world_file_writer;

class WorldFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(config_, R"(
class CfgWorlds {
  class Plain { LandGrid = 40; };
};
)"),
              0);
    worldClass_ = config_.FindEntryPath("CfgWorlds/Plain");
    ASSERT_TRUE(worldClass_.NotNull());
    landscape_ = std::make_unique<Landscape>(nullptr, nullptr);
  }
  void TearDown() override { SetWorldFileClock(nullptr); }

  // Writes the world to a file and loads it.
  int Load(const wfw::World& world, const char* name = "world.qtr") {
    const wfw::Bytes bytes = wfw::Write(world);
    const auto path = dir_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    return landscape_->LoadWorld(path.string().c_str(), worldClass_);
  }
  LSError LoadBytes(const wfw::Bytes& bytes) {
    QIStrStream in(bytes.data(), uint32_t(bytes.size()));
    return landscape_->LoadBinaryWorld(in, worldClass_.GetPointer());
  }

  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
  ParamFile config_;
  ParamEntryPtr worldClass_;
  std::unique_ptr<Landscape> landscape_;
};

uint16_t OldGeography(uint32_t v) {
  static const uint16_t kLevel[4] = {0, 0, 1, 3};
  const uint32_t w = v & 3;
  return uint16_t((v & ~0x63u) | kLevel[w] | (w << 5));
}

struct VersionCase {
  const char* name;
  int version;
  bool treeGrids;
};

}  // namespace

TEST_F(WorldFileTest, LoadsEveryVersionWrittenFromTheFormat) {
  const VersionCase cases[] = {
      {"version 3, LZSS", 3, false},
      {"version 17, LZSS, tree grids", 17, true},
      {"version 24, LZO, tree grids", 24, true},
      {"version 24, LZO, uniform grids", 24, false},
      // Both sides of every version boundary of the layout.
      {"version 15", 15, true},
      {"version 18", 18, true},
      {"version 19", 19, true},
      {"version 20", 20, false},
      {"version 21", 21, true},
      {"version 22", 22, true},
      {"version 23", 23, true},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    wfw::World world;
    world.version = c.version;
    world.treeGrids = c.treeGrids;
    if (c.version == 3) {
      // Bit 3 of the stored value goes, bit 4 moves down to bit 3.
      world.geography = [](int x, int z) { return uint32_t((x + z) & 3) | 0x08u | 0x10u; };
    }
    landscape_ = std::make_unique<Landscape>(nullptr, nullptr);
    ASSERT_EQ(Load(world), 0);
    Landscape& land = *landscape_;

    const float landGrid = c.version == 3 ? 40.0f : 50.0f;
    EXPECT_EQ(land.GetWorldVersion(), c.version);
    EXPECT_EQ(land.GetWorldFileFlag(), c.version >= 23);
    EXPECT_EQ(land.GetLandRange(), 8);
    EXPECT_EQ(land.GetTerrainRange(), 16);
    EXPECT_FLOAT_EQ(land.GetLandGrid(), landGrid);
    EXPECT_FLOAT_EQ(land.GetTerrainVertexSpacing(), landGrid / 2);
    for (int z = 0; z < 16; z += 5) {
      for (int x = 0; x < 16; x += 3) EXPECT_FLOAT_EQ(land.Heights().Height(x, z), world.height(x, z)) << x << "," << z;
    }
    EXPECT_FLOAT_EQ(land.SurfaceY(5 * landGrid / 2, 3 * landGrid / 2), 5 + 1.5f - 3);
    EXPECT_FLOAT_EQ(land.GetMaxTerrainHeight(), world.height(15, 15));

    for (int z = 0; z < 8; z++) {
      for (int x = 0; x < 8; x++) {
        const int sx = c.treeGrids || c.version == 3 ? x : 0, sz = c.treeGrids || c.version == 3 ? z : 0;
        uint32_t g = world.geography(sx, sz);
        if (c.version == 3) g = (g & 7) | ((g >> 4) << 3);
        const uint16_t geography = c.version <= 18 ? OldGeography(g) : uint16_t(g);
        ASSERT_EQ(land.GetGeographyGrid().Get(x, z), geography) << x << "," << z;
        ASSERT_EQ(land.GetGeography(x, z), geography);
        ASSERT_EQ(land.GetEnvironment(x, z), uint8_t(world.environment(sx, sz)));
        ASSERT_EQ(land.GetMaterialIndex().Get(x, z), world.texture(sx, sz));
      }
    }
    if (c.version == 17) {
      // Stored levels 1, 2 and 3 in bits 0-1: the two-bit code there, the level in bits 5-6.
      EXPECT_EQ(land.GetGeography(1, 0), 0x20);
      EXPECT_EQ(land.GetGeography(1, 1), 0x41);
      EXPECT_EQ(land.GetGeography(3, 0), 0x63);
    }
    const auto& grass = land.GetGrassMapData();
    ASSERT_EQ(grass.size(), 256u);
    EXPECT_EQ(grass[size_t(3 * 16 + 5)], c.version >= 18 ? 8 : 0);
    EXPECT_EQ(land.GetLayerIndex()[size_t(1 * 16 + 2)], c.version >= 22 ? 3 : 0);
    ASSERT_EQ(land.GetLandMaterials().Size(), 2);

    bool mount = false;
    for (const LandscapeLocation& l : land.GetDefaultLocations().Records()) {
      if (l.type == RStringCT("Mount") && l.position.x == 100 && l.position.z == 200 && l.importance == 42) mount = true;
    }
    EXPECT_TRUE(mount);
    EXPECT_EQ(land.GetLastObjectId(), 3);

    if (c.version == 3) {
      // The objects are created at once; no streaming, no roads of the file.
      EXPECT_EQ(land.GetObjectRectIndex(), nullptr);
      ASSERT_NE(land.GetRoadNet(), nullptr);
      EXPECT_EQ(land.GetRoadNet()->LinkCount(), 0);
      const Object* house = land.NearestObject(Vector3(60, 0, 70), 1.0f, nullptr);
      ASSERT_NE(house, nullptr);
      EXPECT_EQ(house->GetKind(), KindPrimary);
      continue;
    }
    // The streaming layout: the cell of objects 2 and 3, read through the kept stream.
    const ObjectRectIndex* index = land.GetObjectRectIndex();
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->ModelNames().Size(), 2);
    EXPECT_STREQ(index->ModelNames()[1].CStr(), "data3d\\tree.t3d");
    int32_t start = 0, end = 0;
    ASSERT_TRUE(index->CellRange(6, 2, start, end));
    EXPECT_EQ(end - start, 2 * 60);
    ASSERT_TRUE(index->CellRange(0, 0, start, end));
    EXPECT_EQ(start, end);
    QIStream* stream = land.GetWorldStream();
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(index->CellRange(6, 2, start, end));
    stream->Seek(start);
    SerializeBinStream f(stream);
    for (int32_t id : {2, 3}) {
      StaticObjectRecord record;
      ASSERT_EQ(ReadObjectRecord(f, index->ModelNames(), true, false, record), ObjectRecordRead::kRecord);
      EXPECT_EQ(record.fileId, id);
      EXPECT_EQ(record.modelIndex, 1);
      EXPECT_EQ(record.shapeParam, 2);
      EXPECT_FLOAT_EQ(record.transform.Position().x, id == 2 ? 310.0f : 320.0f);
    }
    EXPECT_EQ(stream->Tell(), end);
    ASSERT_NE(land.GetMapObjectRectIndex(), nullptr);
    EXPECT_EQ(land.GetMapObjectRectIndex()->End(), index->End());

    ASSERT_NE(land.GetRoadNet(), nullptr);
    ASSERT_EQ(land.GetRoadNet()->Links(2, 3).Size(), 1);
    const RoadLink& road = land.GetRoadNet()->Links(2, 3)[0];
    EXPECT_EQ(road.objectId, 7);
    ASSERT_EQ(road.points.Size(), 2);
    EXPECT_FLOAT_EQ(road.points[1].x, 140.0f);
    // Point types from version 24, the model and transform from version 16.
    EXPECT_EQ(road.pointTypes[1], c.version > 23 ? 2 : -1);
    if (c.version >= 16) {
      EXPECT_STREQ(road.model.CStr(), "data3d\\road.t3d");
      EXPECT_FLOAT_EQ(road.transform.Position().z, 155.0f);
    } else {
      EXPECT_TRUE(road.model.IsEmpty());
    }

    ASSERT_EQ(land.GetStartCells().Size(), 1);
    EXPECT_EQ(land.GetStartCells()[0].x, 1);
    EXPECT_EQ(land.GetStartCells()[0].z, 1);
    ASSERT_EQ(land.GetClassEntries().Size(), 1);
    EXPECT_STREQ(land.GetClassEntries()[0].className.CStr(), "Land_house");
  }
}

TEST_F(WorldFileTest, TextureIndicesNameTheirSegmentsRepresentative) {
  wfw::World world;
  world.materials = {"", "data\\p_003-004_n_a.kvmat", "data\\p_003-004_a.kvmat"};
  world.texture = [](int x, int z) { return uint32_t(x == 7 && z == 7 ? 5 : x < 4 ? 1 : 2); };
  ASSERT_EQ(Load(world), 0);
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) EXPECT_EQ(landscape_->GetMaterialIndex().Get(x, z), x == 7 && z == 7 ? 0 : 2);
  }
  EXPECT_TRUE(log_.AnyContains("Bad land texture on 7,7"));
  const auto& materials = landscape_->GetLandMaterials();
  ASSERT_EQ(materials.Size(), 3);
  EXPECT_TRUE(materials[0].IsNull());
  EXPECT_TRUE(materials[1].IsNull());  // never loaded: its segment has a representative
  EXPECT_TRUE(materials[2].NotNull());
}

TEST_F(WorldFileTest, TheMaterialTableHoldsOnlyWhatTheCellsCanReferTo) {
  // 70,000 names; the cells' 16-bit indices reach the first 65,536 slots (slot 0 empty).
  wfw::World world;
  world.materials.assign(70000, "x");
  world.materials[0] = "";
  world.materials[1] = "data\\grass.kvmat";
  world.texture = [](int x, int) { return uint32_t(x == 0 ? 0xFFFF : 1); };
  ASSERT_EQ(Load(world), 0);
  EXPECT_EQ(landscape_->GetLandMaterials().Size(), 0x10000);
  EXPECT_TRUE(log_.AnyContains("Materials: 70000 in the file, the cells can refer to the first 65536"));
  EXPECT_EQ(landscape_->GetMaterialIndex().Get(0, 3), 0xFFFF);
  EXPECT_TRUE(landscape_->GetLandMaterials()[1].NotNull());
  // What follows the names is read as before.
  EXPECT_NE(landscape_->GetObjectRectIndex(), nullptr);
}

// A texture index names a slot of the file's material table: the last slot is taken, the one
// past it is refused and the square falls back to slot 0.
TEST_F(WorldFileTest, ATextureIndexPastTheMaterialTableIsRefused) {
  wfw::World world;
  world.materials = {"", "data\\grass.kvmat", "data\\rock.kvmat", "data\\sand.kvmat"};
  world.texture = [](int x, int z) { return uint32_t(z == 7 ? (x == 0 ? 4 : x == 1 ? 3 : 5) : 1 + (x & 1)); };
  ASSERT_EQ(Load(world), 0);
  EXPECT_EQ(landscape_->GetMaterialIndex().Get(1, 7), 3);
  EXPECT_EQ(landscape_->GetMaterialIndex().Get(0, 7), 0);
  EXPECT_EQ(landscape_->GetMaterialIndex().Get(2, 7), 0);
  EXPECT_EQ(landscape_->GetMaterialIndex().Get(3, 6), 2);
  EXPECT_EQ(landscape_->GetMaterialIndex().Get(2, 6), 1);
  EXPECT_TRUE(log_.AnyContains("Bad land texture on 0,7"));
  EXPECT_FALSE(log_.AnyContains("Bad land texture on 1,7"));
  EXPECT_EQ(landscape_->GetLandMaterials().Size(), 4);
}

// The segment layout is chosen again once the file's materials and heights are in: tiled terrain
// materials (one layered material on every square: a tile of 16 squares) give segments of 8
// squares, and their height bounds are those of the loaded heights, not of the zeroed grid the
// world configuration leaves.
TEST_F(WorldFileTest, SegmentBoundsFollowTheLoadedHeights) {
  Ref<TexMaterial> tiles = GTexMaterialBank().New("data\\tiles.kvmat");
  tiles->Load();  // no file: the defaults, marked loaded
  tiles->SetPixelShaderID(PSTerrainX);
  wfw::World world;
  world.landRange = 16;
  world.terrainRange = 32;
  world.materials = {"", "data\\tiles.kvmat"};
  world.texture = [](int, int) { return uint32_t(1); };
  // A 40 m hill in the first segment's squares, 1 m everywhere else.
  world.height = [](int x, int z) { return x < 16 && z < 16 ? 40.0f : 1.0f; };
  ASSERT_EQ(Load(world), 0);
  ASSERT_EQ(landscape_->GetLandMaterials()[1].GetRef(), tiles.GetRef());
  EXPECT_EQ(landscape_->GetSegmentSize(), 8);
  const SegmentHeightTable& bounds = landscape_->GetSegmentHeights();
  ASSERT_EQ(bounds.Width(), 2);
  ASSERT_EQ(bounds.Height(), 2);
  EXPECT_EQ(bounds.At(0, 0).maximum, 40.0f);
  EXPECT_EQ(bounds.At(0, 0).minimum, 1.0f);  // its far edges meet the low ground
  EXPECT_EQ(bounds.At(1, 1).maximum, 1.0f);
  EXPECT_EQ(bounds.At(1, 1).minimum, 1.0f);
  // A world configuration alone leaves no bounds (nothing is culled by them).
  landscape_->LoadWorldConfig(worldClass_.GetPointer());
  EXPECT_EQ(landscape_->GetSegmentHeights().Width(), 0);
}

// A world of 50 m squares and no tiled materials would take segments of 12 squares a side, more
// land-shadow cells (144) than the terrain drawing hands the engine: it takes 8.
TEST_F(WorldFileTest, SegmentsStayWithinTheTerrainDrawingsShadowGrid) {
  wfw::World world;
  world.landRange = 32;
  world.terrainRange = 32;
  ASSERT_EQ(Load(world), 0);
  const int size = landscape_->GetSegmentSize();
  EXPECT_EQ(size, 8);
  EXPECT_LE(size * size, 143);
}

TEST_F(WorldFileTest, FestiveDaysReplaceTheSpruceModel) {
  wfw::World world;
  world.models = {"data3d\\house.t3d", "DATA3D\\Str_Smrcicicek.t3d"};
  // The 24th and 25th of December (month 12, day 24 or 25), not the days next to them nor
  // those days of another month.
  struct Case {
    WorldFileClock clock;
    bool festive;
  };
  const Case cases[] = {{[] { return WorldFileDate{12, 24}; }, true},  {[] { return WorldFileDate{12, 25}; }, true},
                        {[] { return WorldFileDate{12, 23}; }, false}, {[] { return WorldFileDate{12, 26}; }, false},
                        {[] { return WorldFileDate{11, 24}; }, false}, {[] { return WorldFileDate{1, 25}; }, false}};
  for (const Case& c : cases) {
    SetWorldFileClock(c.clock);
    ASSERT_EQ(Load(world), 0);
    EXPECT_STREQ(landscape_->GetObjectRectIndex()->ModelNames()[1].CStr(),
                 c.festive ? "data3d\\pa_sx.t3d" : "DATA3D\\Str_Smrcicicek.t3d")
        << c.clock().month << "/" << c.clock().day;
  }
}

TEST_F(WorldFileTest, AnObjectBlockOfSizeMinusOneTurnsStreamingOff) {
  wfw::World world;
  world.objectBlockSize = -1;
  ASSERT_EQ(Load(world), 0);
  EXPECT_EQ(landscape_->GetObjectRectIndex(), nullptr);
  EXPECT_EQ(landscape_->GetStartCells().Size(), 0);
}

TEST_F(WorldFileTest, RefusesDamagedFilesWithTheirMessages) {
  struct Case {
    const char* name;
    std::function<void(wfw::World&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"version 25", [](wfw::World& w) { w.version = 25; }, "Bad version 25 in landscape"},
      {"version 14", [](wfw::World& w) { w.version = 14; }, "Bad version 14 in landscape"},
      {"peak count", [](wfw::World& w) { w.peakCount = 1 << 28; }, "Peaks: count 268435456 exceeds the data left"},
      {"material count", [](wfw::World& w) { w.materialCount = 0x7fffffff; }, "Materials: count 2147483647 exceeds the data left"},
      {"model count", [](wfw::World& w) { w.modelCount = 1 << 30; }, "Model names: count 1073741824 exceeds the data left"},
      {"class entry count", [](wfw::World& w) { w.classEntryCount = 1 << 20; }, "Class entries: count 1048576 exceeds the data left"},
      {"negative material count", [](wfw::World& w) { w.materialCount = INT32_MIN; }, "Materials: bad count -2147483648"},
      {"tree too deep", [](wfw::World& w) { w.deepGeography = true; }, "Tree grid: node below the last level (3 of 2)"},
      {"road block too long", [](wfw::World& w) { w.roadBlockSizeDelta = 1 << 20; }, "exceed the data"},
      {"road block too short", [](wfw::World& w) { w.roadBlockSizeDelta = -4; }, "the road block runs past its"},
      {"object offset beyond its block", [](wfw::World& w) { w.cell00ObjectOffset = INT32_MAX; },
       "World file: object offset 2147483647 of cell 0,0 outside its block of 180 bytes"},
      {"negative object offset", [](wfw::World& w) { w.cell00ObjectOffset = -2; },
       "World file: object offset -2 of cell 0,0 outside its block"},
      {"LZSS checksum", [](wfw::World& w) {
         w.version = 17;
         w.badChecksum = true;
       }, "Checksum"},
      {"version 3 model index", [](wfw::World& w) {
         w.version = 3;
         w.objects[1].model = 9;
       }, "Object 2: model index 9 outside the 2 model names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wfw::World world;
    c.damage(world);
    landscape_ = std::make_unique<Landscape>(nullptr, nullptr);
    test_support::RecordingFrameFunctions log;
    EXPECT_EQ(Load(world), 12);
    EXPECT_TRUE(log.AnyContains(c.message));
    EXPECT_EQ(landscape_->GetObjectRectIndex(), nullptr);
  }
  // Dimensions are checked before anything is sized from them: the head alone shows it.
  struct Head {
    int land, landZ, terrain, terrainZ;
    const char* message;
  } heads[] = {
      {2048, 2048, 4096, 4096, "Landscape dimensions 2048x2048 (terrain 4096x4096) out of range"},
      {64, 64, 8192, 8192, "Landscape dimensions 64x64 (terrain 8192x8192) out of range"},
      {32, 32, 16, 16, "Landscape dimensions 32x32 (terrain 16x16) out of range"},
      {12, 12, 16, 16, "Landscape dimensions 12x12 not power of 2"},
      {8, 16, 16, 16, "Landscape dimensions 8x16 not rectangular"},
      {8, 8, 16, 32, "Terrain dimensions 16x32 not rectangular"},
      {8, 8, 0, 0, "Terrain dimensions 0x0 not power of 2"},
  };
  const int landRange = landscape_->GetLandRange();
  for (const Head& h : heads) {
    SCOPED_TRACE(h.message);
    test_support::RecordingFrameFunctions log;
    wfw::Out out(true);
    out.Raw({'Q', 'T', 'R', 'W'});
    out.I32(24);
    out.I32(h.land);
    out.I32(h.landZ);
    out.I32(h.terrain);
    out.I32(h.terrainZ);
    out.F32(50.0f);
    EXPECT_EQ(LoadBytes(out.bytes), LSUnsupportedFormat);
    EXPECT_TRUE(log.AnyContains(h.message));
    EXPECT_EQ(landscape_->GetLandRange(), landRange);  // nothing changed
  }
  // A terrain that the data left cannot hold is not sized.
  {
    test_support::RecordingFrameFunctions log;
    wfw::Out out(true);
    out.Raw({'Q', 'T', 'R', 'W'});
    for (int32_t v : {24, 1024, 1024, 4096, 4096}) out.I32(v);
    out.F32(50.0f);
    out.Raw(wfw::Bytes(1000, 0));
    EXPECT_EQ(LoadBytes(out.bytes), LSUnsupportedFormat);
    EXPECT_TRUE(log.AnyContains("Heights: block of 67108864 bytes cannot come from the"));
    EXPECT_EQ(landscape_->Heights().Size(), 16);
  }
  wfw::World world;
  world.version = 25;
  EXPECT_EQ(LoadBytes(wfw::Write(world)), LSStructure);
  EXPECT_EQ(LoadBytes({'W', 'R', 'T', 'Q', 24, 0, 0, 0}), LSFileNotFound);
}

TEST_F(WorldFileTest, AGridOfNoCellSizeIsRefusedBeforeAnythingChanges) {
  Landscape land(nullptr, nullptr);
  const int range = land.GetLandRange(), terrain = land.GetTerrainRange();
  const float grid = land.GetLandGrid(), spacing = land.GetTerrainVertexSpacing();
  for (float size : {0.0f, -50.0f, std::nanf("")}) {
    SCOPED_TRACE(size);
    {
      test_support::RecordingFrameFunctions log;
      EXPECT_FALSE(land.Init(64, 64, 128, 128, size));
      EXPECT_TRUE(log.AnyContains("Landscape cell size"));
    }
    {
      test_support::RecordingFrameFunctions log;
      land.SetGridSize(size);
      EXPECT_TRUE(log.AnyContains("Landscape cell size"));
    }
    EXPECT_EQ(land.GetLandRange(), range);
    EXPECT_EQ(land.GetTerrainRange(), terrain);
    EXPECT_EQ(land.GetLandGrid(), grid);
    EXPECT_EQ(land.GetTerrainVertexSpacing(), spacing);
  }
}

TEST_F(WorldFileTest, FilesWithoutTheMagicOrThatCannotBeOpenedAreFatal) {
  const auto path = dir_.WriteFile("other.qtr", "8WVK and the rest");
  EXPECT_EQ(landscape_->LoadWorld(path.string().c_str(), worldClass_), 12);
  EXPECT_EQ(log_.Errors().size(), 1u);
  EXPECT_TRUE(log_.AnyContains("Cannot load world '" + path.string() + "'"));
  EXPECT_EQ(landscape_->LoadWorld((dir_.Str() + "/missing.qtr").c_str(), worldClass_), 12);
  EXPECT_TRUE(log_.AnyContains("missing.qtr'"));
  // A world that cannot be opened leaves no index naming cells of the previous world's file.
  const wfw::Bytes good = wfw::Write(wfw::World{});
  const auto goodPath = dir_.WriteFile("good.qtr", std::string(good.begin(), good.end()));
  ASSERT_EQ(landscape_->LoadWorld(goodPath.string().c_str(), worldClass_), 0);
  ASSERT_NE(landscape_->GetObjectRectIndex(), nullptr);
  EXPECT_EQ(landscape_->LoadWorld((dir_.Str() + "/missing.qtr").c_str(), worldClass_), 12);
  EXPECT_EQ(landscape_->GetObjectRectIndex(), nullptr);
  EXPECT_EQ(landscape_->GetMapObjectRectIndex(), nullptr);
  EXPECT_EQ(landscape_->GetWorldStream(), nullptr);
  // A world without a file reads its class alone.
  EXPECT_EQ(landscape_->LoadWorld("Plain", worldClass_), 0);
  EXPECT_STREQ(landscape_->GetWorldName().CStr(), "plain");
}

TEST_F(WorldFileTest, EveryTruncationIsRefused) {
  for (const auto& [version, name] : {std::pair{24, "version 24"}, std::pair{17, "version 17"}, std::pair{3, "version 3"}}) {
    SCOPED_TRACE(name);
    wfw::World world;
    world.version = version;
    const wfw::Bytes whole = wfw::Write(world);
    ASSERT_EQ(LoadBytes(whole), LSOK);
    for (size_t n = 0; n < whole.size(); n += n < 64 || whole.size() - n < 64 ? 1 : 13) {
      const wfw::Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
      test_support::RecordingFrameFunctions log;
      ASSERT_NE(LoadBytes(cut), LSOK) << n << " of " << whole.size();
      // Never refused in silence.
      ASSERT_FALSE(log.Logs().empty() && log.Errors().empty() && log.Warnings().empty() && log.Reports().empty())
          << n << " of " << whole.size();
    }
  }
}

TEST(ObjectRectIndex, StartsAsOneEmptyCellAndResetsToASize) {
  ObjectRectIndex index;
  EXPECT_EQ(index.Offsets().Width(), 1);
  EXPECT_EQ(index.Offsets().Get(0, 0), -1);
  EXPECT_EQ(index.End(), -1);
  index.ModelNames().Add(RStringPooled("a"));
  index.SetEnd(40);
  index.Offsets().Set(0, 0, 4);
  index.Reset(16, 16);
  EXPECT_EQ(index.Offsets().Width(), 16);
  EXPECT_EQ(index.Offsets().Get(15, 15), -1);
  EXPECT_EQ(index.Offsets().Get(0, 0), -1);
  EXPECT_EQ(index.End(), -1);
  EXPECT_EQ(index.ModelNames().Size(), 0);
  int32_t start = 0, end = 0;
  EXPECT_FALSE(index.CellRange(0, 0, start, end));
}

TEST(ObjectRectIndex, CellRangesMustRunForwardWithinTheEnd) {
  // A 4 x 4 index (one level of 4 x 4 cells): cell (x, z) is followed by (x + 1, z), the last
  // cell of a row by the first of the next.
  struct Case {
    const char* name;
    int32_t at10, at20, end;  // offsets of cells (1, 0) and (2, 0), the index's end
    int x, z;
    bool ok;
    int32_t start, stop;
  } cases[] = {
      {"forward", 10, 30, 100, 1, 0, true, 10, 30},
      {"empty cell", 30, 30, 100, 1, 0, true, 30, 30},
      {"backward", 30, 10, 100, 1, 0, false, 0, 0},
      {"beyond the end", 10, 130, 100, 1, 0, false, 0, 0},
      {"last cell up to the end", 10, 30, 100, 3, 3, true, 40, 100},
      {"last cell past the end", 10, 30, 35, 3, 3, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectRectIndex index;
    index.Reset(4, 4);
    for (int z = 0; z < 4; z++)
      for (int x = 0; x < 4; x++) index.Offsets().Set(x, z, 40);
    index.Offsets().Set(0, 0, 0);
    index.Offsets().Set(1, 0, c.at10);
    index.Offsets().Set(2, 0, c.at20);
    index.Offsets().Set(3, 3, 40);
    index.SetEnd(c.end);
    int32_t start = -5, end = -5;
    EXPECT_EQ(index.CellRange(c.x, c.z, start, end), c.ok);
    if (c.ok) {
      EXPECT_EQ(start, c.start);
      EXPECT_EQ(end, c.stop);
    }
  }
  ObjectRectIndex index;
  index.Reset(4, 4);
  int32_t start = 0, end = 0;
  EXPECT_FALSE(index.CellRange(4, 0, start, end));
  EXPECT_FALSE(index.CellRange(0, -1, start, end));
}

TEST(ObjectRectIndex, RecordReaderRefusesWhatTheModelListCannotHold) {
  AutoArray<RStringPooled> names;
  names.Add(RStringPooled("data3d\\house.t3d"));
  struct Case {
    const char* name;
    wfw::Object object;
    int cut;  // bytes removed from the end
    ObjectRecordRead result;
    const char* message;
  } cases[] = {
      {"good", wfw::ObjectAt(4, 0, 1, 2, 3), 0, ObjectRecordRead::kRecord, nullptr},
      {"model index", wfw::ObjectAt(4, 1, 1, 2, 3), 0, ObjectRecordRead::kBad, "Object 4: model index 1 outside the 1 model names"},
      {"negative model", wfw::ObjectAt(4, -1, 1, 2, 3), 0, ObjectRecordRead::kBad, "model index -1"},
      {"negative id", wfw::ObjectAt(-3, 0, 1, 2, 3), 0, ObjectRecordRead::kBad, "Object record: bad id -3"},
      {"truncated", wfw::ObjectAt(4, 0, 1, 2, 3), 1, ObjectRecordRead::kBad, "Object record: count 1 exceeds the data left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::RecordingFrameFunctions log;
    wfw::Out out;
    wfw::ObjectRecord(out, c.object, true);
    out.bytes.resize(out.bytes.size() - size_t(c.cut));
    QIStrStream in(out.bytes.data(), uint32_t(out.bytes.size()));
    SerializeBinStream f(&in);
    StaticObjectRecord record;
    EXPECT_EQ(ReadObjectRecord(f, names, true, false, record), c.result);
    if (c.message) {
      EXPECT_TRUE(log.AnyContains(c.message));
    }
    if (c.result == ObjectRecordRead::kRecord) {
      EXPECT_EQ(f.GetError(), LSOK);
      EXPECT_FLOAT_EQ(record.transform.Position().y, 2.0f);
    } else {
      EXPECT_EQ(f.GetError(), LSUnsupportedFormat);
    }
  }
}

TEST(ObjectRectIndex, RangesSkipTheCellsOutsideAnOddSizedSquare) {
  // The offset tree of an 8 x 8 square spans 16 x 16 cells: after the first row of 4 x 4 blocks
  // inside the square, iteration runs through two blocks outside it before (0, 4). The records
  // of every inside cell follow in that order, 10 bytes a cell.
  ObjectRectIndex index;
  index.Reset(8, 8);
  ASSERT_EQ(index.Offsets().XExtent(), 16);
  std::map<std::pair<int, int>, int32_t> offsets;
  int32_t next = 0;
  for (int x = 0, z = 0; z < index.Offsets().ZExtent(); index.Offsets().Next(x, z)) {
    if (x >= 8 || z >= 8) continue;
    offsets[{x, z}] = next;
    index.Offsets().Set(x, z, next);
    next += 10;
  }
  index.SetEnd(next);
  struct Case {
    int x, z, followX, followZ;
  } cases[] = {{7, 3, 0, 4}, {3, 3, 4, 0}, {7, 7, -1, -1}, {3, 7, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    int32_t start = -5, end = -5;
    ASSERT_TRUE(index.CellRange(c.x, c.z, start, end));
    EXPECT_EQ(start, offsets[std::make_pair(c.x, c.z)]);
    const int32_t follow = c.followX < 0 ? next : offsets[std::make_pair(c.followX, c.followZ)];
    EXPECT_EQ(end, follow);
    EXPECT_EQ(end - start, 10);
  }
}

TEST_F(WorldFileTest, AVersion3WorldRenumbersDoubleIds) {
  wfw::World world;
  world.version = 3;
  world.objects = {wfw::ObjectAt(2, 0, 60, 0, 70), wfw::ObjectAt(2, 1, 310, 0, 120)};
  test_support::RecordingFrameFunctions log;
  ASSERT_EQ(LoadBytes(wfw::Write(world)), LSOK);
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{"Double id 2 detected (1x)"}));
  std::vector<int> ids;
  const int n = landscape_->GetObjectGridSize();
  for (int z = 0; z < n; z++) {
    for (int x = 0; x < n; x++) {
      if (const ObjectListFull* list = landscape_->GetObjectCell(x, z)) {
        for (const Ref<Object>& o : list->Objects()) ids.push_back(o->GetObjectNumber());
      }
    }
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{2, 3}));
}

namespace {

// The type bank's answers by class name while a test runs: AI types, plain types and no type.
Ref<EntityType> FindTestType(const char* className, const char*) {
  const std::string name = className ? className : "";
  if (name != "Land_tower" && name != "Land_fence" && name != "Land_stays") return Ref<EntityType>();
  Ref<EntityType> type(new EntityType(className));
  type->SetAIType(name != "Land_fence");
  return type;
}

// The class entries of AI types become building entries (static object, type, position); a plain
// type is reported, a class without a type and one whose objects keep their cell loaded add none.
TEST_F(WorldFileTest, ClassEntriesOfAITypesBecomeBuildingEntries) {
  const EntityTypeFinder previous = SetEntityTypeFinder(FindTestType);
  SetLandTypeKeepLoadedTest([](const char* landClass) { return std::string(landClass) == "Land_stays"; });
  wfw::World world;
  world.classEntries = {{"Land_tower", "data3d\\tower.t3d", 60, 2, 70, ObjectId::Static(1, 1, 1).Value()},
                        {"Land_fence", "data3d\\fence.t3d", 20, 0, 30, ObjectId::Static(0, 0, 4).Value()},
                        {"Land_none", "data3d\\none.t3d", 10, 0, 10, 9},
                        {"Land_stays", "data3d\\stays.t3d", 90, 0, 90, ObjectId::Static(2, 2, 6).Value()}};
  const int result = Load(world);
  SetLandTypeKeepLoadedTest(nullptr);
  SetEntityTypeFinder(previous);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(landscape_->GetClassEntries().Size(), 4);
  ASSERT_EQ(landscape_->BuildingEntries().size(), 1u);
  const LandscapeBuildingEntry& tower = landscape_->BuildingEntries()[0];
  EXPECT_STREQ(tower.type->GetName().CStr(), "Land_tower");
  EXPECT_EQ(tower.position.x, 60.0f);
  EXPECT_EQ(tower.position.y, 2.0f);
  EXPECT_EQ(tower.object.GetId(), ObjectId::Static(1, 1, 1));
  EXPECT_TRUE(log_.AnyContains("Non-AI type Land_fence"));
  EXPECT_FALSE(log_.AnyContains("Non-AI type Land_tower"));
  // The objects go, and the entries with them.
  landscape_->ResetObjects();
  EXPECT_TRUE(landscape_->BuildingEntries().empty());
}

}  // namespace
