// The landscape object and its world configuration: construction from a CfgWorlds fixture
// (default world, weather, lighting, names, outside terrain, sky objects), the named locations
// and their importance, the sky models processed once, the land materials, the outside
// material, and the sea level with and without water drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "core/io/qo_stream.hpp"
#include "d3d9/engine_dummy.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render_base/surface_info.hpp"
#include "render_base/texture_bank.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_preload.hpp"
#include "terrain/map_objects.hpp"
#include "tests/terrain/landscape_fixture.hpp"
#include "tests/terrain/weather_fixture.hpp"

namespace {

using weather_test::ConfigTest;

const std::string kWorlds = std::string(R"(
class CfgWorlds {
  class DefaultWorld {
    midDetailTexture = "Data\Mid_Detail.taa";
    seaTexture = "data\sea.taa";
    class Rain { texture = "data\rain.taa"; };
    seaMaterial = "data\sea.kvmat";
    shoreMaterial = "data\shore.kvmat";
    shoreFoamMaterial = "data\shorefoam.kvmat";
    shoreWetMaterial = "data\shorewet.kvmat";
    terrainMaterial = "data\terrain.kvmat";
    clouds[] = {"sky\cloud1.t3d", "sky\cloud2.t3d", "sky\cloud3.t3d", "sky\cloud4.t3d"};
    clutterGrid = 1.25; clutterDist = 50; noDetailDist = 40; fullDetailDist = 15;
    skyObject = "sky\sky.t3d"; starsObject = "sky\stars.t3d"; pointObject = "sky\point.t3d";
    horizontObject = "sky\horizon.t3d"; haloObject = "sky\halo.t3d"; sunObject = "sky\sun.t3d";
    moonObject = "sky\moon.t3d"; rainbowObject = "sky\rainbow.t3d";
    minTreesInForestSquare = 3;
    class Names {
      class Harbour { position[] = {100, 200}; name = "Harbour"; type = "NameCity"; radiusA = 50; radiusB = 30;
        angle = -90; speech[] = {"harbour"}; class SpeechVariants { class Dative { speech[] = {"harbours"}; }; }; };
      class Hill { position[] = {300, 400}; name = "Hill"; angle = 720; };
      class Bay { position[] = {500, 600}; name = "Bay"; };
      class Cape { position[] = {700, 800}; name = "Cape"; };
    };
    class OutsideTerrain {
      enableTerrainSynth = 1;
      satellite = "Data\Sat.taa";
      class Layers { class Layer0 { nopx = "data\NoPx.taa"; texture = "data\layer0.taa"; }; };
    };
)") + weather_test::kWeatherClass + R"(
  };
  class Isle : DefaultWorld {
    seaTexture = "isle\sea.taa";
    clouds[] = {"isle\cloud.t3d", ""};
    minTreesInForestSquare = 0; minRocksInRockSquare = 7;
    class Names {
      class One { position[] = {1, 2}; name = "One"; };
      note = 1;
      class Two { position[] = {3, 4}; name = "Two"; };
    };
  };
};
)";

// The bank's model of that name with a first level of one triangle, (size, 0, 0), (0, 0, size)
// and (0, size, 0), in one section.
Ref<LODShapeWithShadow> BankModel(const char* name, float size = 1.0f) {
  Ref<LODShapeWithShadow> shape = ShapeBank::Global().New(name, 0);
  if (shape->NLevels() == 0) {
    Ref<Shape> level = new Shape;
    level->AddVertex(Vector3(size, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(0, 0, size), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(0, size, 0), Vector3(0, 1, 0), 0, 0, 0);
    ShapeSection section;
    section.end = level->Faces().Add({0, 1, 2});
    level->Sections().Add(section);
    shape->AddShape(level.GetRef(), 0.0f);
  }
  return shape;
}

class LandscapeWorldConfigTest : public ConfigTest {};

TEST_F(LandscapeWorldConfigTest, ConstructionReadsTheDefaultWorldInOrder) {
  UseConfig(kWorlds);
  Ref<LODShapeWithShadow> cloudModel = BankModel("sky\\cloud1.t3d");
  auto land = MakeLandscape();
  // The grids at 32 x 32 land cells of 50 m, the terrain as fine.
  EXPECT_EQ(land->GetLandRange(), 32);
  EXPECT_EQ(land->GetLandGrid(), 50.0f);
  EXPECT_EQ(land->GetTerrainRange(), 32);
  EXPECT_EQ(land->GetTerrainVertexSpacing(), 50.0f);
  // Every height -5 m on the 32 x 32 vertices, and the object cells are the land cells.
  ASSERT_EQ(land->GetTerrainGridSize(), 32);
  EXPECT_EQ(land->GetTerrainGrid(), 50.0f);
  for (int z = 0; z < 32; z++)
    for (int x = 0; x < 32; x++) ASSERT_EQ(land->VertexHeight(z, x), -5.0f) << x << "," << z;
  EXPECT_EQ(land->SurfaceY(810.0f, 333.0f), -5.0f);
  EXPECT_EQ(land->GetObjectGridSize(), 32);
  EXPECT_EQ(land->GetGrassMapData().size(), 32u * 32u);
  EXPECT_EQ(land->GetLayerIndex().size(), 32u * 32u);
  EXPECT_EQ(land->GetWaveFrequency(), 0.08f);
  EXPECT_EQ(land->GetRandomSeed(), 148756);
  EXPECT_EQ(land->GetLastStaticId(), -1);
  EXPECT_EQ(land->GetWorldFileValue(), -1);
  // The weather read the default world's class.
  EXPECT_EQ(land->GetWeather().OvercastTable().Size(), 3);
  // Textures and materials, names folded to lower case.
  ASSERT_NE(land->GetMidDetailTexture(), nullptr);
  EXPECT_STREQ(land->GetMidDetailTexture()->GetName().CStr(), "data\\mid_detail.taa");
  EXPECT_STREQ(land->GetSeaTexture()->GetName().CStr(), "data\\sea.taa");
  EXPECT_STREQ(land->GetRainTexture()->GetName().CStr(), "data\\rain.taa");
  ASSERT_NE(land->GetSeaMaterial(), nullptr);
  ASSERT_NE(land->GetShoreWetMaterial(), nullptr);
  ASSERT_NE(land->GetNoiseTexture(), nullptr);
  EXPECT_EQ(land->GetOutsideMaterial(), nullptr);  // released; the world file loader builds it
  EXPECT_EQ(land->GetClutterGrid(), 1.25f);
  EXPECT_EQ(land->GetFullDetailDist(), 15.0f);
  EXPECT_EQ(land->GetMinTreesInForestSquare(), 3);
  EXPECT_EQ(land->GetMinRocksInRockSquare(), 0);
  EXPECT_EQ(land->GetLandMaterials().Size(), 1);  // material 0 always exists
  // The four clouds are objects without an id on their models.
  for (int i = 0; i < 4; i++) {
    ASSERT_NE(land->GetCloud(i), nullptr) << i;
    EXPECT_TRUE(land->GetCloud(i)->GetShape()->Special() & 0x80110) << i;
  }
  {
    // The cloud material: the Cloud shader, Alpha fog, black diffuse; the rest as a new one's.
    Shape* level = land->GetCloud(0)->GetShape()->GetLevelLocked(0);
    ASSERT_NE(level, nullptr);
    ASSERT_GT(level->Sections().Size(), 0);
    TexMaterial& cloud = *level->Sections()[0].material;
    EXPECT_EQ(cloud.GetPixelShaderID(), PSCloud);
    EXPECT_EQ(cloud.GetFogMode(), FMAlpha);
    EXPECT_EQ(cloud.GetDiffuse().r, 0.0f);
    EXPECT_EQ(cloud.GetDiffuse().a, 1.0f);
    EXPECT_EQ(cloud.GetAmbient().r, 1.0f);
    EXPECT_EQ(cloud.GetForcedDiffuse().a, 0.0f);
    cloudModel = Ref<LODShapeWithShadow>();
    ShapeBank::Global().ReleaseAll();
  }
  EXPECT_NE(land->GetSkyMaterial(), nullptr);
  EXPECT_NE(land->GetHorizonMaterial(), nullptr);

  // The named locations, in class order, ranked (n - i) / n.
  const auto& records = land->GetDefaultLocations().Records();
  ASSERT_EQ(records.Size(), 4);
  const float importance[] = {1.0f, 0.75f, 0.5f, 0.25f};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(records[i].importance, importance[i]) << i;
  const LandscapeLocation& harbour = records[0];
  EXPECT_EQ(harbour.position.x, 100.0f);
  EXPECT_EQ(harbour.position.y, 0.0f);
  EXPECT_EQ(harbour.position.z, 200.0f);
  EXPECT_STREQ(harbour.type.CStr(), "NameCity");
  EXPECT_STREQ(records[1].type.CStr(), "Name");  // the default type
  EXPECT_EQ(harbour.radiusA, 50.0f);
  EXPECT_FLOAT_EQ(harbour.angle, 1.5f * 3.14159265f);  // -90 degrees is 270
  EXPECT_EQ(records[1].angle, 0.0f);                  // 720 is 0
  ASSERT_EQ(harbour.speechVariants.Size(), 1);
  EXPECT_STREQ(harbour.speechVariants[0].name.CStr(), "Dative");
  EXPECT_STREQ(harbour.speechVariants[0].speech[0].CStr(), "harbours");
}

TEST_F(LandscapeWorldConfigTest, AnotherWorldReplacesTheDefaultsAndCountsEveryEntryOfNames) {
  UseConfig(kWorlds);
  auto land = MakeLandscape();
  Texture* noise = land->GetNoiseTexture();
  land->LoadWorld("Isle", MainConfig().FindEntryPath("CfgWorlds/Isle"));
  EXPECT_STREQ(land->GetWorldName().CStr(), "isle");
  EXPECT_STREQ(land->GetSeaTexture()->GetName().CStr(), "isle\\sea.taa");
  EXPECT_EQ(land->GetNoiseTexture(), noise);  // made once per landscape
  EXPECT_EQ(land->GetMinTreesInForestSquare(), 0);
  EXPECT_EQ(land->GetMinRocksInRockSquare(), 7);
  // Clouds of no name (empty or missing entries) are left out rather than made without a model.
  ASSERT_NE(land->GetCloud(0), nullptr);
  EXPECT_NE(land->GetCloud(0)->GetShape(), nullptr);
  for (int i = 1; i < 4; i++) EXPECT_EQ(land->GetCloud(i), nullptr) << i;
  // Three entries, one of them a value: the classes rank 3/3 and 1/3 by their entry position.
  const auto& records = land->GetDefaultLocations().Records();
  ASSERT_EQ(records.Size(), 2);
  EXPECT_FLOAT_EQ(records[0].importance, 1.0f);
  EXPECT_FLOAT_EQ(records[1].importance, 1.0f / 3.0f);
}

TEST_F(LandscapeWorldConfigTest, SkyModelsAreProcessedOnceWhenTheWorldIsReadAgain) {
  UseConfig(kWorlds);
  const char* names[] = {"sky\\sky.t3d", "sky\\stars.t3d", "sky\\point.t3d", "sky\\horizon.t3d", "sky\\moon.t3d",
                         "sky\\halo.t3d"};
  Ref<LODShapeWithShadow> models[6];
  for (int i = 0; i < 6; i++) models[i] = BankModel(names[i]);
  auto land = MakeLandscape();
  ASSERT_NE(land->GetSkyObject(Landscape::kSky), nullptr);
  const float scales[] = {100.0f, 1000.0f, 1000.0f, 60.0f, 0.25f};
  auto firstX = [&](int i) { return models[i]->GetLevelLocked(0)->Pos(0).x; };
  float after[5];
  for (int i = 0; i < 5; i++) after[i] = firstX(i);
  // Scaled by the table's factor (about the model's centre, so the first vertex's distance to
  // the others grows by the factor).
  for (int i = 0; i < 5; i++) {
    const Vector3 d = models[i]->GetLevelLocked(0)->Pos(0) - models[i]->GetLevelLocked(0)->Pos(1);
    EXPECT_NEAR(d.Size(), std::sqrt(2.0f) * scales[i], 1e-3f * scales[i]) << names[i];
  }
  EXPECT_EQ(static_cast<uint32_t>(models[0]->Special()), 0x1008030u);
  EXPECT_EQ(static_cast<uint32_t>(models[1]->Special()), 0x1082110u);
  // The sections are drawn with the model's flags (no depth writes; the horizon blended); the
  // faces' special values (0x407d, the horizon's 0xc90003d) are no draw state of theirs.
  EXPECT_EQ(models[0]->GetLevelLocked(0)->Sections()[0].special, 0x1008030u);
  EXPECT_EQ(models[3]->GetLevelLocked(0)->Sections()[0].special, 0x1008130u);
  EXPECT_NE(land->GetSkyObject(Landscape::kMoon), nullptr);
  EXPECT_NE(land->GetSkyObject(Landscape::kStars), nullptr);

  land->LoadWorldConfig(MainConfig().FindEntryPath("CfgWorlds/DefaultWorld").GetPointer());
  for (int i = 0; i < 5; i++) EXPECT_EQ(firstX(i), after[i]) << names[i] << " scaled twice";
  for (Ref<LODShapeWithShadow>& m : models) m = Ref<LODShapeWithShadow>();
  ShapeBank::Global().ReleaseAll();
}

TEST_F(LandscapeWorldConfigTest, SunAndMoonAreMergedIntoCopiesOfTheHaloAndTheSunAloneIsTheDisc) {
  UseConfig(kWorlds);
  Ref<LODShapeWithShadow> halo = BankModel("sky\\halo.t3d");
  Ref<LODShapeWithShadow> sun = BankModel("sky\\sun.t3d", 2.0f);
  Ref<LODShapeWithShadow> moon = BankModel("sky\\moon.t3d", 8.0f);
  auto land = MakeLandscape();
  land->LoadWorldConfig(MainConfig().FindEntryPath("CfgWorlds/DefaultWorld").GetPointer());  // read twice
  // The bank's halo is never merged into: both reads merged into copies of their own.
  EXPECT_EQ(halo->GetLevelLocked(0)->NVertices(), 3);
  const struct {
    Landscape::SkyObjectKind kind;
    uint32_t flags;
    EMainLight haloLight, bodyLight;
    float bodySize;  // the merged body's triangle: the moon's is scaled by 0.25, once
  } cases[] = {{Landscape::kSun, 0x188c130u, MLSunHaloObject, MLSunObject, 2.0f},
               {Landscape::kMoon, 0x188c930u, MLMoonHaloObject, MLMoonObject, 2.0f}};
  for (const auto& c : cases) {
    ObjectPlain* object = land->GetSkyObject(c.kind);
    ASSERT_NE(object, nullptr) << c.kind;
    LODShape* model = object->GetShape();
    EXPECT_NE(model, halo.GetRef()) << c.kind;
    EXPECT_EQ(static_cast<uint32_t>(model->Special()), c.flags) << c.kind;
    Shape* level = model->GetLevelLocked(0);
    ASSERT_EQ(level->NVertices(), 6) << c.kind;
    EXPECT_NEAR((level->Pos(3) - level->Pos(4)).Size(), std::sqrt(2.0f) * c.bodySize, 1e-4f) << c.kind;
    ASSERT_EQ(level->Sections().Size(), 2) << c.kind;
    EXPECT_EQ(level->Sections()[0].material->GetMainLight(), c.haloLight) << c.kind;
    EXPECT_EQ(level->Sections()[1].material->GetMainLight(), c.bodyLight) << c.kind;
    for (const ShapeSection& s : level->Sections()) EXPECT_EQ(s.special, c.flags) << c.kind;
  }
  // The disc is the sun model itself: its flags set, then 0x40080 and 0x200 added, 0x100 taken.
  ASSERT_NE(land->GetSkyObject(Landscape::kSunDisc), nullptr);
  EXPECT_EQ(land->GetSkyObject(Landscape::kSunDisc)->GetShape(), sun.GetRef());
  EXPECT_EQ(static_cast<uint32_t>(sun->Special()), 0x18cc2b0u);
  halo = sun = moon = Ref<LODShapeWithShadow>();
  land.reset();
  ShapeBank::Global().ReleaseAll();
}

TEST_F(LandscapeWorldConfigTest, AWorldConfigurationStartsTheTerrainAndTheStaticObjectsOver) {
  UseConfig(kWorlds + "class CfgSurfaces { class Water { rough = 0.35; dust = 0.5; soundEnviron = \"water\";"
                      " impact = \"\"; isWater = 1; }; };");
  CurrentTextBank()->LoadSurfaceInfo();
  auto land = MakeLandscape();
  land->InitTerrainGrid(8, 50.0f);
  land->SetHeight(2, 2, 30.0f);
  land->BuildSegmentHeightBounds();
  ASSERT_GT(land->GetSegmentHeights().Width(), 0);
  Ref<LODShape> model = landscape_test::ModelOf("box", {});
  Ref<Object> house = landscape_test::StaticAt(model.GetRef(), Vector3(120, 0, 120));
  Ref<Entity> walker = landscape_test::EntityAt(model.GetRef(), Vector3(130, 0, 120));
  land->AddObject(house.GetRef());
  land->RegisterEntity(walker.GetRef());
  ASSERT_EQ(land->NearestObject(Vector3(120, 0, 120), 1.0f, nullptr), house.GetRef());
  // The preloading had gathered the house's model around the camera.
  ASSERT_NE(land->GetPreloadState(), nullptr);
  land->GetPreloadState()->DefaultItem().AddShape(2, model.GetRef(), nullptr);
  land->GetPreloadState()->DefaultItem().radius = 500.0f;
  land->SetMapObjects(2, 2, new MapObjectListFull());
  ASSERT_NE(land->MapObjectsAt(2, 2), nullptr);

  land->LoadWorldConfig(MainConfig().FindEntryPath("CfgWorlds/Isle").GetPointer());
  EXPECT_EQ(land->MapObjectsAt(2, 2), nullptr);
  // The preloading starts over: nothing of the last world is held for it.
  EXPECT_EQ(land->GetPreloadState()->DefaultItem().buckets[2].Size(), 0);
  EXPECT_EQ(land->GetPreloadState()->DefaultItem().radius, 0.0f);
  // Heights 0, no segment bounds until the layout is chosen again, no object index.
  EXPECT_EQ(land->SurfaceY(100.0f, 100.0f), 0.0f);
  EXPECT_EQ(land->GetMaxTerrainHeight(), 0.0f);
  EXPECT_EQ(land->GetSegmentHeights().Width(), 0);
  EXPECT_EQ(land->GetObjectRectIndex(), nullptr);
  // The static object left its cell; the registered entity stays filed where it stands.
  EXPECT_EQ(land->NearestObject(Vector3(120, 0, 120), 1.0f, nullptr), nullptr);
  EXPECT_EQ(land->NearestObject(Vector3(130, 0, 120), 1.0f, nullptr), walker.GetRef());
  EXPECT_EQ(house->RefCounter(), 1);
  // The water surface the contacts report is CfgSurfaces >> Water.
  ASSERT_NE(land->GetSeaSurface(), nullptr);
  EXPECT_FLOAT_EQ(land->GetSeaSurface()->GetRough(), 0.35f);
  EXPECT_TRUE(land->IsWaterSurface(land->GetSeaSurface()));
  land->UnregisterEntity(walker.GetRef());
  land.reset();
  MainConfig().Clear();
  CurrentTextBank()->LoadSurfaceInfo();
}

TEST_F(LandscapeWorldConfigTest, LandMaterialsTakeOnlyMaterialFiles) {
  UseConfig(kWorlds);
  auto land = MakeLandscape();
  land->LoadWorld("DefaultWorld", MainConfig().FindEntryPath("CfgWorlds/DefaultWorld"));
  land->SetLandMaterial(5, "data\\Grass");  // no extension: emptied, no message
  ASSERT_EQ(land->GetLandMaterials().Size(), 6);
  EXPECT_TRUE(land->GetLandMaterials()[5].IsNull());
  EXPECT_FALSE(log_.AnyContains("reexport"));
  land->SetLandMaterial(5, "data\\grass.paa");
  EXPECT_TRUE(land->GetLandMaterials()[5].IsNull());
  EXPECT_TRUE(log_.AnyContains("qxmpas no longer expected on terrain - reexport defaultworld"));
  // The extension is the file part's: a dot in a folder name does not count.
  land->SetLandMaterial(2, "c:data.v2\\Grass");
  EXPECT_TRUE(land->GetLandMaterials()[2].IsNull());
  land->SetLandMaterial(3, "Data\\Grass.KVMat");
  ASSERT_TRUE(land->GetLandMaterials()[3].NotNull());
  TexMaterial& grass = *land->GetLandMaterials()[3];
  EXPECT_STREQ(grass.GetName().CStr(), "data\\grass.kvmat");
  EXPECT_EQ(grass.StageRef(2).tex.GetRef(), land->GetMidDetailTexture());
  // Its first use (which loads it) keeps the terrain adaptations.
  EXPECT_GE(grass.LastStage(), 2);
  EXPECT_TRUE(grass.HasRenderFlag(RFLandShadow));
  EXPECT_EQ(grass.GetStageTexture(2), land->GetMidDetailTexture());
  // A name beyond the 511-character bound is cut, not overrun.
  const std::string longName(700, 'a');
  land->SetLandMaterial(4, (longName + ".kvmat").c_str());
  EXPECT_TRUE(land->GetLandMaterials()[4].IsNull());
}

TEST_F(LandscapeWorldConfigTest, OutsideMaterialHasFiveStagesFromTheOutsideTerrainClass) {
  UseConfig(kWorlds);
  auto land = MakeLandscape();
  const ParamEntryPtr world = MainConfig().FindEntryPath("CfgWorlds/DefaultWorld");
  Ref<TexMaterial> cell(new TexMaterial());
  cell->SetColors(Color(0, 0, 0, 1), Color(0.1f, 0.2f, 0.3f, 1), Color(0.4f, 0.5f, 0.6f, 1), Color(0, 0, 0, 1),
                  Color(0.7f, 0.7f, 0.7f, 1), 12.0f);
  for (int g = 0; g < 4; g++) {
    cell->TexGenRef(g).uvSource = UVWorldNorm;
    cell->TexGenRef(g).uvTransform.SetTranslation(Vector3(float(g + 1), 0, 0));
  }
  cell->SetNTexGens(4);
  Ref<TexMaterial> outside = land->BuildOutsideMaterial(*world, cell.GetRef());
  ASSERT_TRUE(outside.NotNull());
  EXPECT_TRUE(land->TerrainSynthEnabled());
  EXPECT_EQ(land->GetOutsideMaterial(), outside.GetRef());
  EXPECT_EQ(outside->LastStage(), 4);
  EXPECT_STREQ(outside->StageRef(0).tex->GetName().CStr(), "data\\sat.taa");
  EXPECT_STREQ(outside->StageRef(1).tex->GetName().CStr(), "#(argb,1,1,1)color(0,0,0,1)");
  EXPECT_EQ(outside->StageRef(2).tex.GetRef(), land->GetMidDetailTexture());
  EXPECT_STREQ(outside->StageRef(3).tex->GetName().CStr(), "data\\nopx.taa");
  EXPECT_EQ(outside->StageRef(1).filter, TFPoint);
  EXPECT_EQ(outside->StageRef(0).texGen, 3);
  EXPECT_FLOAT_EQ(outside->GetDiffuse().g, 0.5f);
  EXPECT_FLOAT_EQ(outside->GetSpecularPower(), 12.0f);
  // Generators: the cell's transforms; sources Tex, Tex, the cell's own, WorldPos; 4 repeats 3.
  ASSERT_EQ(outside->NTexGens(), 5);
  const UVSource sources[5] = {UVTex, UVTex, UVWorldNorm, UVWorldPos, UVWorldPos};
  const float shifts[5] = {1, 2, 3, 4, 4};
  for (int g = 0; g < 5; g++) {
    EXPECT_EQ(outside->GetTexGen(g).uvSource, sources[g]) << "generator " << g;
    EXPECT_FLOAT_EQ(outside->GetTexGen(g).uvTransform.Position().x, shifts[g]) << "generator " << g;
  }
  // Without the class nothing is built.
  const ParamEntryPtr isle = MainConfig().FindEntryPath("CfgWorlds/Isle/Names");
  EXPECT_TRUE(land->BuildOutsideMaterial(*isle, cell.GetRef()).IsNull());
}

TEST_F(LandscapeWorldConfigTest, TheSaveKeepsTheChangedStaticObjectsOfTheLoadedCells) {
  UseConfig(kWorlds);
  // Two landscapes of the same world: the objects get the same static ids.
  auto world = [this]() {
    auto land = MakeLandscape();
    land->InitTerrainGrid(8, 50.0f);
    for (int i = 0; i < 3; i++) land->CreateStaticObject(10 + i, RStringCT(), 2, M4Identity, i, 1);
    return land;
  };
  auto land = world();
  Object* hit = land->FindObject(11, 1, 1);
  ASSERT_NE(hit, nullptr);
  hit->SetTotalDamage(0.5f);
  // An object of the world's kind without a static id cannot be found again by its id: it is
  // not saved, however changed.
  Ref<Object> placed = new Object(nullptr, 9, ObjectId(50), true);
  placed->SetKind(KindPrimary);
  Matrix4P at = M4Identity;
  at.SetPosition(Vector3(120.0f, 0.0f, 120.0f));
  placed->SetTransform(at);
  placed->SetTotalDamage(0.25f);
  land->AddObject(placed);
  ParamArchiveSave save(1);
  ASSERT_EQ(save.Serialize("Landscape", *land, 1), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  // Only the damaged house is saved, before the rain state.
  EXPECT_NE(text.find("items=1;"), std::string::npos) << text;
  EXPECT_NE(text.find("oid=" + std::to_string(hit->GetObjectId().Value())), std::string::npos) << text;
  EXPECT_LT(text.find("class Objects"), text.find("rainDensity")) << text;

  auto loaded = world();
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, text), 0);
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Landscape"));
  ar.SetArVersion(1);
  ASSERT_EQ(loaded->Serialize(ar), LSOK);
  EXPECT_FLOAT_EQ(loaded->FindObject(11, 1, 1)->GetTotalDamage(), 0.5f);
  EXPECT_EQ(loaded->FindObject(10, 0, 1)->GetTotalDamage(), 0.0f);
  // An unchanged landscape saves no class of objects.
  auto plain = world();
  ParamArchiveSave again(1);
  ASSERT_EQ(again.Serialize("Landscape", *plain, 1), LSOK);
  QOStrStream out2;
  ASSERT_TRUE(again.SaveToStream(out2));
  EXPECT_EQ(std::string(out2.str(), out2.pcount()).find("Objects"), std::string::npos);
}

// The no-device engine draws no water; this one does.
class WaterEngine : public EngineDummy {
public:
  bool CanDrawWater() const override { return true; }
};

TEST_F(LandscapeWorldConfigTest, SeaLevelFollowsTheTideAndOscillatesWithoutWaterDrawing) {
  UseConfig(kWorlds);
  // Sun and moon on the horizon: no tide; both overhead: 1.5.
  auto land = MakeLandscape();
  land->SimulateWeather(0.0f);
  EXPECT_EQ(land->GetTide(), 0.0f);
  link_.sunY = -1.0f;
  link_.moonY = 1.0f;
  land->SimulateWeather(0.0f);
  EXPECT_FLOAT_EQ(land->GetTide(), 1.5f);
  // Without water drawing: 0.25 m around the tide with a period of 12.5 s; a dedicated server
  // and a client therefore disagree about the sea level.
  link_.sunY = link_.moonY = 0.0f;
  float lo = 1e9f, hi = -1e9f;
  for (int ms = 0; ms < 12500; ms += 125) {
    link_.now = Time(ms);
    land->SimulateWeather(0.0f);
    lo = std::fmin(lo, land->GetSeaLevel());
    hi = std::fmax(hi, land->GetSeaLevel());
  }
  EXPECT_NEAR(lo, -0.25f, 1e-4f);
  EXPECT_NEAR(hi, 0.25f, 1e-4f);
  link_.now = Time(3125);  // a quarter period
  land->SimulateWeather(0.0f);
  EXPECT_NEAR(land->GetSeaLevel(), 0.25f, 1e-4f);
  EXPECT_EQ(land->GetWaterLevel(), land->GetSeaLevel());

  // With water drawing the sea is the tide and the water surface lies the waves above it.
  WaterEngine engine;
  Landscape drawn(&engine, nullptr);
  drawn.SetWorldLink(&link_);
  drawn.SetOvercast(0.5f, 1);
  drawn.SimulateWeather(0.0f);
  EXPECT_EQ(drawn.GetSeaLevel(), 0.0f);
  EXPECT_FLOAT_EQ(drawn.GetWaterLevel(), 0.3f);
}

}  // namespace
