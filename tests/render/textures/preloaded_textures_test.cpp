// The start-up lists of always-loaded textures and built-in materials, filled from a main
// configuration written here, on the default texture bank (plain textures).

#include "render/textures/preloaded_textures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/texture_bank.hpp"
#include "support/temp_dir.hpp"

namespace {

// The tests install a texture maker that notes the name of each texture it makes in gLoaded, then
// parse a small configuration and run the preload calls. gLoaded therefore shows what was made and
// in what order, while GetPreloadedTexture shows which entry each texture ended up in; the two
// orders differ. The list is global, so it has to be emptied before each run whose loads are
// checked. The lists, the configuration, the bank and the maker are global too, and the fixture
// puts them back after each test.
std::vector<std::string> gLoaded;

class NotingTexture : public Texture {
public:
  using Texture::Texture;
  // Keeps the forced range as text, "1-1" for finest 1 and coarsest 1, so a test can tell that the
  // call was made and with which levels.
  void ForceLevelRange(int finest, int coarsest) override { forced = std::to_string(finest) + "-" + std::to_string(coarsest); }
  std::string forced;
};

// Runs when a texture is made, not when it is looked up, so an empty gLoaded after a preload means
// that nothing new was created.
Ref<Texture> MakeNoting(const char* name) {
  gLoaded.push_back(name);
  return Ref<Texture>(new NotingTexture(name));
}

// Some names have capitals or lack an extension; the expected names further down are lower case
// and end in .taa. Changing, adding or removing a name here also changes the expected load order
// and perhaps the entry table.
const char* const kConfig =
    "class CfgCoreData {\n"
    "  textureDefault = \"Data\\Default\"; textureHalf = \"data\\half.taa\"; textureBlack = \"data\\black\";\n"
    "  textureLine = \"data\\line\"; textureLine3D = \"data\\line3d\";\n"
    "  textureTrack = \"data\\track\"; textureTrackFour = \"data\\track4\";\n"
    "  maskTextureFlare = \"Data\\Flare%02d.taa\"; eyeFlare = \"Data\\Eye.taa\";\n"
    "};\n"
    "class CfgInGameUI {\n"
    "  imageCornerElement = \"ui\\corner\";\n"
    "  class Cursor { lock_target = \"c\\lock\"; select_target = \"c\\select\"; gunner_lock = \"c\\gunner\";\n"
    "    aim = \"c\\aim\"; weapon = \"c\\weapon\"; tactical = \"c\\tactical\"; move = \"c\\move\"; attack = \"c\\attack\";\n"
    "    getin = \"c\\getin\"; iconBoardOut = \"c\\out\"; selectOver = \"c\\over\"; watch = \"c\\watch\";\n"
    "    iconComplex = \"c\\complex\"; unitUnconscious = \"c\\unconscious\"; iconRepairVehicle = \"c\\repair\";\n"
    "    iconTakeBackpack = \"c\\backpack\"; iconAssemble = \"c\\assemble\"; iconDisassemble = \"c\\disassemble\";\n"
    "    outArrow = \"c\\arrow\"; };\n"
    "  class Compass { texture0 = \"k\\n\"; texture90 = \"k\\e\"; texture180 = \"k\\s\"; texture270 = \"k\\w\"; };\n"
    "};\n"
    "class CfgWrapperUI { class Background { texture = \"w\\back\"; }; class TitleBar { texture = \"w\\title\"; };\n"
    "  class GroupBox2 { texture = \"w\\group\"; }; };\n"
    "class CfgWorlds { eastSign = \"s\\es\"; westSign = \"s\\ws\"; guerrilaSign = \"s\\gs\"; eastFlag = \"s\\ef\";\n"
    "  westFlag = \"s\\wf\"; guerrilaFlag = \"s\\gf\"; };\n";

class PreloadedLists : public ::testing::Test {
protected:
  void SetUp() override {
    gLoaded.clear();
    // The former maker is kept for TearDown. The bank is cleared as well, since a texture left in
    // it from an earlier test could be found there without the noting maker being called.
    previous_ = SetTextureMaker(&MakeNoting);
    ClearTextureBank();
  }
  void TearDown() override {
    ReleasePreloaded();
    // Preloading also sets the default texture (entry 4), so it is reset along with the lists.
    SetDefaultTexture(nullptr);
    MainConfig().Clear();
    ClearTextureBank();
    SetTextureMaker(previous_);
  }
  // Replaces the whole configuration, so a test can parse several texts in turn. A failed ASSERT
  // here ends only Parse; the calling test carries on.
  void Parse(const char* text) {
    MainConfig().Clear();
    dir_.WriteFile("main.cpp", text);
    ASSERT_EQ(MainConfig().Parse((dir_.Str() + "/main.cpp").c_str()), 0);
  }
  // An empty entry gives "", so a missing texture shows up as a name mismatch instead of a null
  // dereference.
  static std::string NameAt(int i) {
    Texture* t = GetPreloadedTexture(i);
    return t ? t->GetName().CStr() : "";
  }
  test_support::TempDir dir_;
  TextureMaker previous_ = nullptr;
};

TEST_F(PreloadedLists, TexturesLoadInTheirOrderIntoTheirEntries) {
  Parse(kConfig);
  PreloadTextures(true);
  // Load order, not entry order: the default texture comes first here but sits in entry 4. With
  // the flares and the eye added below, the list holds 40 + 16 + 1 = 57 names.
  std::vector<std::string> expected = {
      "data\\default.taa", "data\\half.taa", "data\\black.taa", "data\\line.taa", "data\\line3d.taa",
      "data\\track.taa", "data\\track4.taa", "ui\\corner.taa", "w\\back.taa", "w\\title.taa", "w\\group.taa",
      "c\\lock.taa", "c\\select.taa", "c\\gunner.taa", "c\\aim.taa", "c\\weapon.taa", "c\\tactical.taa",
      "c\\move.taa", "c\\attack.taa", "c\\getin.taa", "c\\out.taa", "c\\over.taa", "c\\watch.taa",
      "c\\complex.taa", "c\\unconscious.taa", "c\\repair.taa", "c\\backpack.taa", "c\\assemble.taa",
      "c\\disassemble.taa", "c\\arrow.taa", "k\\n.taa", "k\\e.taa", "k\\s.taa", "k\\w.taa", "s\\es.taa",
      "s\\ws.taa", "s\\gs.taa", "s\\ef.taa", "s\\wf.taa", "s\\gf.taa"};
  for (int i = 0; i < 16; i++) {
    char name[32];
    std::snprintf(name, sizeof(name), "data\\flare%02d.taa", i);
    expected.push_back(name);
  }
  expected.push_back("data\\eye.taa");
  EXPECT_EQ(gLoaded, expected);

  ASSERT_EQ(PreloadedTextures().Size(), kPreloadedTextureCount);
  EXPECT_EQ(GetPreloadedTexture(0), nullptr);
  EXPECT_EQ(GetPreloadedTexture(3), nullptr);  // textureZero is missing
  EXPECT_EQ(GetPreloadedTexture(kPreloadedTextureCount), nullptr);
  // Flare i sits in entry 43 + i, so flare 15 is in 58. The eye flare loads after all the flares,
  // yet its entry, 42, comes before theirs.
  const std::pair<int, const char*> entries[] = {
      {4, "data\\default.taa"}, {1, "data\\half.taa"}, {5, "data\\line.taa"}, {30, "data\\track.taa"},
      {26, "ui\\corner.taa"}, {23, "c\\lock.taa"}, {7, "c\\tactical.taa"}, {25, "c\\arrow.taa"},
      {38, "k\\n.taa"}, {41, "k\\w.taa"}, {37, "s\\gf.taa"}, {42, "data\\eye.taa"}, {43, "data\\flare00.taa"},
      {58, "data\\flare15.taa"}};
  for (const auto& [index, name] : entries) EXPECT_EQ(NameAt(index), name) << index;

  EXPECT_EQ(GetDefaultTexture(), GetPreloadedTexture(4));
  EXPECT_EQ(static_cast<NotingTexture*>(GetPreloadedTexture(5))->forced, "1-1");
  EXPECT_EQ(GetPreloadedTexture(1)->GetUsageType(), TextureUsageDefault);
  EXPECT_EQ(GetPreloadedTexture(26)->GetUsageType(), TextureUsageUI);
  EXPECT_EQ(GetPreloadedTexture(40)->GetUsageType(), TextureUsageUI);
  EXPECT_EQ(GetPreloadedTexture(43)->GetUsageType(), TextureUsageDefault);
  // The line shape's texture: the first entry that is not null.
  EXPECT_EQ(FirstPreloadedTexture(), GetPreloadedTexture(1));

  // Preloading again over filled lists must make no texture.
  gLoaded.clear();
  PreloadTextures(true);
  EXPECT_TRUE(gLoaded.empty());
}

TEST_F(PreloadedLists, WithoutFullOnlyTheCoreTexturesLoad) {
  Parse(kConfig);
  PreloadTextures(false);
  // Five textures are made, and the loop finds nothing from entry 7 up, which is where the cursors
  // begin.
  EXPECT_EQ(gLoaded.size(), 5u);
  for (int i = 7; i < kPreloadedTextureCount; i++) EXPECT_EQ(GetPreloadedTexture(i), nullptr) << i;
}

TEST_F(PreloadedLists, AFlareMaskIsUsedOnlyAsAFormatOfOneNumber) {
  // With a single number as the argument, %s would take it for a pointer, %n would write through
  // it and %d%d would read a second argument that was never passed. A mask without a number would
  // give the same name sixteen times.
  for (const char* mask : {"data\\flare%s.taa", "data\\flare%d%d.taa", "data\\flare.taa", "data\\flare%n.taa"}) {
    SCOPED_TRACE(mask);
    ReleasePreloaded();
    gLoaded.clear();
    Parse((std::string("class CfgCoreData { maskTextureFlare = \"") + mask + "\"; };").c_str());
    PreloadTextures(true);
    EXPECT_TRUE(gLoaded.empty());
    EXPECT_EQ(FirstPreloadedTexture(), nullptr);
  }
  ReleasePreloaded();
  Parse("class CfgCoreData { maskTextureFlare = \"f%%%d\"; };");
  PreloadTextures(true);
  // Entry 44 is flare 1: %% prints one percent sign and %d prints 1. No .taa is added to a name
  // made from the mask, so a mask has to carry its own extension.
  EXPECT_EQ(NameAt(44), "f%1");
}

TEST_F(PreloadedLists, MaterialsInTheirOrder) {
  PreloadMaterials();
  ASSERT_EQ(PreloadedMaterials().Size(), kPreloadedMaterialCount);
  EXPECT_EQ(GetPreloadedMaterial(kPreloadedMaterialCount), nullptr);
  struct Row {
    int ps, vs, fog, light;
    bool addBlend;
  };
  // Taken from a default material, so the table follows the default main light instead of fixing
  // its number.
  const int sun = TexMaterial().GetMainLight();
  // The loop below indexes this table up to kPreloadedMaterialCount, so a new built-in material
  // needs a row here, in its place in the order.
  const Row rows[] = {{10, 6, 0, sun, false}, {98, 9, 2, sun, false}, {98, 9, 2, sun, true},
                      {57, 0, 0, 0, false},   {67, 0, 0, sun, true},   {10, 0, 0, 0, false}};
  for (int i = 0; i < kPreloadedMaterialCount; i++) {
    SCOPED_TRACE(i);
    TexMaterial* m = GetPreloadedMaterial(i);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(static_cast<int>(m->GetPixelShaderID()), rows[i].ps);
    EXPECT_EQ(static_cast<int>(m->GetVertexShaderID()), rows[i].vs);
    EXPECT_EQ(static_cast<int>(m->GetFogMode()), rows[i].fog);
    EXPECT_EQ(static_cast<int>(m->GetMainLight()), rows[i].light);
    EXPECT_EQ(m->HasRenderFlag(RFAddBlend), rows[i].addBlend);
  }
  // Rows 1 and 2 differ above only in additive blending; the colours separate them further, with
  // emissive 0 in the first and 0.5 in the second.
  const Color sprite = GetPreloadedMaterial(1)->GetDiffuse();
  EXPECT_FLOAT_EQ(sprite.r, 0.15f);
  EXPECT_FLOAT_EQ(GetPreloadedMaterial(2)->GetForcedDiffuse().g, 0.45f);
  EXPECT_FLOAT_EQ(GetPreloadedMaterial(2)->GetEmissive().b, 0.5f);
  EXPECT_FLOAT_EQ(GetPreloadedMaterial(2)->GetEmissive().a, 0.0f);
  EXPECT_FLOAT_EQ(GetPreloadedMaterial(1)->GetEmissive().r, 0.0f);
  ReleasePreloaded();
  EXPECT_EQ(GetPreloadedMaterial(0), nullptr);
}

// Runs without the fixture, so it releases the lists itself at both ends.
TEST(PreloadedTextureLookup, TheSameTextFindsItsTextureAgainAnEqualCopyLoadsAnother) {
  ReleasePreloaded();
  const RStringCT cursor("ui\\cursor.taa");
  Texture* first = FindOrLoadPreloadedTexture(cursor);
  ASSERT_NE(first, nullptr);
  // The fixed entries keep their places even though none was preloaded, so the found texture goes
  // in after them.
  EXPECT_EQ(PreloadedTextures().Size(), kPreloadedTextureCount + 1);
  const RStringCT shared = cursor;  // the same shared text
  EXPECT_EQ(FindOrLoadPreloadedTexture(shared), first);
  EXPECT_EQ(PreloadedTextures().Size(), kPreloadedTextureCount + 1);
  const RStringCT copy("ui\\cursor.taa");  // equal content, another text object
  // The lookup goes by text object, not content, so the copy gets an entry of its own and the size
  // reaches the fixed count + 2.
  ASSERT_NE(FindOrLoadPreloadedTexture(copy), nullptr);
  EXPECT_EQ(PreloadedTextures().Size(), kPreloadedTextureCount + 2);
  EXPECT_EQ(FindOrLoadPreloadedTexture(RStringCT()), nullptr);
  ReleasePreloaded();
}

}  // namespace
