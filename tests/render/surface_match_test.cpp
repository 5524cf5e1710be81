#include "render/surface_match.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "render_base/surface_info.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

TEST(FilesMatch, MatchTable) {
  struct Case {
    const char* files;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"grass", "grass", true},
      {"grass", "grasss", false},
      {"gras?", "grass", true},
      {"gras?", "grasx", true},
      {"gras?", "gras", false},
      {"gr*", "gr", true},
      {"gr*", "grxyz", true},
      {"gr*", "g", false},
      {"grass", "GRASS", false},  // case counts
      {"grass??????", "grass", true},  // through the shortened pattern
      {"grass?????", "grass", false},  // five only
      {"grass?x????", "grass", false}, // the six are not all "?"
      {"gra????????", "grass", true},  // shortened to "gra??"
      {"grd??????", "grs", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FilesMatch(c.files, c.name), c.matches) << c.files << " " << c.name;
  // The shortened pattern only below 262 characters.
  for (size_t length : {255u, 256u}) {
    const std::string name(length, 'a');
    EXPECT_EQ(FilesMatch((name + "??????").c_str(), name.c_str()), length < 256) << length;
  }
}

// Every way of giving the stars their runs, tried in turn: the meaning GlobMatch must keep.
bool ReferenceGlob(const char* name, const char* pattern) {
  if (*pattern == 0) return *name == 0;
  if (*pattern == '*') {
    for (const char* n = name;; n++) {
      if (ReferenceGlob(n, pattern + 1)) return true;
      if (*n == 0) return false;
    }
  }
  if (*name == 0) return false;
  const bool same = *pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                           std::tolower(static_cast<unsigned char>(*name));
  return same && ReferenceGlob(name + 1, pattern + 1);
}

TEST(GlobMatch, MatchTableAndExhaustiveAgreement) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"data\\sand_01.taa", "*\\sand_*", true},
      {"ca\\world\\SAND_dry.taa", "*\\sand_*", true},  // any folder, any case
      {"data\\quicksand_01.taa", "*\\sand_*", false},
      {"sand_01.taa", "*\\sand_*", false},  // no folder
      {"abc", "a?c", true},
      {"abc", "a*", true},
      {"abc", "*", true},
      {"", "*", true},
      {"", "?", false},
      {"abc", "abcd", false},
      {"abcd", "abc", false},
      {"a*b", "a*b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(GlobMatch(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
  // Every name and pattern of up to 5 characters over {a, B, *, ?} (names over {a, b, A}).
  const char patternChars[] = {'a', 'B', '*', '?'};
  const char nameChars[] = {'a', 'b', 'A'};
  std::function<void(std::string, int, std::function<void(const std::string&)>, const char*, int)> each =
      [&](std::string s, int left, std::function<void(const std::string&)> f, const char* chars, int n) {
        f(s);
        if (left == 0) return;
        for (int i = 0; i < n; i++) each(s + chars[i], left - 1, f, chars, n);
      };
  int mismatches = 0;
  each("", 5, [&](const std::string& pattern) {
    each("", 4, [&](const std::string& name) {
      if (GlobMatch(name.c_str(), pattern.c_str()) != ReferenceGlob(name.c_str(), pattern.c_str())) {
        if (mismatches++ < 5) ADD_FAILURE() << "'" << name << "' '" << pattern << "'";
      }
    }, nameChars, 3);
  }, patternChars, 4);
  EXPECT_EQ(mismatches, 0);
}

TEST(GlobMatch, HostilePatternStaysPolynomial) {
  // Stars before a letter the name lacks: trying every run would take about n^k steps.
  const std::string name(4000, 'a');
  std::string pattern;
  for (int i = 0; i < 40; i++) pattern += "a*";
  pattern += "b";
  EXPECT_FALSE(GlobMatch(name.c_str(), pattern.c_str()));
  EXPECT_TRUE(GlobMatch((name + "b").c_str(), pattern.c_str()));
}

