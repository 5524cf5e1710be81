// Sun and light flares: the fade toward the screen edges, the size of a point light's glow by its
// intensity, the sun's lens-flare chain along the line to the screen centre, and no flares in
// thermal vision.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "render/scene.hpp"
#include "render/scene_flares.hpp"
#include "render/sun_moon_light.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "render_base/light.hpp"
#include "render_base/texture_bank.hpp"
#include "terrain/landscape.hpp"
#include "terrain/weather.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace scene_flares_test {

using Log = std::vector<std::string>;

// The flare texture, taken as 64 texels wide: the sprites get their table size.
constexpr const char* kFlareTexture = "#(argb,8,8,3)color(1,1,1,1)";

// The engine's texture bank, noting every request (levels and priority).
class NotingBank : public TextBankDummy {
public:
  MipInfo UseMipmap(Texture* texture, int levelA, int levelB, int priority) override {
    requests.push_back(std::to_string(levelA) + "," + std::to_string(levelB) + " @" + std::to_string(priority));
    return TextBankDummy::UseMipmap(texture, levelA, levelB, priority);
  }
  Log requests;
};

class FlareEngine : public EngineRecording {
public:
  AbstractTextBank* TextBank() override { return &bank; }
  NotingBank bank;
};

// A night scene over flat ground on the recording engine (800 x 600), the camera 2 m above the
// ground looking along +z with cLeft 1 and cTop 0.75, and the flare textures preloaded. The
// engine, the published scene and the preloaded list are put back afterwards.
class SceneFlares : public ::testing::Test {
protected:
  void SetUp() override {
    previousEngine_ = TheEngine;
    TheEngine = &engine_;
    ASSERT_EQ(PreloadedTextures().Size(), 0);
    Ref<Texture> texture = LoadTextureByName(kFlareTexture);
    texture->LoadHeaders();
    texture->SetLevel0Dimensions(64, 64);
    for (int i = 0; i < kPreloadedTextureCount; i++) {
      PreloadedTextures().Add(i >= PreloadedTextureEyeFlare ? texture : Ref<Texture>());
    }
    land_.Init(64, 64, 64, 64, 10.0f);
    land_.InitTerrainGrid(64, 10.0f);
    scene_ = std::make_unique<Scene>(&engine_);
    scene_->SetLandscape(&land_);
    scene_->SetSunMoonLight(new SunMoonLight());
    // Midnight: the sun is down, the lights show.
    scene_->GetSunMoonLight()->Recalculate(1985, 0.5f, 0.0f);
    Camera* camera = scene_->GetCamera();
    camera->SetPosition(kEye);
    camera->SetPerspective(0.1f, 1000.0f, 1.0f, 0.75f, 500.0f, 500.0f, 500.0f);
    camera->UpdateProjection(&engine_);
  }
  void TearDown() override {
    scene_->ClearVisibleLights();
    scene_.reset();
    PreloadedTextures().Clear();
    TheEngine = previousEngine_;
  }

  // The world point seen at (e x, e y) across the screen from its centre (e = 1 at the edges),
  // `depth` ahead.
  Vector3 SeenAt(float ex, float ey, float depth = 20.0f) const {
    return kEye + Vector3(ex * depth * 1.0f, ey * depth * 0.75f, depth);
  }
  Log Sprites() const {
    Log out;
    for (const std::string& c : engine_.ModelCalls()) {
      if (c.rfind("sprite", 0) == 0) out.push_back(c);
    }
    return out;
  }

  const Vector3 kEye{300.0f, 2.0f, 300.0f};
  FlareEngine engine_;
  Landscape land_{nullptr, nullptr};
  std::unique_ptr<Scene> scene_;
  Engine* previousEngine_ = nullptr;
};

