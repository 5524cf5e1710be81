// The lights of the device engine on the recording device: the lights an object keeps and
// their counts, the registers the point and spot lights and their loops are written to, the
// passes without local lights, the main light's registers by main-light kind and the lighting
// pixel constants of a run.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "engdd9_fixture.hpp"
#include "entity/drawing/draw_services.hpp"
#include "model/materials/material_enums.hpp"
#include "register_near.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/light_list.hpp"
#include "render_base/light_reflector.hpp"

namespace engdd9_lights_testing {

using engdd9_testing::EngineDD9Test;
using register_testing::WrittenRegisters;

class EngineLights : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    ASSERT_TRUE(Start());
    scene_ = std::make_unique<Scene>(engine_.get());
    scene_->SetSunMoonLight(new SunMoonLight());
    previousScene_ = TheScene;
    TheScene = scene_.get();
    // Daylight: ambient 0.25, diffuse 0.5; the engine's base colour 0.5.
    scene_->GetSunMoonLight()->SetMainLight(Color(0.25f, 0.25f, 0.25f, 1), Color(0.5f, 0.5f, 0.5f, 1),
                                            Color(1, 1, 1, 1), 1.0f);
    scene_->BeginFrameLighting();
    engine_->SetSceneColors(Color(0.5f, 0.5f, 0.5f, 1), Color(1, 1, 1, 1));
    DrawContext& c = engine_->Context(-1);
    c.open = 1;
    c.vertexShaderId = VSBasic;
    c.ambient = Color(1, 1, 1, 1);
    c.diffuse = Color(1, 1, 1, 1);
    c.specular = Color(0, 0, 0, 1);
  }
  void TearDown() override {
    TheScene = previousScene_;
    scene_.reset();
    EngineDD9Test::TearDown();
  }
  void Night() {
    scene_->GetSunMoonLight()->Recalculate(1985, 0.5f, 0.0f);
    ASSERT_GT(scene_->GetLightVisibility(), 0.0f);
  }
  Light* AddPoint(const Vector3& position, float brightness) {
    auto* light = new LightPoint(Color(1, 1, 1, 1), Color(1, 1, 1, 1));
    light->SetPosition(position);
    light->SetBrightness(brightness);
    lights_.Add(light);
    return light;
  }
  Light* AddSpot(const Vector3& position, float angleDegrees) {
    auto* light = new LightReflector(Color(1, 1, 1, 1), Color(1, 1, 1, 1), angleDegrees, 1.0f);
    light->SetPosition(position);
    light->SetDirection(Vector3(0, 0, 1));
    lights_.Add(light);
    return light;
  }
  std::vector<std::string> CallsOf(size_t from) const { return Trace(from); }

  std::unique_ptr<Scene> scene_;
  Scene* previousScene_ = nullptr;
  LightList lights_;
};