// The surfaces of a small main configuration.
class SurfaceInfoTest : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), R"cfg(
class CfgSurfaceCharacters {
  class SixNoNames { probability[] = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1}; };
  class TwoNamed { probability[] = {0.2, 0.3}; names[] = {"GrassTall", "Flower"}; };
  class FewerNames { probability[] = {0.2, 0.3, 0.1}; names[] = {"a", "b"}; };
  class MoreNames { probability[] = {0.25, 0.5}; names[] = {"Fern", "Moss", "Extra"}; };
};
class CfgSurfaces {
  class Sand {
    pattern = "*\sand_*"; files = "ignored*";
    rough = 0.1; dust = 0.8; soundEnviron = "Sand"; impact = "hitSand"; isWater = 0;
    bulletPenetrability = 500; thickness = 20; soundHit = "METAL"; character = "TwoNamed";
  };
  class Grass {
    files = "grass??????";
    rough = 0.2; dust = 0.3; soundEnviron = "drygrass"; impact = "hitGround"; isWater = 0;
    bulletPenetrabilityWithThickness = 250; bulletPenetrability = 500; character = "SixNoNames";
  };
  class Gr { files = "gr*"; rough = 0.3; dust = 0; soundEnviron = "gravel"; impact = ""; isWater = 0;
             soundHit = "squeak"; character = "FewerNames"; };
  class Water { files = "sea_*"; rough = 0; dust = 0; soundEnviron = "water"; impact = "hitWater"; isWater = 1;
                heightMap = "#(AI,8,8,1)POINT()"; };
  class Default { files = "default"; rough = 0.5; dust = 0.5; soundEnviron = "road"; impact = "x"; isWater = 0;
                  terrainClutterFactor = 0.25; character = "MoreNames"; };
  value = 1;
};
)cfg"),
              0);
  }
  void TearDown() override {
    GSurfaceInfoTable().Load(nullptr);
    MainConfig().Clear();
  }
  SurfaceInfoTable& LoadTable() {
    ParamEntryPtr surfaces = MainConfig().FindEntry("CfgSurfaces");
    GSurfaceInfoTable().Load(surfaces.GetPointer());
    return GSurfaceInfoTable();
  }
};

TEST_F(SurfaceInfoTest, TexturesFindPatternThenFilesThenDefault) {
  test_support::RecordingFrameFunctions log;
  SurfaceInfoTable& table = LoadTable();
  ASSERT_EQ(table.Size(), 5);
  EXPECT_STREQ(table.Get(0)->GetName().CStr(), "#Sand");
  EXPECT_STREQ(table.Get(0)->GetClassName().CStr(), "Sand");
  EXPECT_TRUE(table.Get(0)->GetFiles().IsEmpty());  // the pattern wins
  struct Case {
    const char* texture;
    const char* surface;  // class name; null for the empty surface
  } const cases[] = {
      {"data\\desert\\SAND_01.taa", "Sand"},  // pattern on the whole name, any case
      {"sand_01.taa", "Default"},            // no folder for the pattern, no files pattern: "default"
      {"data\\grass.taa", "Grass"},          // six '?' shortened away
      {"data\\grassy.taa", "Gr"},            // "grass??????" is 5 longer: no; "gr*" yes
      {"data\\green.x.taa", "Gr"},           // the base name is cut at its last '.'
      {"data\\sea_01.taa", "Water"},
      {"data\\rock.taa", "Default"},         // no match: the class that matches "default"
  };
  for (const Case& c : cases) {
    const SurfaceInfo* s = table.FindSurfaceForTexture(c.texture);
    ASSERT_NE(s, nullptr) << c.texture;
    EXPECT_STREQ(s->GetClassName().CStr(), c.surface) << c.texture;
  }
}