// |2 x position / extent - 1| below 0.75 keeps the flare whole, falls to 0 at the edge.
TEST(FlareEdgeFade, FallsLinearlyOverTheOuterQuarterOfEachHalf) {
  struct Case {
    float position, extent, fade;
  };
  const Case cases[] = {
      {400, 800, 1},       // centre
      {200, 800, 1},       // e = 0.5
      {100, 800, 1},       // e = 0.75
      {750, 800, 0.5f},    // e = 0.875
      {50, 800, 0.5f},     // e = 0.875, the other side
      {780, 800, 0.2f},    // e = 0.95
      {800, 800, 0},       // the edge
      {0, 800, 0},         // the other edge
      {-40, 800, 0},       // beyond it
      {300, 600, 1},       // vertical centre
      {562.5f, 600, 0.5f}  // e = 0.875 down
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(FlareEdgeFade(c.position, c.extent), c.fade, 1e-5f) << c.position << " of " << c.extent;
  }
}

// A white light at night: intensity 2 x 0.9 drawn, glare 100 x that, faded by where it shows.
TEST_F(SceneFlares, LightFlaresFadeAtTheScreenEdges) {
  struct Case {
    float ex, ey, fade;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 1.0f},   {0.5f, 0.0f, 1.0f},  {0.875f, 0.0f, 0.5f}, {-0.875f, 0.0f, 0.5f},
      {0.95f, 0.0f, 0.2f},  {1.0f, 0.0f, 0.0f},  {0.0f, 0.875f, 0.5f}, {0.875f, 0.875f, 0.25f},
      {0.0f, -1.0f, 0.0f},  {1.2f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Ref<LightPoint> light = new LightPoint(Color(1, 1, 1, 1), Color(0, 0, 0, 1));
    light->SetPosition(SeenAt(c.ex, c.ey));
    const Light* lights[] = {light.GetRef()};
    scene_->SetVisibleLights(lights, 1);
    engine_.ClearCalls();
    const float glare = scene_->DrawFlares();
    EXPECT_NEAR(glare, 180.0f * c.fade, 1e-3f) << c.ex << ", " << c.ey;
    EXPECT_EQ(Sprites().size(), c.fade > 0.0f ? 1u : 0u) << c.ex << ", " << c.ey;
    scene_->ClearVisibleLights();
  }
}

// A light behind the camera, or hidden by the ground, draws nothing.
TEST_F(SceneFlares, LightsBehindTheCameraOrBelowTheGroundShowNoFlare) {
  Ref<LightPoint> behind = new LightPoint(Color(1, 1, 1, 1), Color(0, 0, 0, 1));
  behind->SetPosition(kEye + Vector3(0, 0, -20));
  Ref<LightPoint> hidden = new LightPoint(Color(1, 1, 1, 1), Color(0, 0, 0, 1));
  // Seen through a 30 m hill between the camera and the light.
  for (int x = 29; x <= 31; x++) land_.SetHeight(x, 31, 30.0f);
  hidden->SetPosition(kEye + Vector3(0, 0, 40));
  const Light* lights[] = {behind.GetRef(), hidden.GetRef()};
  scene_->SetVisibleLights(lights, 2);
  engine_.ClearCalls();
  EXPECT_EQ(scene_->DrawFlares(), 0.0f);
  EXPECT_TRUE(Sprites().empty());
}

// The glow of a point light grows with its intensity: 0.1 up to intensity 0.1, 0.8 from 0.5.
TEST_F(SceneFlares, PointLightGlowSizeFollowsItsIntensity) {
  struct Case {
    Color color;
    float intensity;
    float half;  // 0.5 x size x 400 pixels
  };
  const Case cases[] = {
      {Color(1, 1, 1, 1), 0.9f, 160.0f},
      {Color(0.6f, 0.6f, 0.6f, 1), 0.54f, 160.0f},
      {Color(0.1f, 0.1f, 0.1f, 1), 0.09f, 20.0f},
      // Half way: size (1 + 3.5) x 0.1.
      {Color(1.0f / 3, 1.0f / 3, 1.0f / 3, 1), 0.3f, 90.0f},
  };
  for (const Case& c : cases) {
    engine_.ClearCalls();
    EXPECT_NEAR(scene_->DrawFlare(c.color, SeenAt(0, 0), false, false), c.intensity, 1e-5f);
    const Log sprites = Sprites();
    ASSERT_EQ(sprites.size(), 1u);
    char half[64];
    std::snprintf(half, sizeof half, " half=%g,%g ", c.half, -c.half);
    EXPECT_NE(sprites[0].find(half), std::string::npos) << sprites[0] << " wants" << half;
  }
}

