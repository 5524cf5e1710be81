// Squad titles of a crewed vehicle type: the plates of each model level, their font from the
// main configuration and their colour and selection from the type's class, bound and released
// with the model. The number plates of cars and motorcycles the same way ("PlateInfos",
// "fontPlate"), drawn with the plate text where the camera can read them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/sim/armed/armed_model_fixture.hpp"
#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/drawing/draw_services.hpp"
#include "tests/model/geometry/box_fixture.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"
#include "render_base/camera.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace squad_titles_test {

// A level with two plates in the selection `plate`, a 2 x 2 square facing -z and a 1 x 1 right
// triangle, and a third face outside it.
Ref<Shape> PlateLevel(const char* plate) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(2, 2, 0), Vector3(2, 0, 0), Vector3(5, 0, 0),
                           Vector3(5, 1, 0), Vector3(6, 0, 0), Vector3(9, 0, 0), Vector3(9, 1, 0), Vector3(10, 0, 0)}) {
    level->AddVertex(p, Vector3(0, 0, -1), 0, 0, 0);
  }
  level->Faces().Add({0, 1, 2, 3});
  level->Faces().Add({4, 5, 6});
  level->Faces().Add({7, 8, 9});
  const int16_t points[] = {0, 1, 2, 3, 4, 5, 6};
  const int16_t faces[] = {0, 1};
  level->AddNamedSel(NamedSelection(plate, IndexSelection(points, 7), IndexSelection(faces, 2)));
  return level;
}

// Level 0 holds the plates, level 1 a selection of another name; then memory and geometry.
Ref<LODShape> PlatedModel() {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("samples\\plated_test.t3d");
  model->AddShape(PlateLevel("plate"), 1.0f);
  model->AddShape(PlateLevel("other"), 2.0f);
  model->AddShape(armed_test::MemoryLevel(armed_test::DefaultMemoryPoints(0)), Resolution::kMemory);
  model->AddShape(geometry_test::BoxLevel({{{-1, -1, -1}, {1, 1, 1}}}), Resolution::kGeometry);
  model->ScanSpecialLevels();
  model->BuildConvexComponents();
  model->SetBoundingSphere(3.0f);
  return model;
}

class SquadTitles : public ::testing::Test {
protected:
  void SetUp() override {
    previousEngine_ = TheEngine;
    TheEngine = &engine_;
    MainConfig().Clear();
  }
  void TearDown() override {
    MainConfig().Clear();
    TheEngine = previousEngine_;
  }
  // A transport type of the class body, in a main configuration with the root lines, bound to
  // the plated model.
  Ref<TransportType> Bind(const std::string& root, const std::string& body, Ref<LODShape>& model) {
    EXPECT_EQ(config_test::ParseText(MainConfig(), (root + " class CfgVehicles { class Truck { " + body + " }; };").c_str()),
              0);
    const ParamEntryPtr cls = MainConfig().FindEntry("CfgVehicles")->FindEntry("Truck");
    Ref<TransportType> type(new TransportType(cls));
    type->Load(cls);
    model = PlatedModel();
    type->SetViewerShape(model);
    return type;
  }
  test_support::RecordingFrameFunctions log_;
  EngineRecording engine_;
  Engine* previousEngine_ = nullptr;
};

TEST_F(SquadTitles, EachLevelGetsThePlatesOfTheNamedSelectionInTheClanFont) {
  Ref<LODShape> model;
  const Ref<TransportType> type = Bind("fontClanName = \"ClanFont\";",
                                       "class SquadTitles { name = \"plate\"; color[] = {1, 0, 0, 0.5}; };", model);
  const SquadTitleInfo& titles = type->squadTitles;
  ASSERT_EQ(titles.levels.Size(), model->NLevels());
  // Both plates of level 0, sized 0.4 sqrt(|n|); level 1 names its faces otherwise.
  ASSERT_EQ(titles.levels[0].Size(), 2);
  EXPECT_FLOAT_EQ(titles.levels[0][0].size, 0.4f * std::sqrt(8.0f));
  EXPECT_FLOAT_EQ(titles.levels[0][0].position.x, 1.0f);
  EXPECT_FLOAT_EQ(titles.levels[0][1].size, 0.4f);
  EXPECT_EQ(titles.levels[1].Size(), 0);
  EXPECT_STREQ(titles.name.CStr(), "plate");
  EXPECT_EQ(titles.color, PackedColor(0x80FF0000u));
  ASSERT_TRUE(titles.font.NotNull());
  EXPECT_STREQ(titles.font->Name().CStr(), "clanfont");
  // Unbinding the model drops the plates and the font.
  model->RemoveLoadHandler(type.GetRef());
  EXPECT_EQ(type->squadTitles.levels.Size(), 0);
  EXPECT_TRUE(type->squadTitles.font.IsNull());
  EXPECT_TRUE(type->squadTitles.name.IsEmpty());
}