TEST_F(SurfaceInfoTest, WithoutDefaultTheEmptySurface) {
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgSurfaces { class A { files = \"a\"; rough = 1; dust = 1; "
                                                 "soundEnviron = \"\"; impact = \"\"; isWater = 0; }; };"),
            0);
  SurfaceInfoTable& table = LoadTable();
  ASSERT_EQ(table.Size(), 1);
  EXPECT_EQ(table.FindSurfaceForTexture("data\\b.taa"), EmptySurfaceInfo());
  EXPECT_EQ(table.FindSurfaceForTexture(nullptr), EmptySurfaceInfo());
  EXPECT_EQ(EmptySurfaceInfo()->GetRough(), 0.0f);
  EXPECT_EQ(EmptySurfaceInfo()->GetClutterTypeCount(), 0);
}

TEST_F(SurfaceInfoTest, ReadsTheClassFields) {
  test_support::RecordingFrameFunctions log;
  SurfaceInfoTable& table = LoadTable();
  const SurfaceInfo& sand = *table.Get(0);
  EXPECT_FLOAT_EQ(sand.GetRough(), 0.1f);
  EXPECT_FLOAT_EQ(sand.GetDust(), 0.8f);
  EXPECT_FLOAT_EQ(sand.GetBulletPenetrability(), 2000.0f);
  EXPECT_FLOAT_EQ(sand.GetThickness(), 0.02f);
  EXPECT_EQ(sand.GetHitSound(), SurfaceHitSound::Metal);  // METAL in capitals
  EXPECT_STREQ(sand.GetImpact().CStr(), "hitSand");
  EXPECT_FLOAT_EQ(sand.GetEnvironmentWeight(2), 1.0f);  // "Sand" without case
  EXPECT_FLOAT_EQ(sand.GetEnvironmentWeight(0), 0.0f);
  EXPECT_FLOAT_EQ(sand.GetEnvironmentWeight(6), 0.0f);  // past the end
  EXPECT_FLOAT_EQ(sand.GetTerrainClutterFactor(), 0.0f);
  ASSERT_EQ(sand.GetClutterTypeCount(), 2);
  EXPECT_FLOAT_EQ(sand.GetClutterType(0).probability, 0.2f);
  EXPECT_FLOAT_EQ(sand.GetClutterType(1).probability, 0.5f);  // cumulative
  EXPECT_STREQ(sand.GetClutterType(0).name.CStr(), "grasstall");
  EXPECT_EQ(sand.GetClutterType(1).index, -1);

  const SurfaceInfo& grass = *table.Get(1);
  EXPECT_FLOAT_EQ(grass.GetBulletPenetrability(), 4000.0f);  // the one with thickness first
  EXPECT_FLOAT_EQ(grass.GetThickness(), -1.0f);
  EXPECT_FLOAT_EQ(grass.GetEnvironmentWeight(0), 1.0f);
  ASSERT_EQ(grass.GetClutterTypeCount(), 4);  // six probabilities, no names
  EXPECT_STREQ(grass.GetClutterType(3).name.CStr(), "type4");
  EXPECT_NEAR(grass.GetClutterType(3).probability, 0.4f, 1e-6);
  EXPECT_TRUE(log.AnyContains("Too many clutter types in"));
  EXPECT_TRUE(log.AnyContains("SixNoNames/ (6>4)"));
  EXPECT_TRUE(log.AnyContains("Default clutter names TypeX used for"));

  const SurfaceInfo& gr = *table.Get(2);
  EXPECT_EQ(gr.GetHitSound(), SurfaceHitSound::None);
  EXPECT_TRUE(log.AnyContains("Unknown hit sound type in"));
  EXPECT_EQ(gr.GetClutterTypeCount(), 0);  // fewer names than probabilities: refused
  EXPECT_TRUE(log.AnyContains("Clutter names value count different in"));
  EXPECT_TRUE(log.AnyContains("(2!=3)"));
  EXPECT_FLOAT_EQ(gr.GetEnvironmentWeight(4), 1.0f);
  EXPECT_EQ(gr.GetHeightMap(), nullptr);

  const SurfaceInfo& water = *table.Get(3);
  EXPECT_TRUE(water.IsWater());
  EXPECT_FLOAT_EQ(water.GetTerrainClutterFactor(), 1.0f);  // water's default
  for (int i = 0; i < SurfaceInfo::kEnvironmentCount; i++) EXPECT_EQ(water.GetEnvironmentWeight(i), 0.0f);
  // The height map, decoded from its lower-cased name: an 8 x 8 AI88 point.
  const TextureSampler* height = water.GetHeightMap();
  ASSERT_NE(height, nullptr);
  ASSERT_EQ(height->GetLevelCount(), 1);
  const TextureSampler::Level& level = height->GetLevel(0);
  EXPECT_EQ(level.width, 8);
  EXPECT_EQ(level.pitch, 16);
  EXPECT_EQ(level.format, PixelFormat::AI88);
  ASSERT_EQ(level.data.size(), 128u);
  EXPECT_EQ(level.data[0], 0xFF);  // intensity 255 ...
  EXPECT_EQ(level.data[1], 0);     // ... and no alpha in the corner

  EXPECT_FLOAT_EQ(table.Get(4)->GetTerrainClutterFactor(), 0.25f);
  EXPECT_FLOAT_EQ(table.Get(4)->GetEnvironmentWeight(5), 1.0f);
  // More names than probabilities: reported, the extra names unused.
  const SurfaceInfo& more = *table.Get(4);
  ASSERT_EQ(more.GetClutterTypeCount(), 2);
  EXPECT_STREQ(more.GetClutterType(0).name.CStr(), "fern");
  EXPECT_STREQ(more.GetClutterType(1).name.CStr(), "moss");
  EXPECT_FLOAT_EQ(more.GetClutterType(1).probability, 0.75f);
  EXPECT_TRUE(log.AnyContains("(3!=2)"));
}

