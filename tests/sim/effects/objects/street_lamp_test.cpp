// Street lamps shine at night or as switched, go dark when broken and keep their state in
// saved games; approach lights glow white above the glide slope and red below it.

#include "sim/effects/objects/street_lamp.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/entity_services.hpp"
#include "model/animation_context.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/light_reflector.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/objects/vasi_lights.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using test_support::RecordingFrameFunctions;

// Stands in for the game's entity services while a test runs. It installs itself on construction
// and puts the former services back on destruction, so two of these must be destroyed in the
// reverse order of their creation. Both values are plain fields, so a test can change the scene or
// the hour between two calls on the same lamp.
class LampServices : public EntityServices {
public:
  // SetEntityServices returns the services it replaces, and that pointer is all the destructor
  // needs to undo the change.
  LampServices() : previous_(SetEntityServices(this)) {}
  ~LampServices() override { SetEntityServices(previous_); }
  Scene* GetScene() const override { return scene; }
  float TimeOfDay() const override { return timeOfDay; }
  Scene* scene = nullptr;
  // Time as a fraction of the day. With automatic lamps 0.5 counts as day, while 0.1, 0.25 and
  // 0.75 count as night.
  float timeOfDay = 0.5f;

private:
  // Not owned, only handed back.
  EntityServices* previous_;
};

// Members are destroyed in reverse order, so the lamp and its type go first, while the services
// are still installed, and the scene goes last. The type must also stay ahead of the lamp because
// the lamp's initializer uses it.
class StreetLampTest : public ::testing::Test {
protected:
  StreetLampTest() {
    services.scene = &scene;
    type->colorDiffuse = Color(1.0f, 0.9f, 0.6f, 1.0f);
    type->brightness = 0.4f;
    // A place inside the landscape. Near the origin the lamp would count as outside it and get no
    // light.
    lamp->SetPosition(Vector3(500.0f, 10.0f, 300.0f));
  }
  Scene scene;
  LampServices services;
  Ref<StreetLampType> type{new StreetLampType("lamp")};
  Ref<StreetLamp> lamp{new StreetLamp(nullptr, type.GetRef(), ObjectId::Static(2, 3, 4))};
};

TEST_F(StreetLampTest, AutomaticLampsShineAtNightAndSwitchedOnesAsSwitched) {
  EXPECT_EQ(lamp->GetLightState(), StreetLamp::kLightAuto);
  EXPECT_FLOAT_EQ(lamp->GetSimulationStep(), 12.1256f);
  EXPECT_EQ(lamp->GetInterpolationSpanA(), 0.0f);
  EXPECT_EQ(lamp->GetInterpolationSpanB(), 0.0f);
  EXPECT_EQ(lamp->GetDestructionKind(), DestructTree);
  EXPECT_TRUE(lamp->IsStatic());
  EXPECT_EQ(lamp->GetKind(), KindPrimary);
  EXPECT_EQ(lamp->GetObjectId(), ObjectId::Static(2, 3, 4));
  struct Case {
    int state;
    float timeOfDay;
    bool lit;
  };
  // One lamp runs through all the cases, so they also test the changes between them: lit, dark,
  // lit, still lit, dark. The last two show that a switched state overrides the hour, on at 0.5
  // and off at 0.9.
  for (const Case& c : {Case{StreetLamp::kLightAuto, 0.25f, true}, Case{StreetLamp::kLightAuto, 0.5f, false},
                        Case{StreetLamp::kLightAuto, 0.75f, true}, Case{StreetLamp::kLightOn, 0.5f, true},
                        Case{StreetLamp::kLightOff, 0.9f, false}}) {
    SCOPED_TRACE(testing::Message() << c.state << " at " << c.timeOfDay);
    // The hour is set before the switch because the result is checked directly after SwitchLight,
    // with no simulation step between them.
    services.timeOfDay = c.timeOfDay;
    lamp->SwitchLight(c.state);
    EXPECT_EQ(lamp->IsLit(), c.lit);
    // The light object exists exactly while the lamp is lit; a dark lamp holds none, not a dimmed
    // one.
    EXPECT_EQ(lamp->GetLight() != nullptr, c.lit);
  }
  // The light hangs under the lamp, shines straight down and is in the scene.
  lamp->SwitchLight(StreetLamp::kLightOn);
  LightReflector* light = lamp->GetLight();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->GetPosition(), Vector3(500.0f, 10.0f, 300.0f));
  EXPECT_EQ(light->GetDirection(), Vector3(0.0f, -1.0f, 0.0f));
  EXPECT_FLOAT_EQ(light->GetAngle(), 150.0f);
  // The range grows with the type's brightness: 50 * 0.4 = 20.
  EXPECT_FLOAT_EQ(light->GetRange(), 50.0f * 0.4f);
  EXPECT_EQ(light->GetColor(), type->colorDiffuse);
  // Guards the index Size() - 1 on the next line. Only the last entry is compared, since the cases
  // above have already made lights in this scene.
  ASSERT_GE(scene.SecondLightLinks().Size(), 1);
  EXPECT_EQ(scene.SecondLightLinks()[scene.SecondLightLinks().Size() - 1].GetLink(), light);
}