// Queued glows show by day and by night, each once: a glow behind the camera or the ground
// shows nothing, and the queue is empty after the flares.
TEST_F(SceneFlares, QueuedGlowsShowOnceByDayAndByNight) {
  for (const float timeOfDay : {0.0f, 0.5f}) {
    SCOPED_TRACE(timeOfDay);
    scene_->GetSunMoonLight()->Recalculate(1985, 0.5f, timeOfDay);
    engine_.ClearCalls();
    scene_->DrawFlares();
    const size_t without = Sprites().size();
    scene_->QueueGlow(Color(1, 0, 0, 1), SeenAt(0.0f, 0.0f));
    scene_->QueueGlow(Color(1, 1, 1, 5), kEye + Vector3(0, 0, -20));
    ASSERT_EQ(scene_->QueuedGlows().size(), 2u);
    EXPECT_FLOAT_EQ(scene_->QueuedGlows()[1].color.a, 2.0f);
    engine_.ClearCalls();
    scene_->DrawFlares();
    EXPECT_EQ(Sprites().size(), without + 1);
    EXPECT_TRUE(scene_->QueuedGlows().empty());
    engine_.ClearCalls();
    scene_->DrawFlares();
    EXPECT_EQ(Sprites().size(), without);
    // Seen through a 30 m hill.
    for (int x = 29; x <= 31; x++) land_.SetHeight(x, 31, 30.0f);
    scene_->QueueGlow(Color(1, 1, 1, 1), kEye + Vector3(0, 0, 40));
    engine_.ClearCalls();
    scene_->DrawFlares();
    for (int x = 29; x <= 31; x++) land_.SetHeight(x, 31, 0.0f);
    EXPECT_EQ(Sprites().size(), without);
  }
}

// The sun's glow and its fifteen chain sprites go along the line from the flare to the screen
// centre: the one at 0.5 half way, the one at 1 at the centre.
TEST_F(SceneFlares, SunChainLiesAlongTheLineToTheScreenCentre) {
  engine_.ClearCalls();
  // e = 0.5 to the right: x = 600, y = 300.
  EXPECT_NEAR(scene_->DrawFlare(Color(1, 1, 1, 1), SeenAt(0.5f, 0.0f), true, true), 0.9f, 1e-5f);
  const Log sprites = Sprites();
  ASSERT_EQ(sprites.size(), 16u);
  EXPECT_EQ(sprites[0].rfind("sprite -1 (600,300,", 0), 0u) << sprites[0];
  EXPECT_EQ(sprites[7].rfind("sprite -1 (500,300,", 0), 0u) << sprites[7];
  EXPECT_EQ(sprites[14].rfind("sprite -1 (400,300,", 0), 0u) << sprites[14];
  EXPECT_EQ(sprites[1].rfind("sprite -1 (640,300,", 0), 0u) << sprites[1];
  // The glow at half its size (0.5 x 0.1 x 400 pixels), the chain at full size, alpha 0.45.
  EXPECT_NE(sprites[0].find(" half=20,-20 color=1,1,1,0.9 "), std::string::npos) << sprites[0];
  EXPECT_NE(sprites[7].find(" half=40,-40 color=1,1,1,0.45 "), std::string::npos) << sprites[7];
}

