// The editable world file: worlds written from the format by the test-side writer load through
// Landscape::LoadWorld (the fallback of files without the binary magic), a saved world reads back
// with the test-side reader and loads again with the same heights, materials and objects, and the
// landscape analysis recomputes the same geography, environment and peaks; then the analysis
// rules on small terrains.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "app/diagnostics/app_state.hpp"
#include "app/startup_options.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/landscape.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/editable_world_writer.hpp"

namespace {

namespace ew = editable_world;

bool In(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// An 8 x 8 world of 50 m cells over 16 x 16 vertices: a sea 3 m deep along x < 3, a hill with
// its top at vertex (10, 6) and a second top at (13, 12), three houses.
ew::World SampleWorld() {
  ew::World w;
  for (int z = 0; z < 16; z++) {
    for (int x = 0; x < 16; x++) {
      float h = x < 3 ? -3.0f : 2.0f;
      h += std::max(0.0f, 20.0f - 4.0f * (std::abs(x - 10) + std::abs(z - 6)));
      h += std::max(0.0f, 9.0f - 3.0f * (std::abs(x - 13) + std::abs(z - 12)));
      w.heights.push_back(h);
    }
  }
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) w.materials.push_back(int16_t(x < 2 ? 2 : 1));
  }
  w.names = {"", "data\\grass.kvmat", "data\\sand.kvmat"};
  w.objects = {ew::ObjectAt(1, "data3d\\house.t3d", 60, 2, 70), ew::ObjectAt(2, "data3d\\house.t3d", 310, 2, 120),
               ew::ObjectAt(5, "data3d\\shed.t3d", 320, 2, 110)};
  return w;
}