TEST_F(SurfaceInfoTest, SurfacesByName) {
  test_support::RecordingFrameFunctions log;
  SurfaceInfoTable& table = LoadTable();
  EXPECT_EQ(table.GetSurfaceInfo("#GRASS"), table.Get(1));  // without case
  EXPECT_EQ(table.Size(), 5);

  // A surface file of its own: its root class is read.
  test_support::TempDir dir;
  const std::string path =
      dir.WriteFile("metal.cfg", "rough = 0.05; dust = 0; soundEnviron = \"metal\"; impact = \"hitMetal\"; isWater = 0;"
                                 "soundHit = \"iron\";\n")
          .string();
  SurfaceInfo* file = table.GetSurfaceInfo(path.c_str());
  EXPECT_EQ(table.Size(), 6);
  EXPECT_FLOAT_EQ(file->GetRough(), 0.05f);
  EXPECT_EQ(file->GetHitSound(), SurfaceHitSound::Iron);
  EXPECT_EQ(table.GetSurfaceInfo(path.c_str()), file);

  // A file that cannot be read is reported and kept with its numbers 0.
  const std::string missing = (dir.Path() / "missing.cfg").string();
  SurfaceInfo* none = table.GetSurfaceInfo(missing.c_str());
  EXPECT_TRUE(log.AnyContains("Cannot load surface info " + missing));
  EXPECT_EQ(none->GetRough(), 0.0f);
  EXPECT_EQ(table.Size(), 7);
  EXPECT_EQ(table.GetSurfaceInfo(missing.c_str()), none);

  // A class made on demand by its "#" name.
  SurfaceInfo* made = table.GetSurfaceInfo("#Default");
  EXPECT_EQ(made, table.Get(4));
}