TEST_F(StreetLampTest, ABrokenLampIsDarkInEveryState) {
  // 0.3 is the lowest damage tested that keeps the lamp dark; 0.29 further down still lets it
  // shine.
  lamp->SetTotalDamage(0.3f);
  // An undamaged lamp would be lit in both of these states at 0.1, so the darkness can come only
  // from the damage.
  for (int state : {StreetLamp::kLightOn, StreetLamp::kLightAuto}) {
    services.timeOfDay = 0.1f;
    lamp->SwitchLight(state);
    EXPECT_FALSE(lamp->IsLit());
    EXPECT_EQ(lamp->GetLight(), nullptr);
  }
  // The same lamp recovers once its damage is below the limit and it is switched again, so being
  // broken leaves no lasting mark.
  lamp->SetTotalDamage(0.29f);
  lamp->SwitchLight(StreetLamp::kLightOn);
  EXPECT_TRUE(lamp->IsLit());
}

TEST_F(StreetLampTest, AnUnknownStateIsReportedAndActsAutomatic) {
  RecordingFrameFunctions log;
  // An automatic lamp is lit at this hour, so a fallback to the off state would be noticed.
  services.timeOfDay = 0.1f;
  lamp->SwitchLight(7);
  EXPECT_TRUE(lamp->IsLit());
  // Comparing the whole list also proves that the bad state is reported just once.
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{"Light state"}));
}

TEST_F(StreetLampTest, ALampNotInTheLandscapeKeepsItsStateButNoLight) {
  RecordingFrameFunctions log;
  lamp->SetPosition(Vector3(3.0f, 0.0f, 4.0f));
  lamp->SwitchLight(StreetLamp::kLightOn);
  // The state is stored even though no light can be made, so the request isn't lost with the
  // light.
  EXPECT_EQ(lamp->GetLightState(), StreetLamp::kLightOn);
  EXPECT_EQ(lamp->GetLight(), nullptr);
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{"Switched lamp not in landscape"}));
}