class EditableWorldTest : public ::testing::Test {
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
  }
  std::unique_ptr<Landscape> Load(const ew::Bytes& bytes, int& result, const char* name = "island.wvk") {
    auto land = std::make_unique<Landscape>(nullptr, nullptr);
    const auto path = dir_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    result = land->LoadWorld(path.string().c_str(), worldClass_);
    return land;
  }
  std::unique_ptr<Landscape> LoadOk(const ew::Bytes& bytes) {
    int result = -1;
    auto land = Load(bytes, result);
    EXPECT_EQ(result, 0);
    return land;
  }
  static std::vector<std::string> Objects(const Landscape& land) {
    std::vector<std::string> out;
    for (int z = 0; z < land.GetLandRange(); z++) {
      for (int x = 0; x < land.GetLandRange(); x++) {
        const ObjectListFull* list = land.GetObjectCell(x, z);
        if (!list) continue;
        for (const Ref<Object>& o : list->Objects()) {
          const Vector3 p = o->Transform().Position();
          char text[160];
          std::snprintf(text, sizeof text, "%d %s (%.1f %.1f %.1f) in %d,%d", o->GetObjectNumber(),
                        o->GetShape() ? o->GetShape()->GetName().CStr() : "-", p.x, p.y, p.z, x, z);
          out.push_back(text);
        }
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<LandscapeLocation> Peaks(const Landscape& land) {
    std::vector<LandscapeLocation> out;
    for (const LandscapeLocation& l : land.GetDefaultLocations().Records()) {
      if (l.type == RStringCT("Mount")) out.push_back(l);
    }
    return out;
  }

  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
  ParamFile config_;
  ParamEntryPtr worldClass_;
};

TEST_F(EditableWorldTest, SavedWorldLoadsBackWithTheSameContentAndAnalysis) {
  const ew::World world = SampleWorld();
  auto land = LoadOk(ew::Write(world));
  ASSERT_EQ(land->GetLandRange(), 8);
  ASSERT_EQ(land->GetTerrainRange(), 16);
  EXPECT_FLOAT_EQ(land->GetLandGrid(), 50.0f);
  EXPECT_FLOAT_EQ(land->Heights().Height(10, 6), world.heights[6 * 16 + 10]);
  EXPECT_FLOAT_EQ(land->GetMaxTerrainHeight(), 22.0f);
  EXPECT_EQ(land->GetMaterialIndex().Get(1, 3), 2);
  ASSERT_EQ(land->GetLandMaterials().Size(), 3);
  EXPECT_EQ(Objects(*land), (std::vector<std::string>{"1 data3d\\house.t3d (60.0 2.0 70.0) in 1,1",
                                                      "2 data3d\\house.t3d (310.0 2.0 120.0) in 6,2",
                                                      "5 data3d\\shed.t3d (320.0 2.0 110.0) in 6,2"}));
  EXPECT_EQ(land->GetLastObjectId(), 5);
  // The analysis ran: sea cells carry their depth, the hill its slope, the two tops are peaks.
  EXPECT_EQ(land->GetGeography(0, 0) & 0x63, 0x63);
  EXPECT_EQ(land->GetGeography(1, 3) & 0x63, 0x60);  // vertices 2 (deep) .. 4 (dry)
  // 4 m per 25 m along both axes: the triangle's steepness is 0.32 x 0.707 = 0.226, class 3.
  EXPECT_EQ((land->GetGeography(4, 3) >> 11) & 7, 3);
  EXPECT_NE(land->GetGeography(1, 1) & 0x8000, 0);
  EXPECT_EQ(EnvironmentWeight(land->GetEnvironment(3, 3), 0), 1.0f);  // within two cells of the sea
  EXPECT_EQ(EnvironmentWeight(land->GetEnvironment(3, 3), 2), 0.0f);
  EXPECT_EQ(EnvironmentWeight(land->GetEnvironment(6, 6), 2), 1.0f);
  const auto peaks = Peaks(*land);
  ASSERT_EQ(peaks.size(), 2u);

  // Saved, the file reads back as the format describes it.
  const auto saved = dir_.Path() / "saved.wvk";
  ASSERT_EQ(land->SaveWorld(saved.string().c_str()), 0);
  const std::string text = dir_.ReadFile("saved.wvk");
  const ew::Bytes bytes(text.begin(), text.end());
  ew::World back;
  ASSERT_TRUE(ew::Read(bytes, back));
  EXPECT_EQ(back.landRange, 8);
  EXPECT_EQ(back.terrainRange, 16);
  EXPECT_EQ(back.landGrid, 50.0f);
  EXPECT_EQ(back.heights, world.heights);
  EXPECT_EQ(back.materials, world.materials);
  EXPECT_EQ(back.names, world.names);
  ASSERT_EQ(back.objects.size(), 3u);
  const auto shed = std::find_if(back.objects.begin(), back.objects.end(), [](const ew::Object& o) { return o.id == 5; });
  ASSERT_NE(shed, back.objects.end());
  EXPECT_EQ(shed->model, "data3d\\shed.t3d");
  EXPECT_EQ(std::vector<float>(shed->transform, shed->transform + 12), std::vector<float>(std::begin(world.objects[2].transform), std::end(world.objects[2].transform)));

  // Loaded again, everything is the same, the derived grids included.
  auto again = LoadOk(bytes);
  EXPECT_EQ(Objects(*again), Objects(*land));
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) {
      ASSERT_EQ(again->GetGeography(x, z), land->GetGeography(x, z)) << x << "," << z;
      ASSERT_EQ(again->GetEnvironment(x, z), land->GetEnvironment(x, z)) << x << "," << z;
    }
  }
  const auto peaksAgain = Peaks(*again);
  ASSERT_EQ(peaksAgain.size(), peaks.size());
  for (size_t i = 0; i < peaks.size(); i++) {
    EXPECT_EQ(peaksAgain[i].position, peaks[i].position);
    EXPECT_EQ(peaksAgain[i].isolation, peaks[i].isolation);
  }
}