TEST_F(EngineLights, TwoPointAndTwoSpotLightsFillTheirRegistersAndLoops) {
  AddPoint(Vector3(1, 0, 0), 0.1f);  // range 5
  AddSpot(Vector3(0, 2, 0), 60.0f);
  AddPoint(Vector3(0, 0, 3), 0.2f);
  AddSpot(Vector3(0, 4, 0), 60.0f);
  engine_->SetObjectLights(-1, &lights_, -1, nullptr);
  const DrawContext& c = engine_->Context(-1);
  EXPECT_EQ(c.pointLightCount, 2);
  EXPECT_EQ(c.spotLightCount, 2);
  EXPECT_FLOAT_EQ(c.localLightFactor, 1.0f);

  size_t from = CallCount();
  engine_->SetLocalLights(-1, false);
  auto vs = WrittenRegisters(CallsOf(from), "SetVertexShaderConstantF");
  for (int r = 214; r <= 221; r++) EXPECT_TRUE(vs.count(r)) << r;
  for (int r = 222; r <= 229; r++) EXPECT_FALSE(vs.count(r)) << r;
  for (int r = 230; r <= 237; r++) EXPECT_TRUE(vs.count(r)) << r;
  // Point lights in list order: position, range squared.
  EXPECT_LOGGED_REGISTER(vs, 214, Vector4(1, 0, 0, 1));
  EXPECT_LOGGED_REGISTER(vs, 215, Vector4(25, 25, 25, 25));
  EXPECT_LOGGED_REGISTER(vs, 218, Vector4(0, 0, 3, 1));
  // Spot lights: the cone cosines of a 60 degree reflector.
  EXPECT_LOGGED_REGISTER(vs, 230, Vector4(0, 2, 0, std::cos(0.5235988f)));
  EXPECT_LOGGED_REGISTER(vs, 231, Vector4(0, 0, 1, std::cos(0.3141593f)));
  auto vsI = WrittenRegisters(CallsOf(from), "SetVertexShaderConstantI");
  auto psI = WrittenRegisters(CallsOf(from), "SetPixelShaderConstantI");
  EXPECT_LOGGED_REGISTER(vsI, 0, Vector4(2, 0, 1, 0));
  EXPECT_LOGGED_REGISTER(vsI, 1, Vector4(2, 0, 1, 0));
  EXPECT_LOGGED_REGISTER(psI, 0, Vector4(0, 0, 0, 0));
  EXPECT_LOGGED_REGISTER(psI, 1, Vector4(0, 0, 0, 0));
  EXPECT_FALSE(c.pixelLocalLights);

  // Evaluated per pixel: the pixel shader's light area and loops.
  engine_->Context(-1).pixelShaderId = PSSuper;
  from = CallCount();
  engine_->SetLocalLights(-1, true);
  EXPECT_TRUE(c.pixelLocalLights);
  auto ps = WrittenRegisters(CallsOf(from), "SetPixelShaderConstantF");
  EXPECT_LOGGED_REGISTER(ps, 200, Vector4(1, 0, 0, 1));
  EXPECT_LOGGED_REGISTER(ps, 216, Vector4(0, 2, 0, std::cos(0.5235988f)));
  EXPECT_TRUE(ps.count(223));
  psI = WrittenRegisters(CallsOf(from), "SetPixelShaderConstantI");
  vsI = WrittenRegisters(CallsOf(from), "SetVertexShaderConstantI");
  EXPECT_LOGGED_REGISTER(psI, 0, Vector4(2, 0, 1, 0));
  EXPECT_LOGGED_REGISTER(psI, 1, Vector4(2, 0, 1, 0));
  EXPECT_LOGGED_REGISTER(vsI, 0, Vector4(0, 0, 0, 0));
}

// The ground's grid vertices lie metres apart, too far for a lamp's cone to show between
// them: the terrain programs take the lights in the pixel shader, as "Super" and "Multi" do;
// the other programs in the vertex shader. Only the pixel shaders with a local-light form
// evaluate them, so a material without one has its lights at the vertices; a draw whose
// pixel loops hold lights is marked for that form.
TEST_F(EngineLights, TheTerrainProgramsTakeTheLightsPerPixel) {
  AddSpot(Vector3(0, 2, 0), 60.0f);
  engine_->SetObjectLights(-1, &lights_, -1, nullptr);
  DrawContext& c = engine_->Context(-1);
  c.mainLight = MLSun;
  const struct {
    VertexShaderID shader;
    int pixelShader;
    bool perPixel;
  } cases[] = {{VSTerrain, PSTerrain15, true},       {VSTerrain, PSTerrainX, true},
               {VSTerrainGrass, PSTerrainGrassX, true}, {VSSuper, PSSuper, true},
               {VSMulti, PSMulti, true},             {VSSuper, PSNormalMap, false},
               {VSTerrain, PSNormal, false},         {VSBasic, PSTerrain15, false},
               {VSSprite, PSSprite, false}};
  const LightList none{};
  for (const auto& one : cases) {
    SCOPED_TRACE(testing::Message() << int(one.shader) << " " << one.pixelShader);
    // No lights first, so that the loops change (the cached setters write only changes).
    engine_->SetObjectLights(-1, &none, -1, nullptr);
    c.pixelShaderId = PSSuper;
    engine_->SetLocalLights(-1, true);
    EXPECT_FALSE(c.pixelLocalLights);  // no lights: nothing in the pixel loops
    EXPECT_FALSE(c.vertexLocalLights);  // nor in the vertex loops: the program without them
    engine_->SetObjectLights(-1, &lights_, -1, nullptr);
    c.vertexShaderId = one.shader;
    c.pixelShaderId = one.pixelShader;
    const size_t from = CallCount();
    engine_->SetupVertexShaderConstants(-1, 0, 0);
    const auto vsI = WrittenRegisters(CallsOf(from), "SetVertexShaderConstantI");
    const auto psI = WrittenRegisters(CallsOf(from), "SetPixelShaderConstantI");
    const auto ps = WrittenRegisters(CallsOf(from), "SetPixelShaderConstantF");
    const auto vs = WrittenRegisters(CallsOf(from), "SetVertexShaderConstantF");
    EXPECT_EQ(ps.count(220) == 1, one.perPixel);
    EXPECT_EQ(vs.count(234) == 1, !one.perPixel);
    EXPECT_EQ(c.pixelLocalLights, one.perPixel);
    // Either way the vertex program runs its local-light form: the loops, or the point and
    // normal the pixel loops light.
    EXPECT_TRUE(c.vertexLocalLights);
    // Each program's loop holds the light; the other's is off (unless it was off already).
    const auto& on = one.perPixel ? psI : vsI;
    const auto& off = one.perPixel ? vsI : psI;
    EXPECT_LOGGED_REGISTER(on, 1, Vector4(1, 0, 1, 0));
    if (off.count(1)) {
      EXPECT_LOGGED_REGISTER(off, 1, Vector4(0, 0, 0, 0));
    }
  }
  // The shadow buffer's pass turns the loops off, and the mark with them.
  c.vertexShaderId = VSTerrain;
  c.pixelShaderId = PSTerrainX;
  engine_->SetupVertexShaderConstants(-1, 0, 0);
  EXPECT_TRUE(c.pixelLocalLights);
  engine_->SetRenderMode(1);
  engine_->SetupVertexShaderConstants(-1, 0, 0);
  EXPECT_FALSE(c.pixelLocalLights);
  EXPECT_FALSE(c.vertexLocalLights);
  engine_->SetRenderMode(0);
  c.vertexShaderId = VSBasic;
  c.pixelShaderId = 0;
}