// Saves the lamp as the class "Lamp" and returns the text of the saved archive.
std::string Save(StreetLamp& lamp) {
  // Adapter for the archive, which takes a SerializeClass. It forwards to the lamp, so the lamp's
  // own entries land directly in the class "Lamp". It only refers to the lamp, which must outlive
  // it.
  class Saved : public SerializeClass {
  public:
    explicit Saved(StreetLamp& l) : lamp(l) {}
    LSError Serialize(ParamArchive& ar) override { return lamp.Serialize(ar); }
    StreetLamp& lamp;
  } saved(lamp);
  ParamArchiveSave save(1);
  EXPECT_EQ(save.Serialize("Lamp", saved, 1), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  // The length is taken from pcount, so the buffer doesn't have to end in a zero.
  return std::string(out.str(), out.pcount());
}

// Counterpart of Save: parses the text and reads the lamp from its class "Lamp". The file is
// declared before the archive and so outlives it.
LSError Load(StreetLamp& lamp, const std::string& text) {
  ParamFile file;
  EXPECT_EQ(config_test::ParseText(file, text), 0);
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Lamp"));
  // Must agree with the version that Save passes to ParamArchiveSave.
  ar.SetArVersion(1);
  return lamp.Serialize(ar);
}

TEST_F(StreetLampTest, TheStateGoesIntoSavedGamesAutomaticByDefault) {
  services.timeOfDay = 0.1f;
  lamp->SwitchLight(StreetLamp::kLightAuto);
  const std::string automatic = Save(*lamp);
  // The default state is left out of the text, so a missing "lightState" has to be read as
  // automatic.
  EXPECT_EQ(automatic.find("lightState"), std::string::npos) << automatic;
  EXPECT_NE(automatic.find("pilotLight"), std::string::npos) << automatic;

  lamp->SwitchLight(StreetLamp::kLightOff);
  const std::string off = Save(*lamp);
  EXPECT_NE(off.find("lightState=\"OFF\""), std::string::npos) << off;

  Ref<StreetLamp> loaded(new StreetLamp(nullptr, type.GetRef(), ObjectId::Static(2, 3, 4)));
  // Placed before loading, because a lamp outside the landscape gets no light and the last checks
  // would fail.
  loaded->SetPosition(Vector3(500.0f, 10.0f, 300.0f));
  ASSERT_EQ(Load(*loaded, off), LSOK);
  EXPECT_EQ(loaded->GetLightState(), StreetLamp::kLightOff);
  EXPECT_FALSE(loaded->IsLit());
  // The lamp is off from the load before, and this text has no "lightState". Loading must
  // therefore reset the state to the default and not keep the old one.
  ASSERT_EQ(Load(*loaded, automatic), LSOK);
  EXPECT_EQ(loaded->GetLightState(), StreetLamp::kLightAuto);
  // The hour is still 0.1 and nobody has called SwitchLight, so loading itself has to bring the
  // light up.
  EXPECT_TRUE(loaded->IsLit());
  EXPECT_NE(loaded->GetLight(), nullptr);
}

TEST(TypedLandscapeObjects, AStreetLampModelBecomesALampOnlyWithALampType) {
  RecordingFrameFunctions log;
  Ref<LODShape> lampModel(new LODShape("data3d\\typed_lamp.t3d", 1.0f));
  Ref<LODShape> postModel(new LODShape("data3d\\typed_post.t3d", 1.0f));
  Ref<StreetLampType> lampType(new StreetLampType("TypedLampTestType"));
  Ref<EntityType> postType(new EntityType("TypedPostTestType"));
  // ShapeLoaded binds the model to the type. The factory is given only the model, and this binding
  // leads it to the type.
  lampType->ShapeLoaded(lampModel.GetRef());
  postType->ShapeLoaded(postModel.GetRef());
  VehicleTypes().Add(lampType.GetRef());
  VehicleTypes().Add(postType.GetRef());

  Ref<Object> lamp(CreateTypedLandscapeObject(lampModel.GetRef(), RStringCT("streetlamp"), 9, ObjectId::Static(4, 5, 9)));
  StreetLamp* made = DynCast<StreetLamp>(lamp.GetRef());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetShape(), lampModel.GetRef());
  EXPECT_EQ(made->GetObjectId(), ObjectId::Static(4, 5, 9));
  EXPECT_EQ(made->GetObjectNumber(), 9);
  EXPECT_EQ(made->GetLightState(), StreetLamp::kLightAuto);
  // An ordinary type: a plain object (null here), without a message of the factory.
  log.Clear();
  // The model class is "streetlamp" here too, so it is the bound type, not that string, that
  // decides whether a lamp is made.
  EXPECT_EQ(CreateTypedLandscapeObject(postModel.GetRef(), RStringCT("streetlamp"), 1, ObjectId::Static(4, 5, 1)), nullptr);
  // A model no type is bound to.
  Ref<LODShape> loose(new LODShape("data3d\\typed_loose.t3d", 1.0f));
  EXPECT_EQ(CreateTypedLandscapeObject(loose.GetRef(), RStringCT("house"), 1, ObjectId::Static(4, 5, 2)), nullptr);
  EXPECT_TRUE(log.Reports().empty());
  // The type bank is global; without this the types would still be there for the tests that
  // follow.
  VehicleTypes().Clear();
}

TEST(VasiLights, WhiteOnAndAboveTheSlopeRedBelowNothingBehind) {
  // Rise over run: 1000 m ahead of the lights the slope is 0.05 * 1000 = 50 m high.
  const float slope = 0.05f;  // 3 degrees or so
  struct Case {
    Vector3 viewer;
    int state;
  };
  // The approach lies at negative z. At z = -1000 a height of 50 is exactly on the slope and
  // counts as white (1), while 49 is red (2). State 0 covers viewers behind or level with the
  // lights, 600 to the side, or 400 up.
  for (const Case& c : {Case{{0.0f, 50.0f, -1000.0f}, 1}, Case{{0.0f, 49.0f, -1000.0f}, 2},
                        Case{{0.0f, 60.0f, -1000.0f}, 1}, Case{{0.0f, 50.0f, 10.0f}, 0},
                        Case{{0.0f, 50.0f, 0.0f}, 0}, Case{{600.0f, 50.0f, -1000.0f}, 0},
                        Case{{0.0f, 400.0f, -1000.0f}, 0}}) {
    SCOPED_TRACE(testing::Message() << c.viewer.x << "," << c.viewer.y << "," << c.viewer.z);
    EXPECT_EQ(VasiLightState(c.viewer, slope, 2.0f, 1.0f), c.state);
  }
}

