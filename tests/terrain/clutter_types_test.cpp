// The clutter types of a world: the numbers derived from each model, the limit of 127 types,
// the rain-drop model, the alpha-blending check, and the binding of the surfaces' clutter
// lists to type indices.

#include <gtest/gtest.h>

#include <string>

#include "model/materials/tex_material.hpp"
#include "tests/terrain/clutter_fixture.hpp"

namespace {

using clutter_test::ClutterWorld;

// Checks what loading a world's config does to its clutter types, rain drop, materials and surface
// lists. MakeWorld comes before any use of land_, and a test that needs other clutter passes its
// text to UseConfig first, since the types are built from the config in force at that moment.
// Results are read back through land_, through the models and materials that loading modifies in
// place, and through the messages gathered in log_.
class ClutterTypesTest : public ClutterWorld {};

TEST_F(ClutterTypesTest, TypesTakeTheirRangesAndThresholdsFromTheModelHeight) {
  MakeWorld();
  const AutoArray<ClutterType>& types = land_->GetClutterTypes();
  ASSERT_EQ(types.Size(), 5);
  constexpr float kNever = 3.4028235e38f;
  struct Case {
    const char* name;
    float nearDistance, farDistance, bendStart, bendFull, windStart, windFull;
  } cases[] = {
      // 1 m high, affectedByWind 0.5.
      {"tuft", 100.0f, 400.0f, 0.2f, 0.6f, 0.35f, 1.65f},
      // 0.2 m high without wind: never animated.
      {"stone", 20.0f, 50.0f, kNever, kNever, kNever, kNever},
      // 2 m high, affectedByWind 1: ranges clamped.
      {"tall", 100.0f, 400.0f, 0.1f, 0.3f, 0.175f, 1.0f},
      // No model: 0.01 m.
      {"empty", 20.0f, 50.0f, kNever, kNever, kNever, kNever},
      // 0.2 m high, affectedByWind 0.5: wind from scale 0.9 (not 1.75), full 0.1 / w later.
      {"short", 20.0f, 50.0f, 1.0f, 3.0f, 0.9f, 1.1f},
  };
  // Types are compared by position, so this also pins their order, which the surface lists rely on
  // when they store a type as an index. Bend thresholds shrink with height: 0.2 / 1 m gives 0.2
  // for the tuft, 0.2 / 2 m gives 0.1 for the tall one, and 0.2 / 0.2 m gives 1.0 for the short
  // one.
  for (int i = 0; i < 5; i++) {
    const ClutterType& t = types[i];
    const Case& c = cases[i];
    EXPECT_STREQ(t.name.CStr(), c.name);
    EXPECT_FLOAT_EQ(t.nearDistance, c.nearDistance) << c.name;
    EXPECT_FLOAT_EQ(t.farDistance, c.farDistance) << c.name;
    EXPECT_FLOAT_EQ(t.bendStart, c.bendStart) << c.name;
    EXPECT_FLOAT_EQ(t.bendFull, c.bendFull) << c.name;
    EXPECT_FLOAT_EQ(t.windStart, c.windStart) << c.name;
    EXPECT_FLOAT_EQ(t.windFull, c.windFull) << c.name;
  }
  // The extremes run over all five types: 20 comes from the low ones, 400 from the tuft and the
  // tall one.
  EXPECT_EQ(land_->GetMinClutterNear(), 20.0f);
  EXPECT_EQ(land_->GetMaxClutterFar(), 400.0f);
  // The proxy of a type with a model carries the clutter flags; a type without one has none.
  ASSERT_NE(types[0].object, nullptr);
  EXPECT_TRUE(tuft_->Special() & 0x80000);
  // Comparing with the whole mask demands both bits, 0x200000 and 0x80000; a plain truth test
  // would pass with either one.
  EXPECT_EQ(types[0].object->GetSpecialFlags() & 0x280000u, 0x280000u);
  EXPECT_EQ(types[0].object->GetConstantColor().a, 1.0f);
  // A type without a model still occupies its index, so code walking the types has to expect a
  // null object and model.
  EXPECT_EQ(types[3].object, nullptr);
  EXPECT_EQ(types[3].model, nullptr);
  EXPECT_TRUE(types[1].hasSurfaceColor);
  EXPECT_EQ(types[1].surfaceColor.r, 0.5f);
  EXPECT_FALSE(types[0].hasSurfaceColor);
  EXPECT_EQ(land_->ClutterTypeIndex("stone"), 1);
  EXPECT_EQ(land_->ClutterTypeIndex("missing"), -1);
  // Thermal values: no Grass material on the model.
  EXPECT_EQ(tuft_->GetConfigValues().htMin, 90000.0f);
}

TEST_F(ClutterTypesTest, OnlyTheFirst127TypesAreKept) {
  std::string text = "class CfgWorlds { class DefaultWorld { class Clutter {";
  // Empty model names keep the 130 types independent of any shape; they are named T0 to T129, so
  // the last one kept is T126, stored in lower case.
  for (int i = 0; i < 130; i++) text += " class T" + std::to_string(i) + " { model = \"\"; };";
  text += " }; }; };";
  UseConfig(text);
  MakeWorld();
  EXPECT_EQ(land_->GetClutterTypes().Size(), 127);
  EXPECT_STREQ(land_->GetClutterTypes()[126].name.CStr(), "t126");
  bool reported = false;
  // The message gives 130 rather than 127, so the count has to cover the entries beyond the limit
  // too. Other reports may be logged as well, hence the search.
  for (const std::string& r : log_.Reports())
    reported |= r == "Too many clutter types present: max 127 allowed, 130 present";
  EXPECT_TRUE(reported);
}

TEST_F(ClutterTypesTest, RainDropsNeedTheirModelAndAReloadEndsTheExtraClutterPass) {
  MakeWorld();
  ASSERT_NE(land_->GetRainDropObject(), nullptr);
  EXPECT_EQ(land_->GetRainDropModel(), drop_.GetRef());
  EXPECT_EQ(drop_->Special() & 0x80114, 0x80114);
  // Switched on beforehand so that the false read at the end can only come from the reload.
  land_->SetClutterExtraPass(true);
  UseConfig("class CfgWorlds { class DefaultWorld { class Rain { texture = \"rain.taa\"; }; }; };");
  // Loads into the existing landscape instead of making a new one, because the test is about state
  // left from the first load: the new Rain class names no model, so the old drop must go.
  land_->LoadWorldConfig(MainConfig().FindEntryPath("CfgWorlds/DefaultWorld").GetPointer());
  EXPECT_EQ(land_->GetRainDropObject(), nullptr);
  EXPECT_EQ(land_->GetRainDropModel(), nullptr);
  EXPECT_FALSE(land_->GetClutterExtraPass());
}

TEST_F(ClutterTypesTest, SwLightingAndAlphaBlendingFixTheMaterials) {
  // A two-level model whose first level is alpha blended with an alpha-tested material and whose
  // second level lacks the material: the second borrows the first's and a repair is reported.
  Ref<LODShapeWithShadow> model = ShapeBank::Global().New("clutter\\alpha.t3d", 0);
  Ref<TexMaterial> grass = new TexMaterial("grass_material");
  grass->SetPixelShaderID(PSGrass);
  grass->SetVertexShaderID(VSBasic);
  grass->SetRenderFlag(RFAlphaTest64, true);
  // The diffuse colour has a different value in each channel and the forced diffuse starts at
  // zero, so finding 0.5 in the forced green later shows that swLighting moved the colour across.
  grass->SetColors(grass->GetEmissive(), grass->GetAmbient(), Color(0.25f, 0.5f, 0.75f, 1.0f), Color(0, 0, 0, 0),
                   grass->GetSpecular(), grass->GetSpecularPower());
  for (int l = 0; l < 2; l++) {
    Ref<Shape> level = new Shape;
    level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(1, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(0, 1, 0), Vector3(0, 1, 0), 0, 0, 0);
    ShapeSection section;
    // Add returns the offset behind the new face, which closes the section around this single
    // triangle.
    section.end = level->Faces().Add({0, 1, 2});
    section.special = 0x100;
    // Both levels carry the 0x100 flag, but only level 0 gets a material, leaving level 1 to
    // borrow.
    if (l == 0) section.material = grass;
    level->Sections().Add(section);
    model->AddShape(level.GetRef(), static_cast<float>(l));
  }
  model->SetBox(Vector3(0, 0, 0), Vector3(1, 1, 1));
  UseConfig("class CfgWorlds { class DefaultWorld { class Clutter { class A { model = \"clutter\\alpha.t3d\";"
            " swLighting = 1; affectedByWind = 1; colorByGround = 1; }; }; }; };");
  MakeWorld();
  EXPECT_EQ(grass->GetVertexShaderID(), VSGrass);
  EXPECT_EQ(grass->GetMainLight(), MLSun);
  EXPECT_EQ(grass->GetDiffuse().r, 0.0f);
  EXPECT_FLOAT_EQ(grass->GetForcedDiffuse().g, 0.5f);
  EXPECT_EQ(model->GetConfigValues().htMax, 360.0f);
  // Pointer equality: the second level shares the first's material rather than a copy, so a later
  // change to it shows in both levels.
  EXPECT_EQ(model->GetLevelLocked(1)->Sections()[0].material.GetRef(), grass.GetRef());
  int repaired = 0, byGround = 0;
  for (const std::string& r : log_.Reports()) {
    repaired += r == "Clutter clutter\\alpha.t3d uses alpha blending in some LOD - use renderflag AlphaTest instead";
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test; the rest of the message is left open.
    byGround += r.rfind("colorByGround no longer supported", 0) == 0;
  }
  EXPECT_GE(repaired, 1);
  EXPECT_GE(byGround, 1);
}

TEST_F(ClutterTypesTest, SurfaceListsBindToTypesAndUnbindAgain) {
  MakeWorld();
  SurfaceInfo* grass = grass_->GetSurfaceInfo();
  ASSERT_EQ(grass->GetClutterTypeCount(), 2);
  EXPECT_EQ(grass->GetClutterType(0).index, 0);  // tuft
  EXPECT_EQ(grass->GetClutterType(1).index, 1);  // stone
  ASSERT_NE(GrassMap(), nullptr);
  // The rock layer has no clutter list: no map.
  auto* maps = dynamic_cast<GroundClutterPosMaps*>(material_->GetCustomData());
  // A layer without clutter keeps its slot as a null entry, so map indices stay equal to layer
  // indices.
  EXPECT_EQ(maps->layers[1], nullptr);
  EXPECT_EQ(GrassMap()->width, 10);
  EXPECT_EQ(GrassMap()->seed, 33 * 0 + 1);
  // Unbinding keeps the list entries and only resets their indices to -1, the value
  // ClutterTypeIndex gives for an unknown name. The map checks come before it because the
  // material's custom data is gone afterwards.
  land_->UnbindSurfaceClutter();
  EXPECT_EQ(grass->GetClutterType(0).index, -1);
  EXPECT_EQ(grass->GetClutterType(1).index, -1);
  EXPECT_EQ(material_->GetCustomData(), nullptr);
}

TEST_F(ClutterTypesTest, AClutterGridFarFinerThanTheLandSquaresGivesNoMaps) {
  std::string text = clutter_test::kClutterWorld;
  // 16 is the length of the searched text. If the fixture's config no longer contains exactly this
  // text, find returns npos and replace throws std::out_of_range.
  text.replace(text.find("clutterGrid = 2;"), 16, "clutterGrid = 0.001;");
  UseConfig(text);
  MakeWorld();
  EXPECT_EQ(GrassMap(), nullptr);
  bool reported = false;
  for (const std::string& r : log_.Reports()) reported |= r.rfind("clutterGrid 0.001 too fine", 0) == 0;
  EXPECT_TRUE(reported);
  clutter_test::TestClutterServices scene;
  // Preparing clutter has to cope with a surface that has types bound but no map, and then lists
  // no type as present.
  land_->PrepareClutter(scene.View());
  EXPECT_EQ(land_->GetClutterCache().presentTypes.Size(), 0);
}

}  // namespace
