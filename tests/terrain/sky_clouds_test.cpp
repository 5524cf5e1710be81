// The sky: cloud placement against a model written from the placement rules, instances rebuilt
// or moved, the cloud occlusion of rays, the sky objects' positions and visibility, and the sky
// pass's camera and depth range on the recording engine.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "entity/object_subclasses.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "render_base/camera.hpp"
#include "render_base/texture.hpp"
#include "terrain/landscape.hpp"
#include "terrain/sky_clouds.hpp"
#include "scene_services_fixture.hpp"

namespace {

// ---- An independent model of the placement rules.

// Bob Jenkins' 96-bit mix (lookup2), signed words, arithmetic right shifts, wrap-around.
struct Words {
  int32_t a, b, c;
};
int32_t W(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
Words JenkinsMix(int32_t a, int32_t b, int32_t c) {
  a = W(int64_t(a) - b - c) ^ (c >> 13);
  b = W(int64_t(b) - c - a) ^ W(int64_t(uint32_t(a)) << 8);
  c = W(int64_t(c) - a - b) ^ (b >> 13);
  a = W(int64_t(a) - b - c) ^ (c >> 12);
  b = W(int64_t(b) - c - a) ^ W(int64_t(uint32_t(a)) << 16);
  c = W(int64_t(c) - a - b) ^ (b >> 5);
  a = W(int64_t(a) - b - c) ^ (c >> 3);
  b = W(int64_t(b) - c - a) ^ W(int64_t(uint32_t(a)) << 10);
  c = W(int64_t(c) - a - b) ^ (b >> 15);
  return {a, b, c};
}
// The program's mix takes its second and third inputs exchanged and answers the third word.
int32_t Key(int32_t x, int32_t y, int32_t z) { return JenkinsMix(x, z, y).c; }
// Thomas Wang's 32-bit integer hash, its low 15 bits over 32767.
float H(int32_t key) {
  int32_t v = key;
  v = v ^ (v >> 16) ^ 61;
  v = W(int64_t(v) * 9);
  v = v ^ (v >> 4);
  v = W(int64_t(v) * 668265261);
  v = v ^ (v >> 15);
  return static_cast<float>(v & 0x7fff) / 32767.0f;
}

struct ModelCloud {
  int layer, type;
  Vector3 centre;
  float rotation;
};

const float kHeights[3] = {6000.0f, 4000.0f, 2000.0f};
const float kRateX[3] = {0.04f, 0.024f, 0.02f};
const float kRateZ[3] = {0.008f, -0.004f, -0.008f};

// The clouds of the cells [x0, x1] x [z0, z1], layer by layer, type by type, row by row.
std::vector<ModelCloud> ModelClouds(int x0, int z0, int x1, int z1, float a, float h) {
  std::vector<ModelCloud> out;
  for (int i = 0; i < 3; i++) {
    const float dx = kRateX[i] * a, dz = kRateZ[i] * a;
    const float fx = std::floor(dx), fz = std::floor(dz);
    for (int n = 0; n < 4; n++) {
      for (int k = z0; k <= z1; k++) {
        for (int j = x0; j <= x1; j++) {
          const int32_t key = Key(j - int(fx), k - int(fz), i + 3 * n);
          if (std::floor(H(key) * 32.0f) >= 4.0f) continue;
          ModelCloud c;
          c.layer = i;
          c.type = n;
          c.centre = Vector3(j * 6000.0f + (dx - fx) * 6000.0f + H(key + 1) * 3000.0f, kHeights[i] * h,
                             k * 6000.0f + (dz - fz) * 6000.0f + H(key + 2) * 3000.0f);
          c.rotation = H(key + 3) * 3.14159265f;
          out.push_back(c);
        }
      }
    }
  }
  return out;
}

// ---- Fixtures

// A landscape whose weather values are the test's.
class SkyLandscape : public Landscape {
public:
  explicit SkyLandscape(Engine* engine = nullptr) : Landscape(engine, nullptr) {}
  SkyWeather GetSkyWeather() const override { return weather; }
  SkyWeather weather;
};

Ref<ObjectPlain> ModelObject(float radius, const char* name) {
  Ref<LODShape> shape = new LODShape;
  shape->ClearForLoad();
  shape->SetName(name);
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  ShapeSection section;
  section.material = new TexMaterial(name);
  level->Sections().Add(section);
  shape->AddShape(level, 1.0f);
  shape->SetBoundingSphere(radius);
  return new ObjectPlain(shape, 1, ObjectId(-2));
}

// Records every sky object drawn: which, where, with what colour and camera range.
class SkyScene : public TestSceneServices {
public:
  struct Drawn {
    const Object* object;
    Vector3 position;
    Color colour;
    float nearClip, farClip;
    const TexMaterial* firstMaterial;
  };
  LandscapeSkyState SkyState(const Scene&) const override { return sky; }
  void DrawSkyObject(Scene&, Object& object, int clipFlags, const Color& colour) override {
    Shape* level = object.GetShape()->GetLevelLocked(0);
    drawn.push_back({&object, object.Position(), colour, camera.Near(), camera.Far(),
                     level && level->NSections() > 0 ? level->Sections()[0].material.GetRef() : nullptr});
  }
  const Drawn* Find(const Object* o) const {
    for (const Drawn& d : drawn)
      if (d.object == o) return &d;
    return nullptr;
  }
  void DrawObjectInstanced(Scene&, Object& object, const ObjectInstanceInfo* instances, int count,
                           float nearestDistance2, int clipFlags) override {
    instanced.push_back({&object, count, nearestDistance2, clipFlags, camera.Near(), camera.Far(),
                         std::vector<ObjectInstanceInfo>(instances, instances + count)});
  }
  struct Instanced {
    const Object* object;
    int count;
    float nearest2;
    int clipFlags;
    float nearClip, farClip;
    std::vector<ObjectInstanceInfo> instances;
  };
  LandscapeSkyState sky;
  std::vector<Drawn> drawn;
  std::vector<Instanced> instanced;
};

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class CloudPlacement : public ::testing::Test {
protected:
  void SetUp() override {
    for (int n = 0; n < 4; n++) clouds[n] = ModelObject(100.0f + 50.0f * n, "cloud");
  }
  void Prepare(SkyLandscape& land) {
    land.weather.cloudPhase = 137.25f;
    land.weather.cloudAltitude = 1.0f;
    land.weather.cloudSize = 2.0f;
    land.weather.cloudDensity = 0.75f;
    land.weather.cloudBrightness = 0.5f;
    for (int n = 0; n < 4; n++) land.SetCloud(n, clouds[n]);
  }
  Ref<ObjectPlain> clouds[4];
};

TEST_F(CloudPlacement, InstancesFollowTheRulesAndRepeat) {
  const Vector3 camera(1500.0f, 80.0f, -700.0f);
  SkyLandscape first, second;
  Prepare(first);
  Prepare(second);
  first.BuildCloudInstances(-4, -4, 4, 4, camera);
  second.BuildCloudInstances(-4, -4, 4, 4, camera);

  const std::vector<ModelCloud> model = ModelClouds(-4, -4, 4, 4, 137.25f, 1.0f);
  ASSERT_GT(model.size(), 10u);
  size_t next[4] = {0, 0, 0, 0};
  std::vector<ModelCloud> perType[4];
  for (const ModelCloud& c : model) perType[c.type].push_back(c);
  for (int n = 0; n < 4; n++) {
    const auto& got = first.GetCloudLayout(n).instances;
    const auto& again = second.GetCloudLayout(n).instances;
    ASSERT_EQ(got.Size(), static_cast<int>(perType[n].size())) << "type " << n;
    ASSERT_EQ(again.Size(), got.Size());
    float nearest = 3.4028235e38f;
    for (int i = 0; i < got.Size(); i++) {
      const ModelCloud& m = perType[n][next[n]++];
      // A fifth of the way out, a fifth of the size (s = 2), turned about the vertical axis.
      ExpectNear(got[i].transform.Position(), camera + (m.centre - camera) * 0.2f, 0.01f);
      const Matrix3& o = got[i].transform.Orientation();
      EXPECT_NEAR(o.Get(0, 0), std::cos(m.rotation) * 0.4f, 1e-4f);
      EXPECT_NEAR(o.Get(1, 1), 0.4f, 1e-6f);
      EXPECT_EQ(got[i].colour.a, 0.75f);
      EXPECT_EQ(got[i].colour.r, 0.5f);
      EXPECT_EQ(got[i].object, clouds[n].GetRef());
      // Bit for bit the same on another landscape.
      EXPECT_EQ(got[i].transform.Position(), again[i].transform.Position());
      EXPECT_EQ(got[i].transform.Orientation().Get(0, 2), again[i].transform.Orientation().Get(0, 2));
      const float d = std::fmax((got[i].transform.Position() - camera).Size() - (100.0f + 50.0f * n) * 2.0f * 0.2f, 0.0f);
      nearest = std::fmin(nearest, d * d);
    }
    EXPECT_NEAR(first.GetCloudLayout(n).nearest, nearest, nearest * 1e-5f + 1e-3f);
  }
}

TEST_F(CloudPlacement, SmallMovesShiftInstancesAndNewCellsRebuild) {
  SkyLandscape land;
  Prepare(land);
  const Vector3 camera(0.0f, 50.0f, 0.0f);
  land.BuildCloudInstances(-3, -3, 3, 3, camera);
  ASSERT_GT(land.GetCloudLayout(0).instances.Size(), 0);
  const Vector3 before = land.GetCloudLayout(0).instances[0].transform.Position();
  // Inside the built cells: every instance moves by 0.8 of the camera's move.
  const Vector3 moved(100.0f, 50.0f, -40.0f);
  land.BuildCloudInstances(-2, -2, 2, 2, moved);
  ExpectNear(land.GetCloudLayout(0).instances[0].transform.Position(), before + (moved - camera) * 0.8f);
  // Beyond them: built again from the cells around the new camera.
  const Vector3 far(40000.0f, 50.0f, 0.0f);
  land.BuildCloudInstances(4, -3, 10, 3, far);
  const std::vector<ModelCloud> model = ModelClouds(4, -3, 10, 3, 137.25f, 1.0f);
  int expected = 0;
  for (const ModelCloud& c : model) expected += c.type == 0;
  EXPECT_EQ(land.GetCloudLayout(0).instances.Size(), expected);
}

TEST_F(CloudPlacement, OcclusionOfRays) {
  SkyLandscape land;
  Prepare(land);
  // No cloud hides a ray rising 0.1 or less.
  for (float y : {0.1f, 0.05f, -0.5f}) {
    land.InvalidateCloudOcclusion();
    EXPECT_EQ(land.CloudOcclusion(Vector3(0, 0, 0), Vector3(std::sqrt(1.0f - y * y), y, 0.0f)), 0.0f) << y;
  }
  // Straight up under the centre of a cloud of the lowest layer: covered, even with no density.
  land.weather.cloudDensity = 0.0f;
  const std::vector<ModelCloud> model = ModelClouds(-3, -3, 3, 3, 137.25f, 1.0f);
  const ModelCloud* low = nullptr;
  for (const ModelCloud& c : model)
    if (c.layer == 2) low = &c;
  ASSERT_NE(low, nullptr);
  const Vector3 under(low->centre.x, 0.0f, low->centre.z);
  land.InvalidateCloudOcclusion();
  EXPECT_FLOAT_EQ(land.CloudOcclusion(under, Vector3(0, 1, 0)), 1.0f);
  // The same frame, another ray far from any cloud's core, gets its own answer.
  float clear = 1.0f;
  for (int step = 0; step < 40 && clear > 0.0f; step++) {
    clear = land.CloudOcclusion(Vector3(step * 1731.0f, 0.0f, 977.0f), Vector3(0, 1, 0));
  }
  EXPECT_LT(clear, 1.0f);
  // A ray rising 0.2 counts half: w = (0.2 - 0.1) x 5.
  land.InvalidateCloudOcclusion();
  const Vector3 slanted(0.0f, 0.2f, std::sqrt(1.0f - 0.04f));
  const Vector3 start = low->centre - slanted * (low->centre.y / slanted.y);
  EXPECT_FLOAT_EQ(land.CloudOcclusion(start, slanted), 0.5f);
}

// The cloud shadow the lighting and the sun flare read is the clouds' cover of the ray towards
// the light, kept for the frame: drifting clouds change it only once a new frame begins.
TEST_F(CloudPlacement, CloudShadowIsTheCoverOfTheLightKeptForTheFrame) {
  SkyLandscape land;
  Prepare(land);
  const std::vector<ModelCloud> model = ModelClouds(-3, -3, 3, 3, 137.25f, 1.0f);
  const ModelCloud* low = nullptr;
  for (const ModelCloud& c : model)
    if (c.layer == 2) low = &c;
  ASSERT_NE(low, nullptr);
  const Vector3 under(low->centre.x, 0.0f, low->centre.z), up(0.0f, 1.0f, 0.0f);
  land.InvalidateCloudOcclusion();
  EXPECT_FLOAT_EQ(land.CloudShadowFactor(under, up), 1.0f);
  // A light rising 0.1 or less passes under the clouds: no shadow.
  land.InvalidateCloudOcclusion();
  EXPECT_EQ(land.CloudShadowFactor(under, Vector3(0.995f, 0.0998f, 0.0f)), 0.0f);
  // The clouds drift a whole cell away: the frame keeps its answer, the next frame sees them go.
  land.InvalidateCloudOcclusion();
  EXPECT_FLOAT_EQ(land.CloudShadowFactor(under, up), 1.0f);
  land.weather.cloudPhase += 1.0f / 0.02f;
  EXPECT_FLOAT_EQ(land.CloudShadowFactor(under, up), 1.0f);
  land.InvalidateCloudOcclusion();
  EXPECT_LT(land.CloudShadowFactor(under, up), 1.0f);
}

TEST_F(CloudPlacement, CloudsAreDrawnInstancedPerTypeUnlessTheSkyIsClear) {
  SkyLandscape land;
  Prepare(land);
  SkyScene scene;
  scene.camera.SetPosition(Vector3(300.0f, 20.0f, 900.0f));
  land.weather.cloudDensity = 0.0f;
  land.DrawClouds(scene.frame);
  EXPECT_TRUE(scene.instanced.empty());
  land.weather.cloudDensity = 0.5f;
  land.DrawClouds(scene.frame);
  // The cells within 20 km widened by one: -5 .. 4 around the camera on both axes.
  ASSERT_EQ(scene.instanced.size(), 4u);
  for (int n = 0; n < 4; n++) {
    EXPECT_EQ(scene.instanced[n].object, clouds[n].GetRef());
    EXPECT_EQ(scene.instanced[n].count, land.GetCloudLayout(n).instances.Size());
    EXPECT_EQ(scene.instanced[n].nearest2, land.GetCloudLayout(n).nearest);
    EXPECT_EQ(scene.instanced[n].clipFlags, 61);
    // Each instance as laid out: its transform and colour, lit in full (light value 1), at the
    // type's nearest distance, drawn with the type's object.
    const auto& layout = land.GetCloudLayout(n).instances;
    ASSERT_EQ(scene.instanced[n].instances.size(), size_t(layout.Size()));
    for (int i = 0; i < layout.Size(); i++) {
      const ObjectInstanceInfo& info = scene.instanced[n].instances[size_t(i)];
      ExpectNear(info.transform.Position(), layout[i].transform.Position(), 0.0f);
      EXPECT_EQ(info.color.a, layout[i].colour.a);
      EXPECT_EQ(info.light, 1.0f);
      EXPECT_EQ(info.distance2, land.GetCloudLayout(n).nearest);
      EXPECT_EQ(info.object, clouds[n].GetRef());
    }
  }
  int expected = 0;
  for (const ModelCloud& c : ModelClouds(-5, -5, 4, 4, 137.25f, 1.0f)) expected += c.type == 1;
  EXPECT_EQ(scene.instanced[1].count, expected);
}

// ---- Sky objects

class SkyObjects : public ::testing::Test {
protected:
  SkyObjects() : previous_(TheEngine) { TheEngine = &engine; }
  ~SkyObjects() override { TheEngine = previous_; }
  void SetUp() override {
    const Landscape::SkyObjectKind kinds[] = {Landscape::kSky,  Landscape::kHorizon, Landscape::kSun,
                                              Landscape::kMoon, Landscape::kRainbow, Landscape::kStars};
    for (Landscape::SkyObjectKind k : kinds) {
      objects[k] = ModelObject(1.0f, "sky object");
      land.SetSkyObject(k, objects[k]);
    }
    land.weather.skyClarity = 1.0f;
    land.weather.rainbowStrength = 1.0f;
    scene.camera.SetPosition(Vector3(100.0f, 30.0f, -50.0f));
    scene.camera.SetPerspective(0.5f, 2000.0f, 1.0f, 0.75f, 0.0f, 0.0f, 0.0f);
    scene.camera.UpdateProjection(&engine);
  }
  EngineRecording engine;
  SkyLandscape land{&engine};
  SkyScene scene;
  Ref<ObjectPlain> objects[Landscape::kSkyObjectKinds];

private:
  Engine* previous_;
};

TEST_F(SkyObjects, PlacedAroundTheCamera) {
  const Vector3 c = scene.camera.Position();
  const Vector3 u = Vector3(0.3f, -0.8f, 0.52f).Normalized();  // the sun high up
  const Vector3 v = Vector3(-0.2f, -0.5f, -0.84f).Normalized();
  scene.sky.sunDirection = u;
  scene.sky.moonDirection = v;
  scene.sky.nightFactor = 1.0f;
  land.DrawSkyObjects(scene.frame, true);
  const SkyScene::Drawn* sun = scene.Find(objects[Landscape::kSun]);
  const SkyScene::Drawn* moon = scene.Find(objects[Landscape::kMoon]);
  const SkyScene::Drawn* rainbow = scene.Find(objects[Landscape::kRainbow]);
  const SkyScene::Drawn* stars = scene.Find(objects[Landscape::kStars]);
  const SkyScene::Drawn* dome = scene.Find(objects[Landscape::kSky]);
  ASSERT_TRUE(sun && moon && rainbow && stars && dome);
  ExpectNear(sun->position, c - u * 120.0f);
  ExpectNear(moon->position, c - v * 120.0f);
  ExpectNear(rainbow->position, c + u * 10.0f);
  ExpectNear(stars->position, c);
  ExpectNear(dome->position, c);
  EXPECT_FLOAT_EQ(sun->colour.a, 1.0f);
  EXPECT_FLOAT_EQ(rainbow->colour.a, 0.35f);
  EXPECT_FLOAT_EQ(stars->colour.a, 1.0f);
  // The dome is drawn with the sky material, its own given back after.
  if (land.GetSkyMaterial()) {
    EXPECT_EQ(dome->firstMaterial, land.GetSkyMaterial());
    EXPECT_NE(objects[Landscape::kSky]->GetShape()->GetLevelLocked(0)->Sections()[0].material.GetRef(),
              land.GetSkyMaterial());
  }
  // The rainbow faces away from the sun.
  const Matrix3& o = objects[Landscape::kRainbow]->Transform().Orientation();
  EXPECT_LT(o.Direction().x * u.x + o.Direction().z * u.z, 0.0f);
}

TEST_F(SkyObjects, MoonShowsTheFrameOfTheCurrentPhase) {
  Ref<AnimatedTexture> phases = new AnimatedTexture;
  for (int i = 0; i < 8; i++) phases->AddFrame(new Texture(("moon" + std::to_string(i)).c_str()));
  ShapeSection& section = objects[Landscape::kMoon]->GetShape()->GetLevelLocked(0)->Sections()[0];
  section.texture = phases->Get(0);
  scene.sky.moonDirection = Vector3(0.0f, -1.0f, 0.0f);
  const struct {
    float phase;
    int frame;
  } cases[] = {{0.5f, 4}, {0.75f, 6}, {1.0f, 0}, {0.5f, 4}};
  for (const auto& c : cases) {
    scene.sky.moonPhase = c.phase;
    land.DrawSkyObjects(scene.frame, true);
    EXPECT_EQ(section.texture.GetRef(), phases->Get(c.frame)) << c.phase;
  }
}

TEST_F(SkyObjects, SunTenDegreesDownShowsNoSunHaloOrRainbow) {
  const float a = 10.0f * 3.14159265f / 180.0f;
  scene.sky.sunDirection = Vector3(std::cos(a), std::sin(a), 0.0f);
  land.DrawSkyObjects(scene.frame, true);
  EXPECT_EQ(scene.Find(objects[Landscape::kSun]), nullptr);
  EXPECT_EQ(scene.Find(objects[Landscape::kRainbow]), nullptr);
  EXPECT_EQ(land.SunHaloIntensity(scene.frame), 0.0f);
  // Risen again, the halo shines.
  scene.sky.sunDirection = Vector3(std::cos(a), -std::sin(a), 0.0f);
  EXPECT_GT(land.SunHaloIntensity(scene.frame), 0.0f);
}

// A point light's flare: the point object at the light, sized by the halo unit, in the light's
// colour with alpha 1, lit by a tenth of the light (the full light put back after it).
TEST_F(SkyObjects, PointFlareDrawnAtTheLightWithATenthOfTheLight) {
  Ref<ObjectPlain> point = ModelObject(1.0f, "point");
  land.SetSkyObject(Landscape::kPoint, point);
  engine.ClearCalls();
  land.DrawPointFlare(scene.frame, Vector3(10.0f, 2.0f, 30.0f), 0.003f, Color(1.0f, 0.5f, 0.25f, 0.2f));
  const std::vector<std::string> expected = {"modulation -1 1,1,1,1 factor=0.1 flag=1",
                                             "modulation -1 1,1,1,1 factor=1 flag=1"};
  EXPECT_EQ(engine.Calls(), expected);
  const SkyScene::Drawn* drawn = scene.Find(point);
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->colour.a, 1.0f);
  EXPECT_EQ(drawn->colour.g, 0.5f);
}

TEST_F(SkyObjects, SkyPassDrawsAtTheFarDepthAndPutsBack) {
  scene.sky.sunDirection = Vector3(0.0f, -1.0f, 0.0f);
  Ref<ObjectPlain> cloud = ModelObject(500.0f, "cloud");
  land.SetCloud(0, cloud);
  land.weather.cloudAltitude = 1.0f;
  land.weather.cloudSize = 1.0f;
  land.weather.cloudDensity = 0.5f;
  engine.ClearCalls();
  land.DrawSky(scene.frame);
  const std::vector<std::string> expected = {"depthRange 1 1", "flushPrimitives", "depthRange 0.011 0.999"};
  EXPECT_EQ(engine.Calls(), expected);
  ASSERT_FALSE(scene.drawn.empty());
  for (const SkyScene::Drawn& d : scene.drawn) {
    EXPECT_FLOAT_EQ(d.nearClip, 10.0f);
    EXPECT_FLOAT_EQ(d.farClip, 7000.0f);
  }
  EXPECT_NE(scene.Find(objects[Landscape::kSun]), nullptr);
  EXPECT_FLOAT_EQ(scene.camera.Near(), 0.5f);
  EXPECT_FLOAT_EQ(scene.camera.Far(), 2000.0f);

  // The clouds are drawn in the pass, within its range (clouds stand at a fifth of their
  // distance, up to about 5 km away).
  ASSERT_EQ(scene.instanced.size(), 1u);
  EXPECT_EQ(scene.instanced[0].object, cloud.GetRef());
  EXPECT_FLOAT_EQ(scene.instanced[0].nearClip, 10.0f);
  EXPECT_FLOAT_EQ(scene.instanced[0].farClip, 7000.0f);

  // The cheap mode draws the dome and the horizon only.
  scene.drawn.clear();
  engine.SetCheapMode(true);
  land.DrawSky(scene.frame);
  EXPECT_EQ(scene.drawn.size(), 2u);
  EXPECT_EQ(scene.Find(objects[Landscape::kSun]), nullptr);
}

// The rainbow is as strong as the rain is dense, weighed by the sky's clarity while the sun
// stands high enough: no rain, no rainbow.
TEST_F(SkyObjects, RainbowFollowsTheRain) {
  Landscape weathered(&engine, nullptr);
  weathered.SetSkyObject(Landscape::kRainbow, objects[Landscape::kRainbow]);
  weathered.SetOvercast(0.8f, 1);
  scene.sky.sunDirection = Vector3(0.3f, -0.8f, 0.52f).Normalized();
  weathered.DrawSkyObjects(scene.frame, true);
  EXPECT_EQ(scene.Find(objects[Landscape::kRainbow]), nullptr);
  // Rain rising to 0.4 within the simulated second.
  weathered.SetRain(0.4f, 1.0f);
  weathered.GetWeather().Simulate(1.0f);
  ASSERT_FLOAT_EQ(weathered.GetRainDensity(), 0.4f);
  const float clarity = weathered.GetSkyWeather().skyClarity;
  ASSERT_GT(clarity, 0.1f);
  weathered.DrawSkyObjects(scene.frame, true);
  const SkyScene::Drawn* rainbow = scene.Find(objects[Landscape::kRainbow]);
  ASSERT_NE(rainbow, nullptr);
  EXPECT_FLOAT_EQ(rainbow->colour.a, 0.4f * clarity * 0.35f);
}

}  // namespace
