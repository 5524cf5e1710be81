// The scene's construction, its engine properties, Init with the core shapes of "CfgCoreData",
// the landscape it owns and the order in which it goes away.

#include "render/scene.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/tree/param_entry.hpp"
#include "entity/object_subclasses.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render/engine_properties.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/texture_bank.hpp"
#include "terrain/landscape.hpp"
#include "terrain/sky_clouds.hpp"
#include "tests/render/scene_fixture.hpp"

namespace {

using scene_test::SceneTest;
using scene_test::TestWorldLink;

// TheScene for the test's lifetime.
class PublishedScene {
public:
  explicit PublishedScene(Scene* scene) : previous_(TheScene) { TheScene = scene; }
  ~PublishedScene() { TheScene = previous_; }

private:
  Scene* previous_;
};

// A landscape that reports its destruction.
class WatchedLandscape : public Landscape {
public:
  WatchedLandscape(Engine* engine, std::function<void()> onDestroy)
      : Landscape(engine, nullptr), onDestroy_(std::move(onDestroy)) {}
  ~WatchedLandscape() override {
    if (onDestroy_) onDestroy_();
  }

private:
  std::function<void()> onDestroy_;
};

TEST(EngineSceneProperties, BaseAnswersWithoutAScene) {
  const EngineSceneProperties base;
  float wave[3];
  base.GetWaveParams(wave);
  EXPECT_EQ(wave[0], 0.02f);
  EXPECT_EQ(wave[1], 0.02f);
  EXPECT_EQ(wave[2], 0.5f);
  EXPECT_EQ(base.GetCameraPosition().x, 0.0f);
  EXPECT_EQ(base.GetCameraPosition().SquareSize(), 0.0f);
  EXPECT_EQ(base.GetCameraFrame().Orientation().Aside().x, 1.0f);
  EXPECT_EQ(base.GetCameraFrame().Position().SquareSize(), 0.0f);
  float sea[4] = {9, 9, 9, 9};
  base.GetSeaParams(sea);
  for (float v : sea) EXPECT_EQ(v, 0.0f);
  float fades[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  base.GetFadeRanges(fades);
  for (float v : fades) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(base.GetSkyDetail(), 0.0f);
  Color sky, reflected;
  base.GetSkyColors(sky, reflected);
  EXPECT_EQ(sky.r, 1.0f);
  EXPECT_EQ(sky.a, 1.0f);
  EXPECT_EQ(reflected.b, 1.0f);
  EXPECT_EQ(base.GetTerrainResolution(), 1.0f);
  const FogParams fog = base.GetFogParams(700.0f);
  EXPECT_EQ(fog.coefficient, -0.00062383f);
  EXPECT_EQ(fog.start, 0.0f);
  EXPECT_EQ(fog.end, 700.0f);
}

TEST_F(SceneTest, ConstructionTakesTheScreenAndTheDefaults) {
  Scene scene(&engine_);
  EXPECT_EQ(scene.GetScreenWidth(), static_cast<float>(engine_.GetWidth()));
  EXPECT_EQ(scene.GetScreenHeight(), static_cast<float>(engine_.GetHeight()));
  EXPECT_EQ(scene.GetScreenArea(), static_cast<float>(engine_.GetWidth() * engine_.GetHeight()));
  EXPECT_EQ(scene.GetSceneColor().r, 1.0f);
  EXPECT_EQ(scene.GetSkyColor().g, 1.0f);
  EXPECT_EQ(scene.GetSunMoonLight(), nullptr);
  EXPECT_NE(scene.GetCamera(), nullptr);
  EXPECT_EQ(scene.GetLandscape(), nullptr);
  for (int i = 0; i < kCoreShapeCount; i++) EXPECT_EQ(scene.GetCoreShape(static_cast<CoreShape>(i)), nullptr) << i;
  // The fog is computed at once: the view distance of the suggested level, 900 m.
  EXPECT_EQ(scene.GetFogEnd(), 880.0f);
}

// The viewport's update sets the objects' texture detail factor to the squared pixels per unit
// of view angle, so that a texture covering a square metre at 10 m asks for the level whose
// texels match the pixels it covers on the screen (32 x 32 on a 640 pixel wide view whose left
// extent is 1).
TEST_F(SceneTest, ViewportUpdateSetsTheTextureDetailToTheScreensPixelsPerViewAngle) {
  const TextureDetailSettings before = TextureDetail();
  Scene scene(&engine_);
  scene.GetCamera()->SetPerspective(0.1f, 1000.0f, 1.0f, 0.75f, 0, 0, 0);
  scene.UpdateViewportSize();
  const float perUnit = 0.5f * static_cast<float>(engine_.GetWidth());
  EXPECT_FLOAT_EQ(TextureDetail().textureDetail, perUnit * perUnit);
  // A narrower view (a zoom of 2) draws the same texture over four times the pixels.
  scene.GetCamera()->SetPerspective(0.1f, 1000.0f, 0.5f, 0.375f, 0, 0, 0);
  scene.UpdateViewportSize();
  EXPECT_FLOAT_EQ(TextureDetail().textureDetail, 4.0f * perUnit * perUnit);
  TextureDetail() = before;
}

TEST_F(SceneTest, EnginePropertiesAnswerFromTheSceneAndItsLandscape) {
  Scene* published = nullptr;
  TestWorldLink link(published);
  link.detailFade = 3000.0f;
  Scene scene(&engine_);
  published = &scene;
  PublishedScene publish(&scene);
  Landscape landscape(&engine_, nullptr);
  landscape.SetSeaLevel(-3.5f);
  landscape.SetWaves(1.5f, 20.0f);
  landscape.SetDrawingValues(7, 1000.0f, 0.25f);
  landscape.SetTerrainResolution(256);
  landscape.SetSkyLighting(Color(0.5f, 0.6f, 0.7f, 1.0f), Color(0.1f, 0.2f, 0.3f, 1.0f));
  scene.SetLandscape(&landscape);
  scene.SetWorldLink(&link);
  scene.SetSunMoonLight(new SunMoonLight());
  Camera camera;
  camera.SetPosition(Vector3(10.0f, 20.0f, 30.0f));
  scene.SetCamera(camera);

  const EngineSceneProperties& properties = *scene.GetEngineProperties();
  float wave[3];
  properties.GetWaveParams(wave);
  EXPECT_EQ(wave[0], 0.04f);
  EXPECT_EQ(wave[1], 0.02f);
  EXPECT_EQ(wave[2], 0.75f);
  EXPECT_EQ(properties.GetCameraPosition().y, 20.0f);
  float sea[4];
  properties.GetSeaParams(sea);
  EXPECT_EQ(sea[0], -3.5f);
  EXPECT_EQ(sea[1], 7.0f);
  EXPECT_EQ(sea[2], 0.0f);
  EXPECT_EQ(sea[3], 0.0f);
  float fades[8];
  properties.GetFadeRanges(fades);
  EXPECT_FLOAT_EQ(fades[0], 600.0f);
  EXPECT_FLOAT_EQ(fades[1], 3000.0f);
  EXPECT_FLOAT_EQ(fades[5], 1.0f / 2400.0f);
  EXPECT_EQ(properties.GetSkyDetail(), 0.25f);
  EXPECT_EQ(properties.GetTerrainResolution(), 256.0f);
  Color sky, reflected;
  properties.GetSkyColors(sky, reflected);
  EXPECT_EQ(sky.g, 0.6f);
  EXPECT_EQ(reflected.b, 0.3f);
  EXPECT_FLOAT_EQ(properties.GetFogParams(100.0f).coefficient, -0.03218876f);
  scene.SetWorldLink(nullptr);
  scene.SetLandscape(nullptr);
}

// Every key of "CfgCoreData" names a model of its own, so each member can be told apart.
const char* const kCoreData = R"(
class CfgCoreData {
  craterShell = "fx\crater_shell.t3d";
  craterBullet = "fx\crater_bullet.t3d";
  slopBlood = "fx\slop_blood.t3d";
  cloudletBasic = "fx\cloud_basic.t3d";
  cloudletFire = "fx\cloud_fire.t3d";
  cloudletFireD = "fx\cloud_fire_d.t3d";
  cloudletWater = "fx\cloud_water.t3d";
  cloudletMissile = "fx\cloud_missile.t3d";
  textureTIConversion = "fx\ti_conversion.paa";
  cobraLight = "fx\cobra_light.t3d";
  sphereLight = "fx\sphere_light.t3d";
  halfLight = "fx\half_light.t3d";
  marker = "fx\marker.t3d";
  footStepL = "fx\foot_l.t3d";
  footStepR = "fx\foot_r.t3d";
  paperCarModel = "fx\paper_car.t3d";
  halfSpaceModel = "fx\half_space.t3d";
  forceArrowModel = "fx\force_arrow.t3d";
  sphereModel = "fx\sphere.t3d";
  rectangleModel = "fx\rectangle.t3d";
  rayModel = "fx\ray.t3d";
  gunLightModel = "fx\gun_light.t3d";
  collisionShape = "fx\collision.t3d";
};
)";

// Gives the bank's model of that name a one-section level of n vertices (the bank keeps it, so
// the scene's load finds it).
Ref<LODShapeWithShadow> PrepareModel(const char* name, int flags, int vertices) {
  Ref<LODShapeWithShadow> shape = ShapeBank::Global().New(name, flags);
  Shape* level = shape->NLevels() > 0 ? shape->GetLevelLocked(0) : nullptr;
  if (!level) {
    Ref<Shape> added = new Shape;
    shape->AddShape(added.GetRef(), 0.0f);
    level = added.GetRef();
  }
  for (int i = 0; i < vertices; i++) level->AddVertex(Vector3(float(i), 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  ShapeSection section;
  section.end = level->Faces().Add({0, 1, 2, 3});
  level->Sections().Add(section);
  return shape;
}

TEST_F(SceneTest, InitWithALandscapeLoadsTheCoreShapesOnceWithTheirFlagWords) {
  LoadMainConfig(kCoreData);
  ShapeBank& bank = ShapeBank::Global();
  // Two of the cloudlets are sprites, one has three vertices and the others are missing files
  // (no levels), all refused as sprites. The sphere light and the shell crater have a level
  // with a section; a missing light model has no level for its material and flags.
  Ref<LODShapeWithShadow> crater = PrepareModel("fx\\crater_shell.t3d", 32, 4);
  Ref<LODShapeWithShadow> basic = PrepareModel("fx\\cloud_basic.t3d", 64, 4);
  Ref<LODShapeWithShadow> water = PrepareModel("fx\\cloud_water.t3d", 64, 4);
  Ref<LODShapeWithShadow> fire = PrepareModel("fx\\cloud_fire.t3d", 64, 3);
  Ref<LODShapeWithShadow> sphere = PrepareModel("fx\\sphere_light.t3d", 0, 4);
  Ref<LODShapeWithShadow> cobra = PrepareModel("fx\\cobra_light.t3d", 0, 4);
  // A fresh model's own flag word, per bank flags: the scene's flags are ORed into it.
  const uint32_t plain = static_cast<uint32_t>(bank.New("fx\\baseline.t3d", 0)->Special());
  const uint32_t decal = static_cast<uint32_t>(bank.New("fx\\baseline.t3d", 32)->Special());
  const uint32_t sprite = static_cast<uint32_t>(bank.New("fx\\baseline.t3d", 64)->Special());
  const uint32_t paper = static_cast<uint32_t>(bank.New("fx\\baseline.t3d", 3)->Special());
  Ref<Texture> defaultTexture = LoadTextureByName("scene_test\\default.paa");
  Texture* const previousDefault = GetDefaultTexture();
  SetDefaultTexture(defaultTexture.GetRef());
  {
    Scene scene(&engine_);
    Landscape* landscape = new Landscape(&engine_, nullptr);
    scene.Init(&engine_, landscape, "sky.paa", "skyr.paa");
    EXPECT_EQ(scene.GetLandscape(), landscape);

    struct Case {
      CoreShape member;
      const char* name;
      int bankFlags;
      uint32_t base;
      uint32_t added;
      bool loaded;
    };
    const Case cases[] = {
        {CoreShape::cobraLight, "fx\\cobra_light.t3d", 0, plain, 0x8028c930, true},
        {CoreShape::sphereLight, "fx\\sphere_light.t3d", 0, plain, 0x8028c930, true},
        {CoreShape::halfLight, "fx\\half_light.t3d", 0, plain, 0, true},
        {CoreShape::marker, "fx\\marker.t3d", 0, plain, 0, true},
        {CoreShape::craterShell, "fx\\crater_shell.t3d", 32, decal, 0x28c132, true},
        {CoreShape::craterBullet, "fx\\crater_bullet.t3d", 32, decal, 0x28c132, true},
        {CoreShape::slopBlood, "fx\\slop_blood.t3d", 32, decal, 0x28c132, true},
        {CoreShape::cloudletBasic, "fx\\cloud_basic.t3d", 64, sprite, 0x28c130, true},
        {CoreShape::cloudletFire, "fx\\cloud_fire.t3d", 64, sprite, 0, false},
        {CoreShape::cloudletFireD, "fx\\cloud_fire_d.t3d", 64, sprite, 0, false},
        {CoreShape::cloudletWater, "fx\\cloud_water.t3d", 64, sprite, 0x28c130, true},
        {CoreShape::cloudletMissile, "fx\\cloud_missile.t3d", 64, sprite, 0, false},
        {CoreShape::footStepL, "fx\\foot_l.t3d", 32, decal, 0x280132, true},
        {CoreShape::footStepR, "fx\\foot_r.t3d", 32, decal, 0x280132, true},
        {CoreShape::forceArrowModel, "fx\\force_arrow.t3d", 0, plain, 0x280100, true},
        {CoreShape::sphereModel, "fx\\sphere.t3d", 0, plain, 0x280100, true},
        {CoreShape::halfSpaceModel, "fx\\half_space.t3d", 0, plain, 0x280100, true},
        {CoreShape::rectangleModel, "fx\\rectangle.t3d", 0, plain, 0x280100, true},
        {CoreShape::paperCarModel, "fx\\paper_car.t3d", 3, paper, 0, true},
        {CoreShape::rayModel, "fx\\ray.t3d", 0, plain, 0x280100, true},
        {CoreShape::gunLightModel, "fx\\gun_light.t3d", 0, plain, 0x280100, true},
    };
    for (const Case& c : cases) {
      LODShapeWithShadow* shape = scene.GetCoreShape(c.member);
      if (!c.loaded) {
        EXPECT_EQ(shape, nullptr) << c.name;
        continue;
      }
      ASSERT_NE(shape, nullptr) << c.name;
      EXPECT_EQ(shape, bank.Find(c.name, c.bankFlags)) << c.name;
      EXPECT_EQ(static_cast<uint32_t>(shape->Special()), c.base | c.added) << c.name;
    }
    EXPECT_TRUE(log_.AnyContains("Error: Model fx\\cloud_fire.t3d cannot be used as a sprite - it has not just 4 vertices"));
    EXPECT_TRUE(log_.AnyContains("Error: Model fx\\cloud_missile.t3d cannot be used as a sprite - it has not just one LOD level"));

    // The decals mark every section of every level and lay every vertex on the surface; the
    // lights glow by their emissive colour, and their lit level is no longer drawn instanced.
    const Shape* craterLevel = crater->GetLevelLocked(0);
    EXPECT_EQ(craterLevel->Sections()[0].special & 0x100u, 0x100u);
    EXPECT_EQ(craterLevel->OrHint() & 0x100u, 0x100u);
    EXPECT_EQ(craterLevel->AndHint() & 0x100u, 0x100u);
    for (int v = 0; v < craterLevel->NVertices(); v++) EXPECT_EQ(craterLevel->Clip(v) & 0x100u, 0x100u) << v;
    EXPECT_FALSE(sphere->GetLevelLocked(0)->CanBeInstanced());
    EXPECT_FALSE(cobra->GetLevelLocked(0)->CanBeInstanced());
    TexMaterial* glow = sphere->GetLevelLocked(0)->Sections()[0].material.GetRef();
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->GetMainLight(), MLNone);
    EXPECT_EQ(glow->GetFogMode(), FMAlpha);
    EXPECT_EQ(glow->GetEmissive().r, 1.0f);
    // The cone light glows faintly; neither takes ambient or diffuse light.
    TexMaterial* faint = cobra->GetLevelLocked(0)->Sections()[0].material.GetRef();
    ASSERT_NE(faint, nullptr);
    EXPECT_EQ(faint->GetEmissive().g, 0.005f);
    EXPECT_EQ(faint->GetEmissive().a, 1.0f);
    for (TexMaterial* m : {glow, faint}) {
      EXPECT_EQ(m->GetAmbient().r, 0.0f);
      EXPECT_EQ(m->GetAmbient().a, 1.0f);
      EXPECT_EQ(m->GetDiffuse().b, 0.0f);
      EXPECT_EQ(m->GetDiffuse().a, 1.0f);
    }

    // The line: one level of two vertices joined by one face, with the default texture.
    LODShapeWithShadow* line = scene.GetCoreShape(CoreShape::lineShape);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->NLevels(), 1);
    const Shape* segment = line->GetLevelLocked(0);
    EXPECT_EQ(segment->NVertices(), 2);
    EXPECT_EQ(segment->NSections(), 1);
    EXPECT_EQ(segment->Sections()[0].texture.GetRef(), defaultTexture.GetRef());
    EXPECT_EQ(segment->Sections()[0].special & 0x280120u, 0x280120u);
    EXPECT_EQ(static_cast<uint32_t>(line->Special()) & 0x40280920u, 0x40280920u);

    ASSERT_NE(scene.GetCollisionShapeObject(), nullptr);
    EXPECT_EQ(scene.GetCollisionShapeObject()->GetShape(), bank.Find("fx\\collision.t3d", 0));
    EXPECT_EQ(static_cast<uint32_t>(bank.Find("fx\\collision.t3d", 0)->Special()), plain | 0x280100);
    ASSERT_NE(engine_.thermal.GetRef(), nullptr);
    EXPECT_STREQ(engine_.thermal->GetName().CStr(), "fx\\ti_conversion.paa");

    // A second landscape replaces (and deletes) the first; the shapes are not loaded again.
    LODShapeWithShadow* crater1 = scene.GetCoreShape(CoreShape::craterShell);
    bool firstDeleted = false;
    Landscape* second = new WatchedLandscape(&engine_, nullptr);
    scene.Init(&engine_, new WatchedLandscape(&engine_, [&] { firstDeleted = true; }), "", "");
    scene.Init(&engine_, second, "", "");
    EXPECT_TRUE(firstDeleted);
    EXPECT_EQ(scene.GetCoreShape(CoreShape::craterShell), crater1);
    EXPECT_EQ(static_cast<uint32_t>(crater1->Special()), decal | 0x28c132);
    // The same landscape again is neither deleted nor replaced.
    scene.Init(&engine_, second, "", "");
    EXPECT_EQ(scene.GetLandscape(), second);
  }
  SetDefaultTexture(previousDefault);
  bank.ReleaseAll();
}

TEST_F(SceneTest, InitWithoutALandscapeTakesTheSkyColoursFromTheTextures) {
  Scene scene(&engine_);
  Ref<Texture> sky = LoadTextureByName("scene_test\\sky.paa");
  sky->SetSourceStatistics(Color(0.2f, 0.4f, 0.6f, 1.0f), false);
  scene.Init(&engine_, nullptr, "scene_test\\sky.paa", "");
  EXPECT_EQ(scene.GetSkyTextureObject(), sky.GetRef());
  EXPECT_EQ(scene.GetSkyColor().g, 0.4f);
  // No reflected-sky texture: its colour is white.
  EXPECT_EQ(scene.GetSkyTextureReflectedObject(), nullptr);
  EXPECT_EQ(scene.GetSkyColorReflected().r, 1.0f);
  EXPECT_EQ(scene.GetCoreShape(CoreShape::craterShell), nullptr);
}

TEST_F(SceneTest, DestructionSavesTheSettingsFirstThenDropsTheLightCameraAndLandscape) {
  WriteProfile("difficulty = \"Veteran\";\n");
  std::vector<std::string> seen;
  {
    Scene scene(&engine_);
    scene.SetSunMoonLight(new SunMoonLight());
    scene.SetSceneComplexity(123456.0f);
    scene.SetViewDistance(1750.0f);
    Scene* const watched = &scene;
    scene.Init(&engine_, new WatchedLandscape(&engine_,
                                              [&seen, watched] {
                                                ParamFile profile;
                                                if (ReadProfile(profile)) {
                                                  const ParamEntryPtr view = profile.FindEntry("viewDistance");
                                                  if (view.NotNull()) seen.push_back("saved " + std::string(view->GetValue().CStr()));
                                                }
                                                if (!watched->GetSunMoonLight()) seen.push_back("no light");
                                                if (!watched->GetCamera()) seen.push_back("no camera");
                                                seen.push_back("landscape");
                                              }),
               "", "");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"saved 1750", "no light", "no camera", "landscape"}));
  ParamFile profile;
  ASSERT_TRUE(ReadProfile(profile));
  EXPECT_EQ(profile.FindEntry("sceneComplexity")->GetFloat(), 123456.0f);
  EXPECT_EQ(std::string(profile.FindEntry("difficulty")->GetValue().CStr()), "Veteran");
  ShapeBank::Global().ReleaseAll();
}

