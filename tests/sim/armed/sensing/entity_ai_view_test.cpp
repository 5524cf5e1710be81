// What a view of an armed entity waits for (its always-shown proxies, the view level and its
// textures), what its proxies cost, whether the camera looks out of it, and its text decals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/math/color.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_services.hpp"
#include "entity/object_typed.hpp"
#include "entity/proxy_list.hpp"
#include "tests/model/geometry/box_fixture.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace armed_view_test {
namespace {

using geometry_test::kBase;
using geometry_test::kTop;

// A model of `boxes` boxes (one section each) textured with `texture`.
Ref<LODShape> TexturedModel(const char* name, std::initializer_list<geometry_test::Box> boxes, Texture* texture) {
  Ref<Shape> level = geometry_test::BoxLevel(boxes);
  for (int s = 0; s < level->NSections(); s++) {
    level->Sections()[s].texture = texture;
    level->Sections()[s].areaOverTex[0] = 1.0f;
  }
  Ref<LODShape> model(new LODShape);
  model->SetName(name);
  model->AddShape(level, 1.0f);
  return model;
}

// The proxies' objects: "always" of a type simulated as "alwaysshow", "house" of another type,
// "bare" without a type.
struct ProxyModels {
  Ref<Texture> alwaysTexture, houseTexture, bareTexture;
  Ref<LODShape> always, house, bare;
  Ref<EntityType> alwaysType, houseType;
};
ProxyModels* gModels = nullptr;

Object* MakeProxy(const char* className, const char* path) {
  if (!gModels) return nullptr;
  if (CompareNoCase(className, "Proxyalways") == 0) {
    return new ObjectTyped(gModels->always.GetRef(), gModels->alwaysType.GetRef(), ObjectId());
  }
  if (CompareNoCase(className, "Proxyhouse") == 0) {
    return new ObjectTyped(gModels->house.GetRef(), gModels->houseType.GetRef(), ObjectId());
  }
  return new ObjectTyped(gModels->bare.GetRef(), nullptr, ObjectId());
}

// The scene's answers: the level each proxy model is drawn or preloaded with.
class Scene : public EntityServices, public ObjectDrawServices {
public:
  Scene() : previousEntity_(SetEntityServices(this)), previousDraw_(SetObjectDrawServices(this)) {}
  ~Scene() override {
    SetEntityServices(previousEntity_);
    SetObjectDrawServices(previousDraw_);
  }
  int PreloadShapeLevelFromDistance2(LODShape* shape, float distance2) const override {
    asked.push_back(distance2);
    return answer;
  }
  int ProxyLevel(const LODShape* shape, float distance2, float scale) const override {
    return shape == unfit ? 127 : 0;
  }
  int answer = 0;
  const LODShape* unfit = nullptr;
  mutable std::vector<float> asked;

private:
  EntityServices* previousEntity_;
  ObjectDrawServices* previousDraw_;
};

// A vehicle whose inside level the test chooses.
class Vehicle : public EntityAIFull {
public:
  Vehicle(EntityType* type, LODShape* shape) : EntityAIFull(type, shape) {}
  int GetInsideLevel(int cameraType) const override { return inside; }
  int inside = 127;
};

Ref<ProxyObject> Proxy(const char* name) {
  Ref<ProxyObject> proxy(new ProxyObject(name));
  proxy->transform = Matrix4P(M3Identity, Vector3(0, 2, 0));
  proxy->UpdateInverse();
  return proxy;
}

class ArmedView : public ::testing::Test {
protected:
  void SetUp() override {
    previousMaker_ = SetProxyObjectMaker(MakeProxy);
    models_.alwaysTexture = LoadTextureByName("view_always.paa");
    models_.houseTexture = LoadTextureByName("view_house.paa");
    models_.bareTexture = LoadTextureByName("view_bare.paa");
    models_.always = TexturedModel("always.t3d", {kBase}, models_.alwaysTexture);
    models_.house = TexturedModel("house.t3d", {kBase, kTop}, models_.houseTexture);
    models_.bare = TexturedModel("bare.t3d", {kBase, kTop, kBase}, models_.bareTexture);
    models_.alwaysType = new EntityType("AlwaysShown");
    models_.alwaysType->SetSimulationName("alwaysshow");
    models_.houseType = new EntityType("House");
    models_.houseType->SetSimulationName("house");
    gModels = &models_;
    // Level 0 carries the three proxies; level 1 (1100) is the view level, level 2 empty.
    viewTexture_ = LoadTextureByName("view_inside.paa");
    model_ = new LODShape;
    Ref<Shape> main = geometry_test::BoxLevel({kBase});
    main->Proxies().Add(Proxy("always"));
    main->Proxies().Add(Proxy("house"));
    main->Proxies().Add(Proxy("bare"));
    model_->AddShape(main, 1.0f);
    model_->AddShape(TexturedModel("inside.t3d", {kBase}, viewTexture_)->LevelRef(0)->GetShape(), 1100.0f);
    model_->AddShape(new Shape, 1200.0f);
    model_->SetBoundingSphere(3.0f);
    type_ = new EntityAIType("ViewTruck");
    type_->SetViewerShape(model_);
    vehicle_ = new Vehicle(type_, model_);
    SetReady(models_.alwaysTexture, true);
    SetReady(models_.houseTexture, false);
    SetReady(models_.bareTexture, true);
    SetReady(viewTexture_, true);
  }
  void TearDown() override {
    vehicle_ = nullptr;
    if (model_->HasLoadHandler(type_.GetRef())) model_->RemoveLoadHandler(type_.GetRef());
    gModels = nullptr;
    SetProxyObjectMaker(previousMaker_);
    TextureRequests().Process();
  }
  static void SetReady(Texture* texture, bool ready) { texture->SetLoadedDetail(ready ? 1e30f : 1e-6f, 1e30f); }