TEST_F(EditableWorldTest, OlderVersionsLoadWithTheirOwnLayouts) {
  struct Case {
    int version;
    float landGrid;  // "LandGrid" of the class for versions 2 to 4
    float tolerance;
  };
  const Case cases[] = {{2, 40, 0.023f}, {3, 40, 0.023f}, {4, 40, 0.023f}, {5, 50, 0.023f},
                        {6, 50, 0.023f}, {7, 50, 0.023f}, {8, 50, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ew::World w = SampleWorld();
    w.version = c.version;
    if (c.version <= 4) {
      w.landRange = 16;
      w.materials.assign(256, 1);
    }
    if (c.version == 2) {
      // Cell units for x and z; y above the ground.
      w.objects = {ew::Object{{0, 0, 0, 0, 0, 0, 0, 0, 0, 3.0f, 1.0f, 4.0f}, 0, "data3d\\house.t3d", 0.0f}};
    }
    auto land = LoadOk(ew::Write(w));
    EXPECT_EQ(land->GetLandRange(), w.landRange);
    EXPECT_FLOAT_EQ(land->GetLandGrid(), c.landGrid);
    EXPECT_NEAR(land->Heights().Height(10, 6), 22.0f, c.tolerance);
    EXPECT_EQ(land->GetMaterialIndex().Get(3, 1), 1);
    const auto objects = Objects(*land);
    if (c.version == 2) {
      ASSERT_EQ(objects.size(), 1u);
      const float ground = land->SurfaceY(120, 160);
      char expected[64];
      std::snprintf(expected, sizeof expected, "(120.0 %.1f 160.0)", ground + 1.0f);
      EXPECT_NE(objects[0].find(expected), std::string::npos) << objects[0];
    } else if (c.version == 3) {
      // Ids from the counter, in file order.
      ASSERT_EQ(objects.size(), 3u);
      EXPECT_EQ(objects[0].substr(0, 2), "1 ");
      EXPECT_EQ(land->GetLastObjectId(), 3);
    } else {
      EXPECT_EQ(objects.size(), 3u);
    }
  }
}

TEST_F(EditableWorldTest, BadMaterialIndicesBecomeZeroWithTheirMessages) {
  ew::World w5 = SampleWorld();
  w5.version = 5;
  w5.materials[8 * 2 + 3] = 600;
  auto land = LoadOk(ew::Write(w5));
  EXPECT_EQ(land->GetMaterialIndex().Get(3, 2), 0);
  EXPECT_TRUE(In(log_.Logs(), "Bad texture ID 600 on landscape (3,2)"));

  // Version 6 keeps the index until the table turns out too small for it.
  ew::World w6 = SampleWorld();
  w6.version = 6;
  w6.materials[8 * 2 + 3] = 600;
  w6.materials[8 * 2 + 4] = -4;
  land = LoadOk(ew::Write(w6));
  EXPECT_EQ(land->GetMaterialIndex().Get(3, 2), 0);
  EXPECT_EQ(land->GetMaterialIndex().Get(4, 2), 0);
  EXPECT_TRUE(In(log_.Reports(), "Bad land texture on 3,2"));
  EXPECT_TRUE(In(log_.Logs(), "Bad texture ID -4 on landscape (4,2)"));
  w6.names.resize(601, "");
  w6.materials[8 * 2 + 4] = 1;
  land = LoadOk(ew::Write(w6));
  EXPECT_EQ(land->GetMaterialIndex().Get(3, 2), 600);
}

TEST_F(EditableWorldTest, ObjectRecordsEndAtTheFileEndOrABadLength) {
  ew::World w = SampleWorld();
  w.closingRecord = false;
  ew::Bytes bytes = ew::Write(w);
  bytes.resize(bytes.size() - 10);  // in the middle of the third record
  auto land = LoadOk(bytes);
  EXPECT_EQ(Objects(*land).size(), 2u);

  // A name longer than the file ends the objects too.
  ew::Bytes longName = ew::Write(w);
  const size_t lastLength = longName.size() - std::string("data3d\\shed.t3d").size() - 4;
  longName[lastLength + 3] = 0x7f;
  land = LoadOk(longName);
  EXPECT_EQ(Objects(*land).size(), 2u);
}

// The file carries no grass heights and no dominant layers: the loader computes both for the
// terrain it read (the sample's materials have no layer masks, so no square has a layer).
TEST_F(EditableWorldTest, GrassMapAndLayerMapAreComputedOnLoad) {
  auto land = LoadOk(ew::Write(SampleWorld()));
  EXPECT_EQ(land->GetBuiltGrassMap().size(), 16u * 16u);
  const std::vector<int8_t>& layers = land->GetLayerIndex();
  ASSERT_EQ(layers.size(), 16u * 16u);
  EXPECT_TRUE(std::all_of(layers.begin(), layers.end(), [](int8_t l) { return l == -1; }));
}

TEST_F(EditableWorldTest, RefusedStartsAndShortFiles) {
  const ew::Bytes good = ew::Write(SampleWorld());
  struct Case {
    const char* name;
    ew::Bytes bytes;
  };
  ew::Bytes version9 = good;
  version9[0] = '9';
  ew::Bytes version1 = good;
  version1[0] = '1';
  ew::Bytes huge = good;
  huge[12] = 0x00, huge[13] = 0x10;  // terrain range 4096 in a small file
  huge[16] = 0x00, huge[17] = 0x10;
  const Case cases[] = {{"version 9", version9},
                        {"version 1", version1},
                        {"three bytes", ew::Bytes(good.begin(), good.begin() + 3)},
                        {"ends in the heights", ew::Bytes(good.begin(), good.begin() + 200)},
                        {"ends in the materials", ew::Bytes(good.begin(), good.begin() + 24 + 1024 + 128 + 6)},
                        {"sizes the file cannot hold", huge}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int result = 0;
    Load(c.bytes, result);
    EXPECT_EQ(result, 12);
  }
  EXPECT_TRUE(In(log_.Errors(), "Cannot load world '"));
}

TEST_F(EditableWorldTest, SavingReportsDuplicateIdsAndFailures) {
  for (int id : {7000, 70000}) {
    SCOPED_TRACE(id);
    ew::World w = SampleWorld();
    w.objects = {ew::ObjectAt(id, "data3d\\house.t3d", 60, 2, 70), ew::ObjectAt(id, "data3d\\house.t3d", 110, 2, 70)};
    auto land = LoadOk(ew::Write(w));
    // The load's id check renumbers the second one; the editor can make them equal again.
    for (int z = 0; z < 8; z++) {
      for (int x = 0; x < 8; x++) {
        if (const ObjectListFull* list = land->GetObjectCell(x, z)) {
          for (const Ref<Object>& o : list->Objects()) o->SetObjectNumber(id);
        }
      }
    }
    log_.Clear();
    QOStrStream out;
    land->WriteEditableWorld(out);
    const std::string conflict = "Conflict id " + std::to_string(id);
    EXPECT_EQ(In(log_.Reports(), conflict.c_str()), id < 65536);
    ew::World back;
    ASSERT_TRUE(ew::Read(ew::Bytes(out.str(), out.str() + out.pcount()), back));
    EXPECT_EQ(back.objects.size(), 2u);
  }
  auto land = LoadOk(ew::Write(SampleWorld()));
  const std::string missing = (dir_.Path() / "no such folder" / "out.wvk").string();
  EXPECT_EQ(land->SaveWorld(missing.c_str()), -1);
  EXPECT_TRUE(In(log_.Warnings(), ("Cannot save world '" + missing + "'")));
  EXPECT_EQ(land->GetLandRange(), 8);
  EXPECT_EQ(Objects(*land).size(), 3u);
}

// A save that fails part-way (here: the file size limit stands in for a full disk) answers -1
// and leaves the file saved before untouched, with no partial file beside it.
TEST_F(EditableWorldTest, AFailedSaveKeepsTheFileSavedBefore) {
  auto land = LoadOk(ew::Write(SampleWorld()));
  const std::string before = "the world saved before";
  const auto target = dir_.WriteFile("kept.wvk", before);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 512;  // the sample world needs about 1.5 kB
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = land->SaveWorld(target.string().c_str());
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(In(log_.Warnings(), "Cannot save world '" + target.string() + "'"));
  EXPECT_EQ(dir_.ReadFile("kept.wvk"), before);
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));
  // Saved again with room, the file is replaced and loads back.
  ASSERT_EQ(land->SaveWorld(target.string().c_str()), 0);
  const std::string text = dir_.ReadFile("kept.wvk");
  EXPECT_EQ(Objects(*LoadOk(ew::Bytes(text.begin(), text.end()))), Objects(*land));
}

}  // namespace