// Sky colour, reflected-sky colour and the weather's main light as UpdateLighting hands them on.
TEST_F(SceneTest, UpdateLightingTintsTheSkyAndBlendsItUnderWater) {
  Scene scene(&engine_);
  SunMoonLight* light = new SunMoonLight();
  scene.SetSunMoonLight(light);
  // 1 January 1985 at noon: the sun stands high (y -0.46).
  light->Recalculate(1985, 0.0f, 0.5f);
  engine_.SetVisionMode(false, false, 0.5f, 0);
  const Color accom = engine_.GetAccomColor();
  ASSERT_NE(accom.r, 1.0f);
  const Color sky(0.4f, 0.6f, 0.8f, 0.5f), reflected(0.2f, 0.3f, 0.4f, 0.25f);
  scene.SetSkyColors(sky, reflected);

  // Without a landscape the tint is white and the main light stays as it was.
  scene.UpdateLighting(1.0f, nullptr);
  EXPECT_FLOAT_EQ(engine_.GetSceneColorA().g, 0.6f * accom.g);
  EXPECT_EQ(engine_.GetSceneColorA().a, 1.0f);
  EXPECT_FLOAT_EQ(engine_.GetSceneColorB().b, 0.4f * accom.b);
  EXPECT_EQ(engine_.GetSceneColorB().a, 1.0f);
  EXPECT_EQ(light->GetSunWeight(), 1.0f);

  Landscape landscape(&engine_, nullptr);
  landscape.SetSeaLevel(0.0f);
  // The weather's lighting fixed by its override: ambient and diffuse at both ends of the
  // visibility blend, then the sky's two colours.
  const Color tint(0.5f, 0.8f, 0.25f, 1.0f);
  const Color ambient(0.3f, 0.2f, 0.1f, 1.0f), diffuse(0.6f, 0.5f, 0.4f, 1.0f);
  const Color fixed[6] = {ambient, diffuse, ambient, diffuse, tint, Color(0.9f, 0.9f, 0.9f, 1.0f)};
  landscape.GetWeather().SetLightingOverride(1.0f, fixed);
  const Color m(accom.r * tint.r, accom.g * tint.g, accom.b * tint.b, 1.0f);
  // Deep and shallow water colours of the sky and of its reflection.
  const Color shallowSky(0.02f, 0.08f, 0.12f, 1.0f), deepSky(0.01f, 0.06f, 0.14f, 1.0f);
  const Color shallowReflected(0.2f, 0.3f, 0.25f, 1.0f), deepReflected(0.1f, 0.18f, 0.22f, 1.0f);
  struct Case {
    float depth;  // of the camera under the water surface
    Color sky, reflected;
  };
  const auto mix = [](const Color& a, const Color& b, float t) { return a * (1.0f - t) + b * t; };
  const Case cases[] = {
      {-5.0f, sky, reflected},
      {-0.3f, sky, reflected},  // not yet under the surface blend
      {-0.1f, mix(sky, shallowSky, 0.5f), mix(reflected, shallowReflected, 0.5f)},
      {0.1f, shallowSky, shallowReflected},  // the end of the surface blend
      {5.05f, mix(shallowSky, deepSky, 4.95f * 0.10101f), mix(shallowReflected, deepReflected, 4.95f * 0.10101f)},
      {10.0f, mix(shallowSky, deepSky, 9.9f * 0.10101f), mix(shallowReflected, deepReflected, 9.9f * 0.10101f)},
      {10.5f, deepSky, deepReflected},
  };
  for (const Case& c : cases) {
    Camera camera;
    camera.SetPosition(Vector3(0.0f, -c.depth, 0.0f));
    scene.SetCamera(camera);
    scene.UpdateLighting(1.0f, &landscape);
    const Color& a = engine_.GetSceneColorA();
    const Color& b = engine_.GetSceneColorB();
    EXPECT_NEAR(a.r, c.sky.r * m.r, 1e-6f) << c.depth;
    EXPECT_NEAR(a.g, c.sky.g * m.g, 1e-6f) << c.depth;
    EXPECT_NEAR(a.b, c.sky.b * m.b, 1e-6f) << c.depth;
    EXPECT_EQ(a.a, 1.0f) << c.depth;
    EXPECT_NEAR(b.r, c.reflected.r * m.r, 1e-6f) << c.depth;
    EXPECT_NEAR(b.g, c.reflected.g * m.g, 1e-6f) << c.depth;
    EXPECT_NEAR(b.b, c.reflected.b * m.b, 1e-6f) << c.depth;
    EXPECT_EQ(b.a, 1.0f) << c.depth;
  }
  // The weather's light became the main light (an override's day factor is 1).
  EXPECT_EQ(light->GetSunWeight(), 1.0f);
  EXPECT_EQ(light->GetDiffuse().g, 0.5f);
  // The sun object colour is 1.2 x the third colour, which the override makes the diffuse.
  EXPECT_FLOAT_EQ(light->GetSunObjectColor().r, 0.72f);
  EXPECT_EQ(light->LightDirection().y, light->SunDirection().y);
  // The scene's own colours are not changed by the frame's blend.
  EXPECT_EQ(scene.GetSkyColor().g, 0.6f);
  EXPECT_EQ(scene.GetSkyColorReflected().a, 0.25f);
}