  ProxyObjectMaker previousMaker_ = nullptr;
  ProxyModels models_;
  Ref<Texture> viewTexture_;
  Ref<LODShape> model_;
  Ref<EntityAIType> type_;
  Ref<Vehicle> vehicle_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(ArmedView, ProxiesShownAlwaysOrWithoutATypeMustBeLoadedWithTheirTextures) {
  Scene scene;
  ASSERT_EQ(type_->ProxyCount(0), 3);
  // The house proxy's texture is still loading: it is not shown always, so nothing waits for it.
  EXPECT_TRUE(vehicle_->PreloadProxies(0, 10.0f));
  // Distances are scaled by the entity's scale.
  vehicle_->SetScale(2.0f);
  scene.asked.clear();
  EXPECT_TRUE(vehicle_->PreloadProxies(0, 10.0f));
  ASSERT_EQ(scene.asked.size(), 2u);
  EXPECT_FLOAT_EQ(scene.asked[0], 400.0f);
  // An always-shown proxy whose textures still load, or a proxy without a type, holds it back.
  SetReady(models_.alwaysTexture, false);
  EXPECT_FALSE(vehicle_->PreloadProxies(0, 10.0f));
  SetReady(models_.alwaysTexture, true);
  SetReady(models_.bareTexture, false);
  EXPECT_FALSE(vehicle_->PreloadProxies(0, 10.0f));
  SetReady(models_.bareTexture, true);
  // A proxy model not loaded yet (-1) or with no level for the distance (127).
  for (const int answer : {-1, 127}) {
    scene.answer = answer;
    EXPECT_FALSE(vehicle_->PreloadProxies(0, 10.0f)) << answer;
  }
  // A level without proxies waits for nothing.
  EXPECT_TRUE(vehicle_->PreloadProxies(1, 10.0f));
}

TEST_F(ArmedView, TheProxyCostCountsTheAlwaysShownProxiesThatHaveALevel) {
  Scene scene;
  const int always = models_.always->LevelRef(0)->GetFaceCount();
  const int bare = models_.bare->LevelRef(0)->GetFaceCount();
  ASSERT_GT(always, 0);
  ASSERT_NE(always, bare);
  EXPECT_EQ(vehicle_->SumProxyCost(0, vehicle_->Transform(), 25.0f), always + bare);
  // It is the entity's proxy share of its complexity.
  EXPECT_EQ(vehicle_->GetComplexity(0, vehicle_->Transform()), model_->LevelRef(0)->GetFaceCount() + always + bare);
  scene.unfit = models_.bare.GetRef();
  EXPECT_EQ(vehicle_->SumProxyCost(0, vehicle_->Transform(), 25.0f), always);
  EXPECT_EQ(vehicle_->SumProxyCost(1, vehicle_->Transform(), 25.0f), 0);
}

TEST_F(ArmedView, AViewWaitsForItsLevelItsTexturesAndExceptInsideForItsProxies) {
  Scene scene;
  // No inside level: kinds 0 and 1 have nothing to load.
  EXPECT_TRUE(vehicle_->PreloadForView(EntityAI::kViewLevelOfCamera, 0, 5.0f, false));
  EXPECT_TRUE(vehicle_->PreloadForView(EntityAI::kInsideLevelOfCamera, 0, 5.0f, false));
  // The inside level has resolution 1100: the view level is the model's 1100 level.
  vehicle_->inside = 1;
  EXPECT_EQ(vehicle_->GetViewLevel(0), 1);
  EXPECT_TRUE(vehicle_->PreloadForView(EntityAI::kViewLevelOfCamera, 0, 5.0f, false));
  SetReady(viewTexture_, false);
  EXPECT_FALSE(vehicle_->PreloadForView(EntityAI::kViewLevelOfCamera, 0, 5.0f, false));
  EXPECT_FALSE(vehicle_->PreloadForView(EntityAI::kInsideLevelOfCamera, 0, 5.0f, false));
  SetReady(viewTexture_, true);
  // An inside level that is not a view level has no view level; an empty one waits for nothing.
  vehicle_->inside = 0;
  EXPECT_EQ(vehicle_->GetViewLevel(0), 127);
  vehicle_->inside = 2;
  EXPECT_EQ(vehicle_->GetViewLevel(0), 2);
  EXPECT_TRUE(vehicle_->PreloadForView(EntityAI::kInsideLevelOfCamera, 0, 5.0f, false));
  // The main level waits for its proxies; the inside view of the same level does not.
  SetReady(models_.alwaysTexture, false);
  EXPECT_FALSE(vehicle_->PreloadForView(EntityAI::kMainLevel, 0, 5.0f, false));
  vehicle_->inside = 0;
  EXPECT_TRUE(vehicle_->PreloadForView(EntityAI::kInsideLevelOfCamera, 0, 5.0f, false));
}

// The camera's vehicle, its mode and the player as a test sets them.
class View : public ArmedViewServices {
public:
  View() : previous_(SetArmedViewServices(this)) {}
  ~View() override { SetArmedViewServices(previous_); }
  const Object* CameraVehicle() const override { return camera; }
  bool SpecialCameraMode() const override { return special; }
  int ViewMode() const override { return mode; }
  const Entity* PlayerPerson() const override { return player; }
  const Object* camera = nullptr;
  bool special = false;
  int mode = 0;
  const Entity* player = nullptr;

private:
  ArmedViewServices* previous_;
};

TEST_F(ArmedView, TheCameraLooksOutOfItsVehicleInTheInternalAndTheGunnersOwnView) {
  View view;
  Ref<Vehicle> other = new Vehicle(type_, model_);
  struct Case {
    const Object* camera;
    bool special;
    int mode;
    const Entity* player;
    bool inside;
  } cases[] = {
      {vehicle_, false, 0, nullptr, true},        {other, false, 0, nullptr, false},
      {vehicle_, true, 0, nullptr, false},        {vehicle_, false, 1, other, false},
      {vehicle_, false, 1, vehicle_, true},       {vehicle_, false, 2, vehicle_, false},
      {vehicle_, false, 3, vehicle_, false},
  };
  for (const Case& c : cases) {
    view.camera = c.camera;
    view.special = c.special;
    view.mode = c.mode;
    view.player = c.player;
    EXPECT_EQ(vehicle_->IsViewedFromInside(), c.inside) << c.mode << " " << c.special;
  }
  // Riding on a vehicle viewed from inside counts as inside.
  view.camera = other;
  view.mode = 0;
  vehicle_->AttachTo(other);
  EXPECT_TRUE(vehicle_->IsViewedFromInside());
  view.mode = 2;
  EXPECT_FALSE(vehicle_->IsViewedFromInside());
  vehicle_->AttachTo(nullptr);
}

// The recording engine with the centred 3-D texts it was asked for.
class TextEngine : public EngineRecording {
public:
  struct Text {
    Vector3 position, up, right;
    std::string text;
    uint32_t color;
  };
  void DrawText3DCentered(const Vector3& position, const Vector3& up, const Vector3& right, PackedColor color,
                          const Font* font, int size, int spare, const char* text, float clipStart, float topCrop,
                          float clipEnd, float heightLimit) override {
    texts.push_back({position, up, right, text, color.Value()});
  }
  std::vector<Text> texts;
};

TEST(ArmedTextDecals, EachNearDecalIsDrawnUprightJustInFrontOfItsSurface) {
  // A 0.5 m plate in the z = 0 plane (|n| = 0.5) and one in the x = 2 plane.
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(0, 0.5f, 0), Vector3(0.5f, 0.5f, 0), Vector3(0.5f, 0, 0),
                           Vector3(2, 0, 0), Vector3(2, 0, 0.5f), Vector3(2, 0.5f, 0.5f), Vector3(2, 0.5f, 0)}) {
    level->AddVertex(p, Vector3(0, 0, -1), 0, 0, 0);
  }
  level->Faces().Add({0, 1, 2, 3});
  level->Faces().Add({4, 5, 6, 7});
  const int16_t points[] = {0, 1, 2, 3, 4, 5, 6, 7};
  const int16_t faces[] = {0, 1};
  level->AddNamedSel(NamedSelection("plate", IndexSelection(points, 8), IndexSelection(faces, 2)));
  AutoArray<TextDecal> decals;
  BuildTextDecals(*level, "plate", decals);
  ASSERT_EQ(decals.Size(), 2);
  const float size = 0.4f * std::sqrt(0.5f);
  ASSERT_NEAR(decals[0].size, size, 1e-5f);
  // The faces run clockwise seen from -z (the side the renderer shows): the plate faces -z.
  const float facing = decals[0].normal.z;
  ASSERT_NEAR(facing, -1.0f, 1e-5f);
  ASSERT_NEAR(decals[1].normal.x, -1.0f, 1e-5f);