TEST(VasiLights, TheGlowIsColouredByStateAndDimsWithDistance) {
  EXPECT_EQ(VASILights::GlowColor(2), Color(3.19086f, 0.0684f, 0.0684f, 1.0f));
  EXPECT_EQ(VASILights::GlowColor(1), Color(1.0f, 1.0f, 1.0f, 1.0f));
  const Color sun(1.0f, 1.0f, 1.0f, 1.0f), ambient(0.2f, 0.2f, 0.2f, 1.0f);
  // Half the sun plus the ambient light, times 5000: (0.5 + 0.2) * 5000 = 3500. Divided by a
  // distance of 100 that leaves 35.
  const float lit = (0.5f * 1.0f + 0.2f) * 5000.0f;
  EXPECT_FLOAT_EQ(VASILights::GlowIntensity(sun, ambient, 100.0f), lit / 100.0f);
  // Night: never below 500.
  EXPECT_FLOAT_EQ(VASILights::GlowIntensity(Color(0, 0, 0, 1), Color(0, 0, 0, 1), 10.0f), 50.0f);
  // A camera at the lights sees them bright, not infinite.
  EXPECT_FLOAT_EQ(VASILights::GlowIntensity(sun, ambient, 0.0f), lit);
  // A negative distance must not produce an infinity or NaN either.
  EXPECT_TRUE(std::isfinite(VASILights::GlowIntensity(sun, ambient, -1.0f)));

  Ref<VASILightsType> type(new VASILightsType("vasi"));
  type->vasiSlope = 0.05f;
  Ref<VASILights> lights(new VASILights(type.GetRef(), ObjectId::Static(1, 2, 3)));
  EXPECT_FLOAT_EQ(type->GetFeatureSize(), 50.0f);
  EXPECT_FLOAT_EQ(lights->GetSimulationStep(), 15.489f);
  EXPECT_EQ(lights->GetInterpolationSpanA(), 0.0f);
  EXPECT_EQ(lights->GetInterpolationSpanB(), 0.0f);
  EXPECT_EQ(lights->GetKind(), KindPrimary);
  EXPECT_TRUE(lights->IsStatic());
  EXPECT_EQ(lights->GetObjectId(), ObjectId::Static(1, 2, 3));
  Color colour(0, 0, 0, 0);
  float intensity = 0.0f;
  // At 1000 ahead the slope is 50 high, so a viewer at 40 sees red. Colour and intensity come back
  // through the last two arguments, which start at zero so that the values checked must have been
  // written by Glow.
  EXPECT_EQ(lights->Glow(Vector3(0.0f, 40.0f, -1000.0f), 1000.0f, sun, ambient, colour, intensity), 2);
  EXPECT_EQ(colour, VASILights::GlowColor(2));
  EXPECT_FLOAT_EQ(intensity, lit / 1000.0f);
  EXPECT_EQ(lights->Glow(Vector3(0.0f, 40.0f, 5.0f), 1000.0f, sun, ambient, colour, intensity), 0);
}