TEST_F(EngineLights, AnObjectKeepsFiveLightsAndTheSceneStrengthDecides) {
  for (int i = 0; i < 8; i++) AddPoint(Vector3(float(i), 0, 0), 0.1f);
  // By day the scene's local-light strength is 0: the lights go, unless strength 1 is asked.
  engine_->SetObjectLights(-1, &lights_, 0, nullptr);
  EXPECT_EQ(engine_->Context(-1).lights.Size(), 0);
  EXPECT_EQ(engine_->Context(-1).pointLightCount, 0);
  engine_->SetObjectLights(-1, &lights_, -1, nullptr);
  EXPECT_EQ(engine_->Context(-1).lights.Size(), 5);
  EXPECT_EQ(engine_->Context(-1).pointLightCount, 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(engine_->Context(-1).lights[i], lights_[i]);

  Night();
  engine_->SetObjectLights(-1, &lights_, 0, nullptr);
  EXPECT_EQ(engine_->Context(-1).lights.Size(), 5);
  EXPECT_FLOAT_EQ(engine_->Context(-1).localLightFactor, scene_->GetLightVisibility());
  // The lit colours: base colour x the scene's ambient and diffuse.
  const Color expectedDiffuse = Color(0.5f, 0.5f, 0.5f, 1) * scene_->GetFrameDiffuse();
  EXPECT_FLOAT_EQ(engine_->Context(-1).lightDiffuse.g, expectedDiffuse.g);
  EXPECT_FLOAT_EQ(engine_->Context(-1).lightSecondary.g, expectedDiffuse.g);
}

// A level drawn under the scene's main light scale (a vehicle's interior) gets the main light's
// colours times the scale, alpha kept; a draw on another thread meanwhile gets the full light,
// and so do the draws after the scale is given back.
TEST_F(EngineLights, TheMainLightScaleOfTheDrawingThreadScalesTheObjectsLightColours) {
  engine_->SetObjectLights(-1, &lights_, -1, nullptr);
  const Color fullAmbient = engine_->Context(-1).lightAmbient, fullDiffuse = engine_->Context(-1).lightDiffuse;
  ASSERT_GT(fullDiffuse.g, 0.0f);
  const float before = GObjectDrawServices().SetMainLightScale(0.5f);
  EXPECT_FLOAT_EQ(before, 1.0f);
  engine_->SetObjectLights(-1, &lights_, -1, nullptr);
  EXPECT_FLOAT_EQ(engine_->Context(-1).lightDiffuse.g, 0.5f * fullDiffuse.g);
  EXPECT_FLOAT_EQ(engine_->Context(-1).lightAmbient.r, 0.5f * fullAmbient.r);
  EXPECT_FLOAT_EQ(engine_->Context(-1).lightDiffuse.a, fullDiffuse.a);
  Color elsewhere;
  std::thread other([&] { elsewhere = scene_->GetFrameDiffuse(); });
  other.join();
  EXPECT_FLOAT_EQ(elsewhere.g, 0.5f) << "another thread's draws";
  EXPECT_FLOAT_EQ(GObjectDrawServices().SetMainLightScale(before), 0.5f);
  engine_->SetObjectLights(-1, &lights_, -1, nullptr);
  EXPECT_FLOAT_EQ(engine_->Context(-1).lightDiffuse.g, fullDiffuse.g);
}

TEST_F(EngineLights, PassesWithoutLocalLightsTurnBothLoopsOff) {
  AddPoint(Vector3(1, 0, 0), 0.1f);
  AddSpot(Vector3(0, 2, 0), 60.0f);
  engine_->SetObjectLights(-1, &lights_, -1, nullptr);
  engine_->SetLocalLights(-1, false);  // both loops on
  for (int mode : {1, 2, 3}) {
    engine_->SetRenderMode(mode);
    const size_t from = CallCount();
    engine_->SetLocalLights(-1, false);
    const auto calls = CallsOf(from);
    EXPECT_TRUE(WrittenRegisters(calls, "SetVertexShaderConstantF").empty()) << mode;
    auto vsI = WrittenRegisters(calls, "SetVertexShaderConstantI");
    auto psI = WrittenRegisters(calls, "SetPixelShaderConstantI");
    // Both loops go off: the lit passes' programs read the point-light loop too. The pixel
    // shader's were off already, so the cached setter writes nothing there.
    EXPECT_LOGGED_REGISTER(vsI, 0, Vector4(0, 0, 0, 0));
    EXPECT_LOGGED_REGISTER(vsI, 1, Vector4(0, 0, 0, 0));
    EXPECT_TRUE(psI.empty()) << mode;
    engine_->SetRenderMode(0);
    engine_->SetLocalLights(-1, false);
  }
  // The switch for lit passes lets the depth passes light.
  engine_->SetLocalLightsInLitPasses(true);
  engine_->SetRenderMode(3);
  const size_t from = CallCount();
  engine_->SetLocalLights(-1, false);
  EXPECT_TRUE(WrittenRegisters(CallsOf(from), "SetVertexShaderConstantF").count(214));
  engine_->SetRenderMode(0);
}

TEST_F(EngineLights, MainLightRegistersByKind) {
  DrawContext& c = engine_->Context(-1);
  engine_->SetObjectLights(-1, &lights_, -1, nullptr);
  SectionColors colors;
  colors.diffuse = Color(0.5f, 1.0f, 0.25f, 0.75f);
  colors.forcedDiffuse = Color(1, 1, 1, 1);
  c.mainLight = MLSun;
  size_t from = CallCount();
  engine_->SetMainLight(-1, colors);
  auto vs = WrittenRegisters(CallsOf(from), "SetVertexShaderConstantF");
  const Color& d = c.lightDiffuse;
  EXPECT_LOGGED_REGISTER(vs, 28, Vector4(d.r * 0.5f, d.g * 1.0f, d.b * 0.25f, 0.75f));
  EXPECT_LOGGED_REGISTER(vs, 29, Vector4(d.r, d.g, d.b, d.a));
  EXPECT_LOGGED_REGISTER(vs, 27, Vector4(0, -1, 0, 1));
  EXPECT_LOGGED_REGISTER(vs, 26, Vector4(0, 1, 0, 1));
  // c42: the scene light colour (the main light's diffuse colour, 0.5) times c28.
  const Color& light = scene_->GetSunMoonLight()->GetDiffuse();
  ASSERT_FLOAT_EQ(light.g, 0.5f);
  EXPECT_LOGGED_REGISTER(vs, 42, Vector4(light.r * d.r * 0.5f, light.g * d.g, light.b * d.b * 0.25f, light.a * 0.75f));
  // c240: the highlight, the lit diffuse times the material's specular colour (none here).
  EXPECT_LOGGED_REGISTER(vs, 240, Vector4(0, 0, 0, 1));
  colors.specular = Color(0.5f, 0.25f, 1, 1);
  from = CallCount();
  engine_->SetMainLight(-1, colors);
  vs = WrittenRegisters(CallsOf(from), "SetVertexShaderConstantF");
  EXPECT_LOGGED_REGISTER(vs, 240, Vector4(d.r * 0.5f, d.g * 0.25f, d.b, 1));

  // "Stars" has no setup: logged, nothing set; the colours are still taken.
  c.mainLight = MLStars;
  colors.diffuse = Color(0.1f, 0.1f, 0.1f, 1);
  from = CallCount();
  engine_->SetMainLight(-1, colors);
  EXPECT_TRUE(WrittenRegisters(CallsOf(from), "SetVertexShaderConstantF").empty());
  EXPECT_TRUE(messages_.AnyContains("Unknown type of main light"));
  EXPECT_FLOAT_EQ(c.diffuse.r, 0.1f);

  // A sky object: its colour times the base colour, alpha with the material's diffuse alpha.
  c.mainLight = MLMoonObject;
  colors.diffuse = Color(1, 1, 1, 0.5f);
  from = CallCount();
  engine_->SetMainLight(-1, colors);
  const Color moon = scene_->GetSunMoonLight()->GetMoonObjectColor();
  vs = WrittenRegisters(CallsOf(from), "SetVertexShaderConstantF");
  EXPECT_LOGGED_REGISTER(vs, 27, Vector4(0.5f * moon.r, 0.5f * moon.g, 0.5f * moon.b, moon.a * 0.5f));

  // The sky dome and the horizon band take the sky lighting of the scene's properties (white
  // without a landscape) over the base colour, not the scene's sky colours a second time: the
  // base colour alone is the fog colour the far land fades to.
  scene_->SetSkyColors(Color(0.6f, 0.74f, 0.9f, 1), Color(0.2f, 0.38f, 0.56f, 1));
  colors.diffuse = Color(1, 1, 1, 1);
  c.mainLight = MLSky;
  from = CallCount();
  engine_->SetMainLight(-1, colors);
  vs = WrittenRegisters(CallsOf(from), "SetVertexShaderConstantF");
  EXPECT_LOGGED_REGISTER(vs, 28, Vector4(0.5f, 0.5f, 0.5f, 1));
  EXPECT_LOGGED_REGISTER(vs, 29, Vector4(0.5f, 0.5f, 0.5f, 1));
  c.mainLight = MLHorizon;
  from = CallCount();
  engine_->SetMainLight(-1, colors);
  vs = WrittenRegisters(CallsOf(from), "SetVertexShaderConstantF");
  EXPECT_LOGGED_REGISTER(vs, 27, Vector4(0.5f, 0.5f, 0.5f, 1));

  // Two-dimensional drawing and the shadow-buffer pass set no main light.
  c.mainLight = MLSun;
  c.open = 0;
  from = CallCount();
  engine_->SetMainLight(-1, colors);
  EXPECT_TRUE(WrittenRegisters(CallsOf(from), "SetVertexShaderConstantF").empty());
}

TEST_F(EngineLights, LightingPixelConstantsOfARun) {
  DrawContext& c = engine_->Context(-1);
  engine_->SetObjectLights(-1, &lights_, -1, nullptr);
  c.emissive = Color(0.2f, 0.4f, 0.6f, 1);
  c.mainLight = MLNone;
  size_t from = CallCount();
  engine_->SetLightingPixelConstants(-1);
  auto ps = WrittenRegisters(CallsOf(from), "SetPixelShaderConstantF");
  EXPECT_LOGGED_REGISTER(ps, 0, Vector4(0.1f, 0.2f, 0.3f, 1));
  EXPECT_LOGGED_REGISTER(ps, 7, Vector4(0.1f, 0.2f, 0.3f, 1));
  for (int r : {1, 2, 3, 9}) EXPECT_LOGGED_REGISTER(ps, r, Vector4(0, 0, 0, 0));
  // "Skin" has no emissive term.
  c.vertexShaderId = VSSkin;
  from = CallCount();
  engine_->SetLightingPixelConstants(-1);
  ps = WrittenRegisters(CallsOf(from), "SetPixelShaderConstantF");
  EXPECT_LOGGED_REGISTER(ps, 0, Vector4(0, 0, 0, 1));
  // The sun: c1 is the lit diffuse colour.
  c.vertexShaderId = VSBasic;
  c.mainLight = MLSun;
  from = CallCount();
  engine_->SetLightingPixelConstants(-1);
  ps = WrittenRegisters(CallsOf(from), "SetPixelShaderConstantF");
  EXPECT_LOGGED_REGISTER(ps, 1, Vector4(c.lightDiffuse.r, c.lightDiffuse.g, c.lightDiffuse.b, 1));
  // c2 and c7 carry the scene light colour: the main light's diffuse colour.
  const Color& l = scene_->GetSunMoonLight()->GetDiffuse();
  const Color& m = c.lightAmbient;
  EXPECT_LOGGED_REGISTER(ps, 2, Vector4(c.lightDiffuse.r * l.r, c.lightDiffuse.g * l.g, c.lightDiffuse.b * l.b, l.a));
  EXPECT_LOGGED_REGISTER(ps, 7, Vector4(0.1f + l.r * m.r, 0.2f + l.g * m.g, 0.3f + l.b * m.b, 1.0f + l.a * m.a));
}

// The environment shaders' object-to-environment rows (c43..c45) lay the environment in a
// frame that faces the sun's azimuth with the world's up; c30 carries the scene light colour.
TEST_F(EngineLights, EnvironmentRowsFaceTheSunAndC30CarriesTheLightColour) {
  scene_->GetSunMoonLight()->Recalculate(1985, 0.5f, 0.3f);  // a morning sun, low in the east
  const Vector3 sun = scene_->GetSunMoonLight()->SunDirection();
  const Vector3 azimuth = Vector3(sun.x, 0, sun.z).Normalized();
  ASSERT_GT(Vector3(sun.x, 0, sun.z).Size(), 0.1f);
  DrawContext& c = engine_->Context(-1);
  c.vertexShaderId = VSGlass;
  c.mainLight = MLSun;
  c.emissive = Color(0, 0, 0, 0);
  c.ambient = Color(1, 0.5f, 0.25f, 1);
  engine_->SetObjectLights(-1, &lights_, -1, nullptr);
  // An object turned to face the sun's azimuth sees the environment's forward along its own z,
  // and the world's up along its y.
  Matrix3 facing;
  facing.SetUpAndDirection(Vector3(0, 1, 0), azimuth);
  c.world.SetOrientation(facing);
  engine_->SetDrawConstants(-1, 0, 0);
  const auto rows = [&](int column) {
    return Vector3(c.vsConstF[43][column], c.vsConstF[44][column], c.vsConstF[45][column]);
  };
  for (int column = 0; column < 3; column++) {
    const Vector3 axis = rows(column);
    const Vector3 expected(column == 0 ? 1.0f : 0.0f, column == 1 ? 1.0f : 0.0f, column == 2 ? 1.0f : 0.0f);
    EXPECT_NEAR((axis - expected).Size(), 0.0f, 1e-5f) << column;
  }
  EXPECT_EQ(c.vsConstF[43][3], 0.0f);
  // An unturned object: the environment's forward component of its x and z axes is the sun's
  // azimuth; its y stays up.
  c.world.SetOrientation(M3Identity);
  engine_->SetDrawConstants(-1, 0, 0);
  EXPECT_NEAR(rows(0).z, azimuth.x, 1e-5f);
  EXPECT_NEAR(rows(2).z, azimuth.z, 1e-5f);
  EXPECT_NEAR((rows(1) - Vector3(0, 1, 0)).Size(), 0.0f, 1e-5f);

  // c30 = emissive + the scene light colour x the lit ambient x the material's ambient.
  const Color& l = scene_->GetSunMoonLight()->GetDiffuse();
  const Color& m = c.lightAmbient;
  const float* c30 = c.vsConstF[30];
  EXPECT_NEAR(c30[0], l.r * m.r * 1.0f, 1e-6f);
  EXPECT_NEAR(c30[1], l.g * m.g * 0.5f, 1e-6f);
  EXPECT_NEAR(c30[2], l.b * m.b * 0.25f, 1e-6f);
  EXPECT_LT(c30[0], m.r);  // not white: the light colour is 0.5
}

}  // namespace engdd9_lights_testing