TEST_F(SquadTitles, NoClassOrFontLeavesLevelsWithoutPlates) {
  const struct {
    const char* what;
    const char* root;
    const char* body;
    bool font;
  } cases[] = {
      {"no SquadTitles class", "fontClanName = \"ClanFont\";", "", true},
      {"a class without a name", "", "class SquadTitles { color[] = {0, 1, 0, 1}; };", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainConfig().Clear();
    Ref<LODShape> model;
    const Ref<TransportType> type = Bind(c.root, c.body, model);
    const SquadTitleInfo& titles = type->squadTitles;
    ASSERT_EQ(titles.levels.Size(), model->NLevels());
    for (int i = 0; i < titles.levels.Size(); i++) EXPECT_EQ(titles.levels[i].Size(), 0);
    EXPECT_EQ(titles.font.NotNull(), c.font);
    model->RemoveLoadHandler(type.GetRef());
  }
}

// The texts the engine is asked to draw in 3-D.
class PlateTextEngine : public EngineRecording {
public:
  void DrawText3DCentered(const Vector3& position, const Vector3&, const Vector3&, PackedColor, const Font*, int, int,
                          const char* text, float, float, float, float) override {
    texts.push_back(text);
    positions.push_back(position);
  }
  std::vector<std::string> texts;
  std::vector<Vector3> positions;
};

// The scene's camera at a position, looking along +z, on the default 800 x 600 screen.
class PlateCamera : public ObjectDrawServices {
public:
  explicit PlateCamera(const Vector3& at) {
    camera.SetPerspective(0.5f, 1000.0f, 1.0f, 0.75f, 100.0f, 100.0f, 100.0f);
    camera.UpdateProjection();
    Matrix4P t;
    t.SetIdentity();
    t.SetPosition(at);
    camera.SetTransform(t);
  }
  Vector3 CameraPosition() const override { return camera.Position(); }
  const Camera* GetCamera() const override { return &camera; }
  Camera camera;
};

TEST(NumberPlates, ACarAndABikeGetThePlatesOfTheirClassInThePlateFontAndDrawThemWhereReadable) {
  Engine* previousEngine = TheEngine;
  PlateTextEngine engine;
  TheEngine = &engine;
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(), "fontPlate = \"PlateFont\";"), 0);
  // The vehicle classes in a file of their own, which outlives the types.
  ParamFile classes;
  ASSERT_EQ(config_test::ParseText(classes, "class CfgVehicles { class Truck {"
                                            " class PlateInfos { name = \"plate\"; color[] = {0, 0, 0, 1}; }; };"
                                            " class Bike : Truck {}; };"),
            0);
  {
    const ParamEntryPtr vehicles = classes.FindEntry("CfgVehicles");
    Ref<CarType> car(new CarType(vehicles->FindEntry("Truck")));
    car->Load(vehicles->FindEntry("Truck"));
    Ref<MotorcycleType> bike(new MotorcycleType(vehicles->FindEntry("Bike")));
    bike->Load(vehicles->FindEntry("Bike"));
    Ref<LODShape> carModel = PlatedModel(), bikeModel = PlatedModel();
    car->SetViewerShape(carModel);
    bike->SetViewerShape(bikeModel);
    for (const PlateInfo* plates : {&car->plates, &bike->plates}) {
      ASSERT_EQ(plates->levels.Size(), carModel->NLevels());
      EXPECT_EQ(plates->levels[0].Size(), 2);
      EXPECT_EQ(plates->levels[1].Size(), 0);
      ASSERT_TRUE(plates->font.NotNull());
      EXPECT_STREQ(plates->font->Name().CStr(), "platefont");
      EXPECT_EQ(plates->color, PackedColor(0xFF000000u));
    }

    // The plates of level 0 seen from in front: the 2 x 2 plate (size 0.4 sqrt 8) reads out to
    // sqrt(160000 x 1.13 / 40) = 67 m, the triangle (size 0.4) to 40 m, on the 800 x 600 screen.
    Matrix4P transform;
    transform.SetIdentity();
    const struct {
      float distance;
      size_t drawn;
    } cases[] = {{5.0f, 2}, {50.0f, 1}, {100.0f, 0}};
    for (const auto& c : cases) {
      PlateCamera camera(Vector3(1, 1, -c.distance));
      ObjectDrawServices* previous = SetObjectDrawServices(&camera);
      engine.texts.clear();
      EXPECT_EQ(car->plates.Draw(0, transform, "AB-1234"), static_cast<int>(c.drawn)) << c.distance << " m";
      SetObjectDrawServices(previous);
      ASSERT_EQ(engine.texts.size(), c.drawn);
      for (const std::string& text : engine.texts) EXPECT_EQ(text, "AB-1234");
    }
    EXPECT_EQ(car->plates.Draw(0, transform, "AB-1234"), 0) << "no camera";

    carModel->RemoveLoadHandler(car.GetRef());
    EXPECT_EQ(car->plates.levels.Size(), 0);
    bikeModel->RemoveLoadHandler(bike.GetRef());
  }
  MainConfig().Clear();
  TheEngine = previousEngine;
}