// Drawn lights queue the glow the camera sees with the scene's flares: white above the slope,
// red below it, none from behind; as bright as the main light and the distance make it.
TEST(VasiLights, DrawingQueuesTheGlowTheCameraSees) {
  Scene scene(nullptr);
  scene.SetSunMoonLight(new SunMoonLight());
  // The light's colours have to be worked out before the expected intensity is computed from them
  // below.
  scene.GetSunMoonLight()->Recalculate(1985, 0.5f, 0.5f);
  LampServices services;
  services.scene = &scene;
  Ref<VASILightsType> type(new VASILightsType("vasi"));
  type->vasiSlope = 0.05f;
  Ref<VASILights> lights(new VASILights(type.GetRef(), ObjectId::Static(1, 2, 3)));
  // Turned half round: the approach comes from +z in the world.
  const Matrix4P transform(Matrix3(Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1)), Vector3(500.0f, 10.0f, 300.0f));
  const SunMoonLight& main = *scene.GetSunMoonLight();
  // The distance of the red case: 1000 along the ground and 40 up, hence 1600 = 40 * 40. It
  // doesn't fit the white case, which is 60 up.
  const float lit = VASILights::GlowIntensity(main.GetDiffuse(), main.GetAmbient(), std::sqrt(1000.0f * 1000.0f + 1600.0f));
  // Seen from the turned lights, the eyes are at (0, 60, -1000), (0, 40, -1000) and (0, 40, 1000):
  // above the slope height of 50, below it, and behind.
  const struct {
    Vector3 eye;
    int state;
  } cases[] = {
      {Vector3(500.0f, 70.0f, 1300.0f), 1}, {Vector3(500.0f, 50.0f, 1300.0f), 2}, {Vector3(500.0f, 50.0f, -700.0f), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // Each case gets a frame of its own, so the queue holds only its glows; the last case expects
    // none although the one before queued one.
    scene.BeginDrawFrame();
    scene.GetCamera()->SetPosition(c.eye);
    lights->PrepareProxiesForDrawing(lights.GetRef(), nullptr, nullptr, transform, 0, -1, DrawParameters());
    const auto& glows = scene.QueuedGlows();
    ASSERT_EQ(glows.size(), c.state == 0 ? 0u : 1u);
    if (c.state == 0) continue;
    const Color colour = VASILights::GlowColor(c.state);
    EXPECT_FLOAT_EQ(glows[0].color.r, colour.r);
    EXPECT_FLOAT_EQ(glows[0].color.g, colour.g);
    // The glow sits at the lights' place in the world, not at the eye.
    EXPECT_FLOAT_EQ(glows[0].position.z, 300.0f);
    if (c.state == 2) {
      // The strength travels in the alpha channel and is capped at 2.
      EXPECT_NEAR(glows[0].color.a, std::min(lit, 2.0f), 1e-4f);
    }
  }
}

}  // namespace

namespace {

TEST(VasiLights, TheModelShowsItsLightsOff) {
  // One level with three sections, one per light selection.
  Ref<LODShape> model(new LODShape("data3d\\vasi_test.t3d", 10.0f));
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  const char* names[] = {"white", "red", "off"};
  for (int i = 0; i < 3; i++) {
    ShapeSection section;
    // The model starts the wrong way round, with "off" hidden and the other two shown. Animate has
    // to flip all three flags, so the checks can't pass on the initial values.
    section.special = i == 2 ? drawflags::kSectionHidden : 0u;
    level->Sections().Add(section);
    NamedSelection selection(names[i], IndexSelection(), IndexSelection());
    // Section i belongs to selection i. The vertex and face lists stay empty because the lights
    // are switched by whole sections.
    selection.Sections().Add(i);
    level->AddNamedSel(selection);
  }
  model->AddShape(level, 1.0f);
  Ref<VASILightsType> type(new VASILightsType("vasi"));
  type->selectionWhiteLight = "white";
  type->selectionRedLight = "red";
  type->selectionOffLight = "off";
  type->ShapeLoaded(model.GetRef());
  type->InitShapeLevel(0);
  Ref<VASILights> lights(new VASILights(type.GetRef(), ObjectId::Static(1, 2, 3)));
  ASSERT_EQ(lights->GetShape(), model.GetRef());
  AnimationContext context;
  lights->Animate(context, 0, false, nullptr, 0.0f);
  // The changed flags are read from the context. It must hold sections before they are looked up.
  ASSERT_TRUE(context.HasSections());
  EXPECT_EQ(context.Section(*level, 0).special & drawflags::kSectionHidden, drawflags::kSectionHidden);
  EXPECT_EQ(context.Section(*level, 1).special & drawflags::kSectionHidden, drawflags::kSectionHidden);
  EXPECT_EQ(context.Section(*level, 2).special & drawflags::kSectionHidden, 0u);
  // Pairs with InitShapeLevel above.
  type->DeinitShapeLevel(0);
}

}  // namespace