// Every flare sprite asks the bank for its texture's top level at priority 100, and is drawn with
// the built-in flare materials: the sun's (4) or the point lights' (3).
TEST_F(SceneFlares, SpritesRequestTheirTexturesAtPriority100WithTheFlareMaterials) {
  PreloadMaterials();
  engine_.Name(GetPreloadedMaterial(3), "lightFlare");
  engine_.Name(GetPreloadedMaterial(4), "sunFlare");
  struct Case {
    bool sun;
    size_t sprites;
    const char* material;
  };
  for (const Case& c : {Case{false, 1u, "lightFlare"}, Case{true, 16u, "sunFlare"}}) {
    SCOPED_TRACE(c.material);
    engine_.ClearCalls();
    engine_.bank.requests.clear();
    EXPECT_GT(scene_->DrawFlare(Color(1, 1, 1, 1), SeenAt(0.2f, 0.1f), c.sun, c.sun), 0.0f);
    const Log sprites = Sprites();
    ASSERT_EQ(sprites.size(), c.sprites);
    for (const std::string& s : sprites) {
      EXPECT_NE(s.find(std::string(" mat=") + c.material + " "), std::string::npos) << s;
    }
    EXPECT_EQ(engine_.bank.requests, Log(c.sprites, "0,0 @100"));
  }
  PreloadedMaterials().Clear();
}

TEST_F(SceneFlares, ThermalVisionDrawsNoFlares) {
  Ref<LightPoint> light = new LightPoint(Color(1, 1, 1, 1), Color(0, 0, 0, 1));
  light->SetPosition(SeenAt(0, 0));
  const Light* lights[] = {light.GetRef()};
  scene_->SetVisibleLights(lights, 1);
  engine_.SetVisionMode(false, true, 1.0f, 0);
  engine_.ClearCalls();
  EXPECT_EQ(scene_->DrawFlares(), 0.0f);
  EXPECT_TRUE(Sprites().empty());
  engine_.SetVisionMode(false, false, 1.0f, 0);
  EXPECT_GT(scene_->DrawFlares(), 0.0f);
  // Without a landscape there are none either.
  scene_->SetLandscape(nullptr);
  EXPECT_EQ(scene_->DrawFlares(), 0.0f);
}

// What the world tells the flares: the camera object and type, and where its object ray hits
// (as a share of the distance asked; negative: nothing).
class FlareLink : public SceneWorldLink {
public:
  float ViewDistance() const override { return 900.0f; }
  float DetailFadeDistance() const override { return 900.0f; }
  void UpdateViewDistance() override {}
  void UpdateDistances() override {}
  Object* CameraObject() const override { return object; }
  int CameraType() const override { return type; }
  float ObjectRayDistance(const Vector3&, const Vector3&, const Object*, float distance) const override {
    return hit < 0.0f ? distance : hit * distance;
  }
  Object* object = nullptr;
  int type = 1;
  float hit = -1.0f;
};

// The renderer's count of the sun's visible pixels.
class CountedSunQuery : public SunOcclusionQuery {
public:
  int VisiblePixels() const override { return pixels; }
  int pixels = 0;
};

// A 10 m box of geometry on the landscape, standing around `centre`.
Ref<Object> FiledBox(Landscape& land, const Vector3& centre) {
  static Ref<LODShape> model = landscape_test::ModelOf(
      "flareBox", {{landscape_test::BoxGeometry({{{-5, -5, -5}, {5, 5, 5}}}), Resolution::kGeometry}});
  int x, z;
  land.ObjectCellOf(centre, x, z);
  Ref<Object> box = new Object(model, 1, ObjectId::Static(x, z, 1), true);
  box->SetTransform(Matrix4P(M3Identity, centre));
  land.AddObject(box);
  return box;
}