// The level a crewed vehicle draws carries its effective commander's squad title on the level's
// title plates; no title, a shadow pass or a level drawn as a proxy shows none.
TEST_F(SquadTitles, TheCommandersSquadTitleIsDrawnOnTheLevelsPlates) {
  PlateTextEngine engine;
  TheEngine = &engine;
  Ref<LODShape> model;
  const Ref<TransportType> type =
      Bind("fontClanName = \"ClanFont\";", "class SquadTitles { name = \"plate\"; };", model);
  ASSERT_EQ(type->squadTitles.levels[0].Size(), 2);
  {
    Ref<Transport> vehicle(new Transport(type.GetRef(), model.GetRef()));
    Ref<Person> driver(new Person());
    driver->SetBrain(new AIBrain(driver.GetRef()));
    vehicle->SetDriver(driver.GetRef());
    PlateCamera camera(Vector3(1, 1, -5));
    ObjectDrawServices* previous = SetObjectDrawServices(&camera);
    Matrix4P transform;
    transform.SetIdentity();
    auto drawn = [&](int level, const DrawParameters& dp, const ProxyDrawContext* proxy) {
      engine.texts.clear();
      vehicle->DrawLevel(-1, level, 0, 0, dp, 0.0f, 25.0f, transform, proxy);
      return engine.texts;
    };
    EXPECT_TRUE(drawn(0, DrawParameters(), nullptr).empty()) << "no squad title";
    driver->GetInfo().squadTitle = "Eagles";
    EXPECT_EQ(drawn(0, DrawParameters(), nullptr), (std::vector<std::string>{"Eagles", "Eagles"}));
    EXPECT_TRUE(drawn(1, DrawParameters(), nullptr).empty()) << "a level without plates";
    DrawParameters shadow;
    shadow.shadowMapPass = true;
    EXPECT_TRUE(drawn(0, shadow, nullptr).empty()) << "a shadow pass";
    const ProxyDrawContext onParent;
    EXPECT_TRUE(drawn(0, DrawParameters(), &onParent).empty()) << "drawn as a proxy";
    SetObjectDrawServices(previous);
    vehicle->SetDriver(nullptr);
  }
  model->RemoveLoadHandler(type.GetRef());
  TheEngine = &engine_;
}

}  // namespace squad_titles_test