namespace {

TEST(TypedLandscapeObjects, BuildingLikeModelsAreMadeByTheirTypesSimulation) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class TypedHouseTest { scope = 2; simulation = \"house\"; model = \"\"; };\n"
                                         "class TypedPrivateTest { scope = 0; simulation = \"house\"; model = \"\"; };\n"
                                         "class TypedCarTest { scope = 2; simulation = \"car\"; model = \"\"; };\n"),
            0);
  struct Case {
    const char* cls;
    const char* modelClass;
    bool building;
    const char* report;
  };
  // One case succeeds and two are refused, each with its own report: the second for its private
  // scope although its simulation is "house", the third for a simulation that makes no building.
  for (const Case& c :
       {Case{"TypedHouseTest", "house", true, nullptr},
        Case{"TypedPrivateTest", "tower", false, "Cannot create object with abstract type TypedPrivateTest (scope = private?)"},
        Case{"TypedCarTest", "vehicle", false,
             "Bad simulation car, type TypedCarTest (class=vehicle), data3d\\typedcartest.t3d"}}) {
    SCOPED_TRACE(c.cls);
    RecordingFrameFunctions log;
    const std::string name = std::string("data3d\\") + c.cls + ".t3d";
    std::string lower = name;
    // The expected report gives the path in lower case. The cast to unsigned char is needed
    // because tolower is undefined for negative values.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    Ref<LODShape> model(new LODShape(lower.c_str(), 10.0f));
    // All three use a BuildingType, so the outcome depends on the configured scope and simulation
    // and not on the C++ type.
    Ref<EntityType> type(new BuildingType(file >> c.cls));
    type->Load(file >> c.cls);
    type->ShapeLoaded(model.GetRef());
    VehicleTypes().Add(type.GetRef());
    log.Clear();
    Ref<Object> made(CreateTypedLandscapeObject(model.GetRef(), RStringCT(c.modelClass), 5, ObjectId::Static(6, 7, 5)));
    EXPECT_EQ(DynCast<Building>(made.GetRef()) != nullptr, c.building);
    // A refused case may return null or some other object; if there is one, it must still carry
    // the requested id.
    if (made) {
      EXPECT_EQ(made->GetObjectId(), ObjectId::Static(6, 7, 5));
    }
    if (c.report) {
      EXPECT_EQ(log.Reports(), (std::vector<std::string>{c.report}));
    } else {
      EXPECT_TRUE(log.Reports().empty());
    }
  }
  // The released types read their classes of this file: they go with it.
  VehicleTypes().Clear();
}

}  // namespace

namespace {

// The island's objects are created before any mission makes a type: a house model with a
// "Land_" class of its file title becomes a building of that class, and every object of the
// model shares the one type; a model without such a class stays a plain object, unreported.
TEST(TypedLandscapeObjects, AModelWithALandClassMakesItsTypeForTheFirstObject) {
  RecordingFrameFunctions log;
  // Starting with an empty bank means the building type can come only from the configuration set
  // up here.
  VehicleTypes().Clear();
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgVehicles { class Land_typed_shed { scope = 2; "
                                                 "simulation = \"house\"; model = \"\\data3d\\typed_shed.t3d\"; }; };"),
            0);
  Ref<LODShapeWithShadow> shed = ShapeBank::Global().New("data3d\\typed_shed.t3d", ShapeBank::kShadow);
  Ref<LODShapeWithShadow> barn = ShapeBank::Global().New("data3d\\typed_barn.t3d", ShapeBank::kShadow);
  ASSERT_NE(shed, nullptr);
  // The first call finds no type for the model and makes one from the configuration; the second
  // must reuse it.
  Ref<Object> first(CreateTypedLandscapeObject(shed.GetRef(), RStringCT("house"), 3, ObjectId::Static(1, 2, 3)));
  Ref<Object> second(CreateTypedLandscapeObject(shed.GetRef(), RStringCT("house"), 4, ObjectId::Static(1, 2, 4)));
  auto* a = DynCast<Building>(first.GetRef());
  auto* b = DynCast<Building>(second.GetRef());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The class name is "Land_" plus the file title, so data3d\typed_shed.t3d leads to
  // Land_typed_shed.
  EXPECT_STREQ(a->GetEntityType()->GetName().CStr(), "Land_typed_shed");
  EXPECT_EQ(a->GetEntityType(), b->GetEntityType());
  EXPECT_EQ(a->GetShape(), shed.GetRef());
  EXPECT_EQ(b->GetObjectId(), ObjectId::Static(1, 2, 4));
  // No Land_typed_barn is configured, so the result is null, and the empty log below shows that
  // this isn't treated as an error.
  EXPECT_EQ(CreateTypedLandscapeObject(barn.GetRef(), RStringCT("house"), 5, ObjectId::Static(1, 2, 5)), nullptr);
  EXPECT_TRUE(log.Reports().empty());
  // Objects and shapes are let go before the global banks are emptied, and the types go before the
  // configuration they were made from.
  first = second = Ref<Object>();
  shed = barn = Ref<LODShapeWithShadow>();
  VehicleTypes().Clear();
  MainConfig().Clear();
  ShapeBank::Global().ReleaseAll();
}

}  // namespace