  TextEngine engine;
  const Matrix4P transform(M3Identity, Vector3(10, 0, 0));
  // The camera 1 m off the first plate's centre (1 x 40 <= 500 x size); the second is 2.15 m off.
  const Vector3 camera(10.25f, 0.25f, facing);
  EXPECT_EQ(DrawTextDecals(engine, decals, transform, camera, 500.0f, "12-34", nullptr, PackedColor(0xFF102030u)), 1);
  ASSERT_EQ(engine.texts.size(), 1u);
  const TextEngine::Text& t = engine.texts[0];
  EXPECT_EQ(t.text, "12-34");
  EXPECT_EQ(t.color, 0xFF102030u);
  EXPECT_NEAR(t.position.x, 10.25f, 1e-5f);
  EXPECT_NEAR(t.position.y, 0.25f, 1e-5f);
  EXPECT_NEAR(t.position.z, 0.01f * facing, 1e-6f);
  EXPECT_NEAR(t.up.y, size, 1e-5f);
  EXPECT_NEAR(t.right.Size(), 0.8f * size, 1e-5f);
  EXPECT_NEAR(std::fabs(t.right.x), 0.8f * size, 1e-5f);
  // Seen from the camera's side the letters run to the camera's right: right, up and the line of
  // sight form the same turn as x, y and z.
  const Vector3 sight = Vector3(10.25f, 0.25f, 0) - camera;
  EXPECT_GT(t.right.CrossProduct(t.up).DotProduct(sight), 0.0f);
  // Far off nothing is drawn; with a larger text scale both are; no text draws nothing.
  EXPECT_EQ(DrawTextDecals(engine, decals, transform, Vector3(10, 0, -10), 500.0f, "1", nullptr, PackedColor()), 0);
  EXPECT_EQ(DrawTextDecals(engine, decals, transform, camera, 10000.0f, "1", nullptr, PackedColor()), 2);
  EXPECT_EQ(DrawTextDecals(engine, decals, transform, camera, 10000.0f, "", nullptr, PackedColor()), 0);
}

}  // namespace
}  // namespace armed_view_test