namespace {

// A flat world at 2 m whose heights a test changes before loading.
ew::World FlatWorld() {
  ew::World w;
  w.heights.assign(16 * 16, 2.0f);
  w.materials.assign(8 * 8, 0);
  w.names = {""};
  return w;
}

TEST_F(EditableWorldTest, AnalysisDepthSlopeAndPeaks) {
  ew::World w = FlatWorld();
  // Cell (1, 1) covers vertices 2..4: its highest at -0.7 m, its lowest at -3 m.
  for (int z = 2; z <= 4; z++) {
    for (int x = 2; x <= 4; x++) w.heights[size_t(z * 16 + x)] = x == 3 && z == 3 ? -3.0f : -0.7f;
  }
  // A plateau of two equal tops at (10, 10) and (11, 10).
  w.heights[10 * 16 + 10] = w.heights[10 * 16 + 11] = 9.0f;
  auto land = LoadOk(ew::Write(w));
  const uint16_t deep = land->GetGeography(1, 1);
  EXPECT_EQ(deep & 3, 1);
  EXPECT_EQ((deep >> 5) & 3, 3);
  EXPECT_EQ((deep >> 11) & 7, 0);  // no slope class under water
  EXPECT_EQ(land->GetGeography(2, 6), 0);  // flat, dry and empty: nothing
  EXPECT_EQ(land->GetGeography(5, 5), 4 << 11);  // the plateau rises 7 m over 25 m: 0.28
  const auto peaks = Peaks(*land);
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_EQ(peaks[0].position, Vector3(10 * 25.0f, 9.0f, 10 * 25.0f));
  // One location alone: its isolation is the distance to the nearest far corner of the start
  // triangle (W = H = 0, so the corners lie on its position's row and column).
  EXPECT_FLOAT_EQ(peaks[0].isolation, 0.0f);
  // The analysis runs once: the peak marks it done until the peaks are forgotten.
  land->ForgetPeaks();
  EXPECT_TRUE(Peaks(*land).empty());
  EXPECT_EQ(land->GetRoadNet(), nullptr);
  land->AnalyseLandscape();
  EXPECT_EQ(Peaks(*land).size(), 1u);
  land->AnalyseLandscape();
  EXPECT_EQ(Peaks(*land).size(), 1u);

  // Another world loaded into the same landscape without a class is analysed afresh.
  w.heights[10 * 16 + 10] = w.heights[10 * 16 + 11] = 2.0f;
  w.heights[3 * 16 + 12] = 5.0f;
  const ew::Bytes other = ew::Write(w);
  const auto path = dir_.WriteFile("other.wvk", std::string(other.begin(), other.end()));
  ASSERT_EQ(land->LoadWorld(path.string().c_str(), ParamEntryPtr()), 0);
  const auto otherPeaks = Peaks(*land);
  ASSERT_EQ(otherPeaks.size(), 1u);
  EXPECT_EQ(otherPeaks[0].position, Vector3(12 * 25.0f, 5.0f, 3 * 25.0f));
  EXPECT_EQ(land->GetGeography(5, 5), 0);
}

TEST_F(EditableWorldTest, EnvironmentWeightsRoundToThirds) {
  struct Case {
    float weight;
    float stored;
  };
  for (const Case& c : {Case{0.5f, 2.0f / 3}, Case{0.1f, 0.0f}, Case{0.2f, 1.0f / 3}, Case{1.4f, 1.0f}, Case{-1.0f, 0.0f}}) {
    SCOPED_TRACE(c.weight);
    const uint8_t byte = SetEnvironmentWeight(0xff, 1, c.weight);
    EXPECT_FLOAT_EQ(EnvironmentWeight(byte, 1), c.stored);
    EXPECT_EQ(byte & ~0x0c, 0xf3);  // the other types keep their levels
  }
  EXPECT_EQ(EnvironmentWeight(0xff, 4), 0.0f);
  EXPECT_TRUE(In(log_.Reports(), "Bad EnvType"));
}

TEST_F(EditableWorldTest, ReplaceObjectsSwapsModelsAndGivesNewIds) {
  ASSERT_EQ(config_test::ParseText(MainConfig(), R"(
class CfgWorlds {
  class swapped {
    class ReplaceObjects {
      class Hut { replace = "data3d\hut.t3d"; with[] = {"data3d\left.t3d", "", "data3d\right.t3d"}; };
      class Post { replace = "data3d\post.t3d"; with[] = {"data3d\pole.t3d"}; center = 1; };
    };
  };
};
)"),
            0);
  ew::World w = FlatWorld();
  w.objects = {ew::ObjectAt(4, "data3d\\hut.t3d", 60, 2, 70), ew::ObjectAt(9, "data3d\\post.t3d", 130, 2, 140),
               ew::ObjectAt(6, "data3d\\house.t3d", 210, 2, 70)};
  int result = -1;
  auto land = Load(ew::Write(w), result, "swapped.wvk");
  MainConfig().Clear();
  ASSERT_EQ(result, 0);
  EXPECT_EQ(Objects(*land), (std::vector<std::string>{"10 data3d\\right.t3d (60.0 2.0 70.0) in 1,1",
                                                      "4 data3d\\left.t3d (60.0 2.0 70.0) in 1,1",
                                                      "6 data3d\\house.t3d (210.0 2.0 70.0) in 4,1",
                                                      "9 data3d\\pole.t3d (125.0 2.0 125.0) in 2,2"}));
}

// The class the analysis reads is the current world's, else the file's name; the terrain
// editor's worlds without a class keep an empty geography but still get their peaks.
TEST_F(EditableWorldTest, AnalysisTakesTheCurrentWorldsClassAndEditorWorldsWithoutOne) {
  ASSERT_EQ(config_test::ParseText(MainConfig(), R"(
class CfgWorlds {
  class current { class ReplaceObjects { class Hut { replace = "data3d\hut.t3d"; with[] = {"data3d\left.t3d"}; }; }; };
};
)"),
            0);
  ew::World w = FlatWorld();
  for (int z = 2; z <= 4; z++) {
    for (int x = 2; x <= 4; x++) w.heights[size_t(z * 16 + x)] = -3.0f;
  }
  w.heights[10 * 16 + 10] = 9.0f;
  w.objects = {ew::ObjectAt(4, "data3d\\hut.t3d", 60, 2, 70)};
  const std::string savedName = GStartupOptions.WorldName;
  const bool savedViewer = ViewerMode();
  struct Case {
    const char* current;
    bool viewer;
    bool geography;
    const char* object;
  };
  const Case cases[] = {
      {"current", false, true, "data3d\\left.t3d"},  // the file's own name "island" has no class
      {"", false, true, "data3d\\hut.t3d"},
      {"", true, false, "data3d\\hut.t3d"},       // the editor's world "island" has no class
      {"current", true, true, "data3d\\left.t3d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + (c.viewer ? " viewer" : ""));
    GStartupOptions.WorldName = c.current;
    SetViewerMode(c.viewer);
    auto land = LoadOk(ew::Write(w));
    EXPECT_EQ(land->GetGeography(1, 1) != 0, c.geography);
    EXPECT_EQ(land->GetGeography(1, 1) & 0x8000, c.geography ? 0x8000 : 0);
    ASSERT_EQ(Objects(*land).size(), 1u);
    EXPECT_NE(Objects(*land)[0].find(c.object), std::string::npos) << Objects(*land)[0];
    EXPECT_EQ(Peaks(*land).size(), 1u);
  }
  GStartupOptions.WorldName = savedName;
  SetViewerMode(savedViewer);
  MainConfig().Clear();
}

// Locations are isolated within the list of their draw style only.
TEST_F(EditableWorldTest, IsolationIsMeasuredWithinEachDrawStyle) {
  Landscape land(nullptr, nullptr);
  auto add = [&](float x, float importance, int style, const char* text) {
    LandscapeLocation l;
    l.position = Vector3(x, 0.0f, 0.0f);
    l.type = "Town";
    l.importance = importance;
    l.drawStyle = style;
    l.text = text;
    land.GetLocationIndex().Add(l);
  };
  add(0.0f, 2.0f, 3, "a");
  add(100.0f, 1.0f, 3, "b");
  add(10.0f, 3.0f, 0, "c");
  land.ComputeLocationIsolation();
  std::vector<std::pair<std::string, float>> got;
  for (const LandscapeLocation& l : land.GetDefaultLocations().Records()) got.emplace_back(l.text.CStr(), l.isolation);
  ASSERT_EQ(got.size(), 3u);
  // "a" is first of its list: the nearest corner of the start triangle, (50, 150); "b" is 100 m
  // from "a"; "c" alone sits on the corners of its flat triangle.
  EXPECT_FLOAT_EQ(got[0].second, std::hypot(50.0f, 150.0f));
  EXPECT_FLOAT_EQ(got[1].second, 100.0f);
  EXPECT_FLOAT_EQ(got[2].second, 0.0f);
}

}  // namespace