// The sun by day, in the middle of the view: the ground, the world's objects and the objects on
// the way hide it, the renderer's query shows what it saw of a hidden sun, and an outside view
// keeps the glow to twice the flare limit.
TEST_F(SceneFlares, SunIsHiddenByObjectsAndShownByTheQuery) {
  land_.GetWeather().SetOvercast(0.0f, true);
  ASSERT_GT(land_.GetCloudThrough(), 0.05f);
  SunMoonLight& sun = *scene_->GetSunMoonLight();
  sun.Recalculate(1985, 0.5f, 0.5f);
  const Vector3 toSun = -sun.SunDirection();
  ASSERT_GT(toSun.y, 0.1f);
  Matrix3 orientation;
  orientation.SetDirectionAndUp(toSun, Vector3(0, 1, 0));
  Camera* camera = scene_->GetCamera();
  camera->SetTransform(Matrix4P(orientation, kEye));
  camera->UpdateProjection(&engine_);
  // The sky's sun object, large enough that the sun's expected coverage is a few pixels.
  Ref<LODShape> disc = landscape_test::ModelOf(
      "sun", {{landscape_test::BoxGeometry({{{-20000, -20000, -20000}, {20000, 20000, 20000}}}), 1.0f}});
  land_.SetSkyObject(Landscape::kSun, new ObjectPlain(disc, 1, ObjectId(-2)));
  FlareLink link;
  scene_->SetWorldLink(&link);
  const float clear = scene_->DrawFlares();
  ASSERT_GT(clear, 0.0f);
  // 16 sprites: the chain shows for camera type 1 without a camera object.
  const float coverage = land_.SunHaloIntensity(*scene_);
  ASSERT_GT(coverage, 0.0f);
  Ref<CountedSunQuery> query = new CountedSunQuery;
  query->pixels = static_cast<int>(std::ceil(coverage * 0.5f));
  const float queried = std::min(static_cast<float>(query->pixels) / coverage, 1.0f);
  ASSERT_LT(queried, 0.9f);

  link.hit = 0.5f;
  EXPECT_EQ(scene_->DrawFlares(), 0.0f) << "the world's object ray";
  link.hit = 1.05f;
  EXPECT_NEAR(scene_->DrawFlares(), clear, 1e-4f) << "an object ray hit beyond the drawing distance";
  link.hit = -1.0f;
  Ref<Object> box = FiledBox(land_, kEye + toSun * 60.0f);
  EXPECT_EQ(scene_->DrawFlares(), 0.0f) << "a box on the way";
  link.object = box.GetRef();
  EXPECT_NEAR(scene_->DrawFlares(), clear, 1e-4f) << "the camera's own box";
  link.object = nullptr;
  scene_->SetSunQuery(query);
  EXPECT_NEAR(scene_->DrawFlares(), clear * queried, 1e-4f) << "the query's share";
  scene_->ReleaseSunQuery();
  EXPECT_EQ(scene_->GetSunQuery(), nullptr);
  land_.RemoveObject(box);

  // The flare limit holds only without the chain.
  sun.SetFlareLimit(0.2f);
  engine_.ClearCalls();
  EXPECT_NEAR(scene_->DrawFlares(), clear, 1e-4f) << "with the chain";
  EXPECT_EQ(Sprites().size(), 16u);
  link.type = 0;
  engine_.ClearCalls();
  EXPECT_NEAR(scene_->DrawFlares(), clear * 0.4f, 1e-4f) << "without the chain";
  EXPECT_EQ(Sprites().size(), 1u);
  scene_->SetWorldLink(nullptr);
}

// A light behind an object that blocks the view, or behind what the world's object ray hits,
// shows no flare.
TEST_F(SceneFlares, LightsBehindObjectsShowNoFlare) {
  Ref<LightPoint> light = new LightPoint(Color(1, 1, 1, 1), Color(0, 0, 0, 1));
  light->SetPosition(SeenAt(0, 0, 40.0f));
  const Light* lights[] = {light.GetRef()};
  scene_->SetVisibleLights(lights, 1);
  FlareLink link;
  scene_->SetWorldLink(&link);
  EXPECT_GT(scene_->DrawFlares(), 0.0f);
  link.hit = 0.5f;
  EXPECT_EQ(scene_->DrawFlares(), 0.0f);
  link.hit = -1.0f;
  Ref<Object> box = FiledBox(land_, SeenAt(0, 0, 20.0f));
  EXPECT_EQ(scene_->DrawFlares(), 0.0f);
  land_.RemoveObject(box);
  EXPECT_GT(scene_->DrawFlares(), 0.0f);
  scene_->SetWorldLink(nullptr);
}

}  // namespace scene_flares_test