// The lighting blends from the clear sky's colours towards those under the clouds by how much
// the clouds cover the light at the camera (times their density), measured anew every frame.
TEST_F(SceneTest, UpdateLightingBlendsByTheCloudsCoveringTheLight) {
  Scene scene(&engine_);
  SunMoonLight* light = new SunMoonLight();
  scene.SetSunMoonLight(light);
  light->Recalculate(1985, 0.0f, 0.5f);
  // A landscape with one cloud type and fixed cloud values.
  class CloudyLandscape : public Landscape {
  public:
    explicit CloudyLandscape(Engine* engine) : Landscape(engine, nullptr) {}
    SkyWeather GetSkyWeather() const override { return weather; }
    SkyWeather weather;
  } landscape(&engine_);
  landscape.weather.cloudAltitude = 1.0f;
  landscape.weather.cloudSize = 1.0f;
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  model->AddShape(level, 1.0f);
  model->SetBoundingSphere(1000.0f);
  landscape.SetCloud(0, new ObjectPlain(model, 1, ObjectId(-2)));
  landscape.SetOvercast(1.0f, 1);
  const float k = landscape.GetCloudAlpha();
  ASSERT_GT(k, 0.0f);
  const Color clear(0.2f, 0.2f, 0.2f, 1.0f), clouded(0.6f, 0.6f, 0.6f, 1.0f), white(1.0f, 1.0f, 1.0f, 1.0f);
  const Color fixed[6] = {clear, white, clouded, white, white, white};
  landscape.GetWeather().SetLightingOverride(1.0f, fixed);

  // The camera where the ray towards the light meets the centre of a cloud of the lowest layer.
  const Vector3 toLight = -light->LightDirection();
  ASSERT_GT(toLight.y, 0.3f);
  const CloudDrift drift = CloudLayerDrift(2, 0.0f);
  Vector3 centre;
  float rotation = 0.0f;
  int j = 0;
  while (!CloudAtCell(2, 0, j, 0, drift, CloudLayerHeight(2, 1.0f), centre, rotation)) j++;
  Camera camera;
  camera.SetPosition(centre - toLight * (centre.y / toLight.y));
  scene.SetCamera(camera);
  scene.UpdateLighting(1.0f, &landscape);
  EXPECT_NEAR(light->GetAmbient().r, 0.2f + 0.4f * k, 1e-5f);
  // The clouds drift a cell on: the next frame's light is no longer covered by that cloud.
  landscape.weather.cloudPhase = 1.0f / 0.02f;
  scene.UpdateLighting(1.0f, &landscape);
  EXPECT_LT(light->GetAmbient().r, 0.2f + 0.4f * k - 1e-3f);
}

TEST_F(SceneTest, NoProfileNoSave) {
  { Scene scene(&engine_); }
  ParamFile profile;
  EXPECT_FALSE(ReadProfile(profile));
}

}  // namespace