// The texture banks take their surfaces from the table from start-up: the bank builds the table
// from CfgSurfaces, a texture made for a name carries the surface its name finds, and surfaces
// by name are the table's.
TEST_F(SurfaceInfoTest, TheTextureBankTakesItsSurfacesFromTheTable) {
  test_support::RecordingFrameFunctions log;
  ClearTextureBank();
  AbstractTextBank* bank = CurrentTextBank();
  bank->LoadSurfaceInfo();
  const SurfaceInfoTable& table = GSurfaceInfoTable();
  ASSERT_EQ(table.Size(), 5);
  Ref<Texture> sand = LoadTextureByName("data\\desert\\sand_01.taa");
  ASSERT_TRUE(sand);
  EXPECT_EQ(sand->GetSurfaceInfo(), table.Get(0));
  Ref<Texture> rock = LoadTextureByName("data\\rock.taa");
  EXPECT_EQ(rock->GetSurfaceInfo(), table.Get(4));  // the "default" class
  EXPECT_EQ(bank->FindSurfaceForTexture("data\\sea_01.taa"), table.Get(3));
  EXPECT_EQ(GetSurfaceInfoByName("#GRASS").GetRef(), table.Get(1));
  EXPECT_EQ(bank->GetSurfaceInfo("#Gr"), table.Get(2));
  EXPECT_EQ(table.Size(), 5);
  EXPECT_EQ(bank->GetSurfaceInfo(""), nullptr);

  // Textures without a name have the shared empty surface, never none.
  Ref<Texture> unnamed = CreateTextureFromSource(nullptr);
  EXPECT_EQ(unnamed->GetSurfaceInfo(), EmptySurfaceInfo());
  Ref<Texture> plain = new Texture("data\\sand_02.taa");
  EXPECT_EQ(plain->GetSurfaceInfo(), EmptySurfaceInfo());
  plain->SetSurfaceInfo(nullptr);
  EXPECT_EQ(plain->GetSurfaceInfo(), EmptySurfaceInfo());

  // An empty main configuration builds no surfaces.
  MainConfig().Clear();
  bank->LoadSurfaceInfo();
  EXPECT_EQ(table.Size(), 0);
  sand = nullptr;
  rock = nullptr;
  ClearTextureBank();
}

// A texture named before the surface list is read (the ground's layer textures of a world
// loaded first) takes its surface once the list is read, and a list read again gives the
// surfaces anew.
TEST_F(SurfaceInfoTest, ATextureNamedBeforeTheListTakesItsSurfaceWhenTheListIsRead) {
  ClearTextureBank();
  AbstractTextBank* bank = CurrentTextBank();
  MainConfig().Clear();
  bank->LoadSurfaceInfo();
  Ref<Texture> sand = LoadTextureByName("data\\desert\\sand_01.taa");
  ASSERT_TRUE(sand);
  EXPECT_EQ(sand->GetSurfaceInfo(), EmptySurfaceInfo());
  SetUp();
  bank->LoadSurfaceInfo();
  const SurfaceInfoTable& table = GSurfaceInfoTable();
  ASSERT_EQ(table.Size(), 5);
  EXPECT_EQ(sand->GetSurfaceInfo(), table.Get(0));
  sand = nullptr;
  ClearTextureBank();
}

TEST_F(SurfaceInfoTest, HeightMapsThatCannotBeDecoded) {
  test_support::RecordingFrameFunctions log;
  ASSERT_EQ(config_test::ParseText(MainConfig(), R"cfg(
class CfgSurfaces {
  class A { rough = 0; dust = 0; soundEnviron = ""; impact = ""; isWater = 0; heightMap = "data\map.bmp"; };
  class B { rough = 0; dust = 0; soundEnviron = ""; impact = ""; isWater = 0; heightMap = "#(ai,3,3,1)point()"; };
};
)cfg"),
            0);
  SurfaceInfoTable& table = LoadTable();
  ASSERT_EQ(table.Size(), 2);
  ASSERT_NE(table.Get(0)->GetHeightMap(), nullptr);
  EXPECT_EQ(table.Get(0)->GetHeightMap()->GetLevelCount(), 0);
  EXPECT_TRUE(log.AnyContains("Unknown sampler texture type data\\map.bmp."));
  EXPECT_EQ(table.Get(1)->GetHeightMap()->GetLevelCount(), 0);
  EXPECT_TRUE(log.AnyContains("Unknown sampler texture type #(ai,3,3,1)point()."));
}

}  // namespace
