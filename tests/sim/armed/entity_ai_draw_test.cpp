// Armed entity drawing on the recording engine: the selections an entity shows before a level
// is drawn (insignia, back lights, reflector lamps, hidden selections), its damage look, the
// text decals' sizes and the fade-in of the player's view. The shared model never changes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/report_file.hpp"
#include "archive_text.hpp"
#include "armed_model_fixture.hpp"
#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "core/math/time_values.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/entity_services.hpp"
#include "model/animation_context.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/person.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using namespace armed_test;

// The recording engine, with the full-screen fades it was asked for.
class FadeEngine : public EngineRecording {
public:
  void DrawFullScreenAlpha(PackedColor rgb, float alpha) override {
    fades.push_back(alpha);
    colour = rgb.Value();
  }
  std::vector<float> fades;
  uint32_t colour = 0;
};

// A truck whose lights are on.
class LitTruck : public EntityAIFull {
public:
  LitTruck(EntityType* type, LODShape* shape) : EntityAIFull(type, shape) { SetPilotLight(true); }
  AIBrain* EffectiveCommanderBrain() const override { return commander; }
  AIBrain* commander = nullptr;
};

const char* kTruck =
    "class CfgVehicles { class Truck { selectionFireAnim = \"\"; selectionClan = \"clan\"; selectionDashboard = \"\";"
    " selectionShowDamage = \"\"; selectionBackLights = \"backlights\"; memoryPointSupply = \"\"; enableGPS = 0;"
    " armorLights = 0.5; selectionDamage = \"damage\"; hiddenSelections[] = {\"camo\"};"
    " hiddenSelectionsTextures[] = {\"camo_co.paa\"};"
    " class Damage { tex[] = {\"paint.paa\", \"paint_dmg.paa\"}; mat[] = {\"draw_m0\", \"draw_m1\", \"draw_m2\"}; };"
    " class Reflectors {"
    " class Blink { color[] = {1, 1, 1, 1}; ambient[] = {0, 0, 0, 1}; position = \"r1 pos\"; direction = \"r1 dir\";"
    " hitpoint = \"light_1\"; selection = \"lamp1\"; size = 1; brightness = 1; period[] = {0.2, 0.8}; };"
    " class Steady { color[] = {1, 1, 1, 1}; ambient[] = {0, 0, 0, 1}; position = \"r2 pos\"; direction = \"r2 dir\";"
    " hitpoint = \"light_2\"; selection = \"lamp2\"; size = 1; brightness = 1; }; }; }; };";

class ArmedDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    previousEngine_ = TheEngine;
    TheEngine = &engine_;
    savedNow_ = now;
    VehicleTypes().Clear();
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), kTruck), 0);
    const ParamEntryPtr cls = MainConfig().FindEntry("CfgVehicles")->FindEntry("Truck");
    type_ = new EntityAIType(cls);
    type_->_armor = 10.0f;
    paint_ = LoadTextureByName("paint.paa");
    m0_ = GTexMaterialBank().New("draw_m0");
    std::vector<Ref<Texture>> textures(kSections);
    textures[kDamageA] = textures[kDamageB] = paint_;
    model_ = ArmedModel(5.0f, textures, DefaultMemoryPoints(2));
    model_->GetLevelLocked(0)->Sections()[kDamageA].material = m0_;
    type_->SetViewerShape(model_);
    truck_ = new LitTruck(type_, model_);
  }
  void TearDown() override {
    truck_ = nullptr;
    if (model_->HasLoadHandler(type_.GetRef())) model_->RemoveLoadHandler(type_.GetRef());
    type_ = nullptr;
    VehicleTypes().Clear();
    MainConfig().Clear();
    now = savedNow_;
    TheEngine = previousEngine_;
  }
  // Draws level 0 into a fresh context.
  AnimationContext Draw() {
    AnimationContext context;
    truck_->Animate(context, 0, false, nullptr, 100.0f);
    return context;
  }
  bool Hidden(const AnimationContext& c, int section) const {
    return (c.Section(*model_->GetLevelLocked(0), section).special & drawflags::kSectionHidden) != 0;
  }
  const ShapeSection& Section(const AnimationContext& c, int section) const {
    return c.Section(*model_->GetLevelLocked(0), section);
  }
  FadeEngine engine_;
  Engine* previousEngine_ = nullptr;
  Time savedNow_;
  Ref<EntityAIType> type_;
  Ref<LODShape> model_;
  Ref<Texture> paint_;
  Ref<TexMaterial> m0_;
  Ref<LitTruck> truck_;
  test_support::RecordingFrameFunctions log_;
};

// The insignia is the squad picture of the commander's person, loaded from the local data
// folder when the file is there; names that are not plain load nothing.
TEST_F(ArmedDrawing, TheInsigniaIsTheSquadPictureOfTheCommandersPerson) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "h_squad_pictures";
  std::filesystem::create_directories(folder / "squads" / "nick");
  std::ofstream(folder / "squads" / "nick" / "pic.paa") << "picture";
  SetLocalSettingsOverride(folder.string().c_str());
  Ref<Person> person(new Person());
  person->SetBrain(new AIBrain(person.GetRef()));
  truck_->commander = person->GetBrain();
  struct Case {
    const char* nick;
    const char* picture;
    bool shown;
  };
  for (const Case& c : {Case{"Nick", "Pic.paa", true}, Case{"nick", "missing.paa", false}, Case{"..", "pic.paa", false},
                        Case{"nick", "", false}}) {
    SCOPED_TRACE(std::string(c.nick) + "/" + c.picture);
    person->ApplySquad("", c.nick, c.picture);
    EXPECT_EQ(truck_->GetClanTexture() != nullptr, c.shown);
    const AnimationContext drawn = Draw();
    EXPECT_EQ(Hidden(drawn, kClan), !c.shown);
    if (c.shown) {
      EXPECT_EQ(Section(drawn, kClan).texture.GetRef(), person->GetSquadPicture());
    }
  }
  // Without a commander there is no insignia.
  person->ApplySquad("", "nick", "pic.paa");
  truck_->commander = nullptr;
  EXPECT_EQ(truck_->GetClanTexture(), nullptr);
  SetLocalSettingsOverride(nullptr);
  std::filesystem::remove_all(folder);
}

TEST_F(ArmedDrawing, SelectionsFollowTheEntityAndTheSharedModelStays) {
  // The shared sections before any draw.
  std::vector<ShapeSection> before;
  for (int s = 0; s < kSections; s++) before.push_back(model_->GetLevelLocked(0)->Sections()[s]);

  now = Time(10100);  // 0.1 s into the blinking lamp's period: within its 0.2 on-fraction
  AnimationContext c = Draw();
  EXPECT_TRUE(Hidden(c, kClan));  // no insignia: hidden
  EXPECT_TRUE(Hidden(c, kBackLights));
  EXPECT_FALSE(Hidden(c, kLamp1));
  EXPECT_FALSE(Hidden(c, kLamp2));
  // The hidden selection wears the type's texture until the entity sets another or none.
  ASSERT_FALSE(Hidden(c, kCamo));
  EXPECT_STREQ(Section(c, kCamo).texture->GetName().CStr(), "camo_co.paa");
  Ref<Texture> desert = LoadTextureByName("desert_co.paa");
  truck_->SetObjectTexture(0, desert);
  truck_->SetBackLights(true);
  c = Draw();
  EXPECT_EQ(Section(c, kCamo).texture.GetRef(), desert.GetRef());
  EXPECT_FALSE(Hidden(c, kBackLights));
  truck_->SetObjectTexture(0, nullptr);
  EXPECT_TRUE(Hidden(Draw(), kCamo));

  // Past the on-fraction the blinking lamp is dark; a lamp whose hit point is at 0.95 stays dark.
  now = Time(10300);
  EXPECT_TRUE(Hidden(Draw(), kLamp1));
  now = Time(11150);
  EXPECT_FALSE(Hidden(Draw(), kLamp1));
  now = Time(10500);
  truck_->SetHit(nullptr, type_->_aggReflectors[1]->entries[0].hitPoint, 0.95f, false);
  c = Draw();
  EXPECT_TRUE(Hidden(c, kLamp1));
  EXPECT_TRUE(Hidden(c, kLamp2));
  // Thermal vision darkens every lamp.
  now = Time(10100);
  engine_.SetVisionMode(false, true, 1.0f, 0);
  EXPECT_TRUE(Hidden(Draw(), kLamp1));
  engine_.SetVisionMode(false, false, 1.0f, 0);
  EXPECT_FALSE(Hidden(Draw(), kLamp1));

  for (int s = 0; s < kSections; s++) {
    const ShapeSection& after = model_->GetLevelLocked(0)->Sections()[s];
    EXPECT_TRUE(after.SameProperties(before[static_cast<size_t>(s)])) << s;
  }
}

TEST_F(ArmedDrawing, DamageLookFromHalfAndFull) {
  struct Case {
    float damage;
    const char* texture;
    const char* material;
  };
  const Case cases[] = {
      {0.0f, "paint.paa", "draw_m0"},
      {0.4f, "paint.paa", "draw_m0"},
      {0.5f, "paint_dmg.paa", "draw_m1"},
      {1.0f, "paint_dmg.paa", "draw_m2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    truck_->SetTotalDamage(c.damage);
    const AnimationContext drawn = Draw();
    EXPECT_STREQ(Section(drawn, kDamageB).texture->GetName().CStr(), c.texture);
    EXPECT_STREQ(Section(drawn, kDamageA).material->GetName().CStr(), c.material);
  }
  EXPECT_EQ(model_->GetLevelLocked(0)->Sections()[kDamageB].texture.GetRef(), paint_.GetRef());
}

// Only textures set at run time are saved; a loaded name dresses the selection again, an empty
// one hides it, and names past the type's selections are let go.
TEST_F(ArmedDrawing, RunTimeTexturesOfHiddenSelectionsAreSavedByName) {
  EXPECT_EQ(SavedText(*truck_, 20).find("setObjectTextures"), std::string::npos);
  truck_->SetObjectTexture(0, LoadTextureByName("desert_co.paa"));
  std::string text = SavedText(*truck_, 20);
  const size_t at = text.find("\"desert_co.paa\"", text.find("setObjectTextures"));
  ASSERT_NE(at, std::string::npos) << text;
  text.insert(at + 15, ",\"extra.paa\"");
  Ref<LitTruck> copy(new LitTruck(type_, model_));
  LoadText(*copy, text, 20);
  ASSERT_NE(copy->GetObjectTexture(0), nullptr);
  EXPECT_STREQ(copy->GetObjectTexture(0)->GetName().CStr(), "desert_co.paa");
  EXPECT_EQ(copy->GetObjectTexture(1), nullptr);

  truck_->SetObjectTexture(0, nullptr);
  LoadText(*copy, SavedText(*truck_, 20), 20);
  EXPECT_EQ(copy->GetObjectTexture(0), nullptr);
  // A transfer archive carries none.
  EXPECT_EQ(SavedText(*truck_, 0x10005).find("setObjectTextures"), std::string::npos);
}

TEST(ArmedDecals, SizeFromTheUnnormalisedNormal) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(2, 2, 0), Vector3(2, 0, 0), Vector3(5, 0, 0),
                           Vector3(5, 1, 0), Vector3(6, 0, 0)}) {
    level->AddVertex(p, Vector3(0, 0, -1), 0, 0, 0);
  }
  level->Faces().Add({0, 1, 2, 3});
  level->Faces().Add({4, 5, 6});
  const int16_t points[] = {0, 1, 2, 3, 4, 5, 6};
  const int16_t faces[] = {0, 1};
  level->AddNamedSel(NamedSelection("plate", IndexSelection(points, 7), IndexSelection(faces, 2)));
  AutoArray<TextDecal> decals;
  BuildTextDecals(*level, "plate", decals);
  ASSERT_EQ(decals.Size(), 2);
  // A 2 x 2 square: |n| = 8; a right triangle of legs 1: |n| = 1.
  EXPECT_FLOAT_EQ(decals[0].size, 0.4f * std::sqrt(8.0f));
  EXPECT_FLOAT_EQ(decals[0].position.x, 1.0f);
  EXPECT_FLOAT_EQ(decals[0].position.y, 1.0f);
  EXPECT_FLOAT_EQ(std::fabs(decals[0].normal.z), 1.0f);
  EXPECT_FLOAT_EQ(decals[1].size, 0.4f);
  BuildTextDecals(*level, "none", decals);
  EXPECT_EQ(decals.Size(), 0);
}

// Entity services whose camera focus is one entity (the player's).
class FocusServices : public EntityServices {
public:
  bool IsCameraFocus(const Object* object) const override { return object == focus; }
  const Object* focus = nullptr;
};

TEST_F(ArmedDrawing, FadeInThinsAtThreePerSecond) {
  FocusServices services;
  EntityServices* previous = SetEntityServices(&services);
  services.focus = truck_.GetRef();
  Ref<ActivityFadeIn> fade = new ActivityFadeIn;
  EXPECT_TRUE(fade->Simulate(*truck_, 0.1f, 0));
  EXPECT_FLOAT_EQ(fade->GetAlpha(), 0.7f);
  fade->Draw(engine_);
  ASSERT_EQ(engine_.fades.size(), 1u);
  EXPECT_FLOAT_EQ(engine_.fades[0], 0.7f);
  EXPECT_EQ(engine_.colour & 0xFFFFFFu, 0u);
  EXPECT_TRUE(fade->Simulate(*truck_, 0.2f, 0));
  EXPECT_FALSE(fade->Simulate(*truck_, 0.2f, 0));  // 0.7 - 0.6 - 0.6 ends at 0
  EXPECT_FLOAT_EQ(fade->GetAlpha(), 0.0f);
  fade->Draw(engine_);
  EXPECT_EQ(engine_.fades.size(), 1u);
  // Someone else's unit: clear at once.
  Ref<ActivityFadeIn> other = new ActivityFadeIn;
  services.focus = nullptr;
  EXPECT_FALSE(other->Simulate(*truck_, 0.01f, 0));
  EXPECT_FLOAT_EQ(other->GetAlpha(), 0.0f);
  SetEntityServices(previous);
}

}  // namespace

namespace {

// A reflector rides on its vehicle in one frame: turning the vehicle turns the beam, the model
// direction staying; without a vehicle the light keeps the frame it was given.
TEST(ReflectorOnVehicle, FollowsTheVehiclesTurnAndStaysWithoutOne) {
  Ref<EntityAIFull> car = new EntityAIFull(static_cast<EntityType*>(nullptr));
  Ref<LightReflectorOnVehicle> light =
      new LightReflectorOnVehicle(Color(1, 1, 1, 1), Color(0, 0, 0, 1), -1, -1, 36.0f, 1.0f, car.GetRef());
  light->SetModelPlace(Vector3(1, 1, 2), Vector3(0, 0, 1));
  car->SetTransform(Matrix4P(M3Identity, Vector3(10, 0, 0)));
  light->Update();
  EXPECT_FLOAT_EQ(light->GetPosition().x, 11.0f);
  EXPECT_FLOAT_EQ(light->GetDirection().z, 1.0f);
  // A quarter turn to the right: the beam now points along +x.
  Matrix3 turned;
  turned.SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));
  car->SetTransform(Matrix4P(turned, Vector3(10, 0, 0)));
  light->Update();
  EXPECT_NEAR(light->GetDirection().x, 1.0f, 1e-6f);
  EXPECT_NEAR(light->GetDirection().z, 0.0f, 1e-6f);
  EXPECT_NEAR(light->GetFrame().Orientation().Up().y, 1.0f, 1e-6f);
  EXPECT_NEAR(light->GetPosition().x, 12.0f, 1e-5f);
  EXPECT_NEAR(light->GetPosition().z, -1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(light->GetAttachedDirection().z, 1.0f);

  Ref<LightReflectorOnVehicle> loose =
      new LightReflectorOnVehicle(Color(1, 1, 1, 1), Color(0, 0, 0, 1), -1, -1, 36.0f, 1.0f, nullptr);
  loose->SetPosition(Vector3(5, 6, 7));
  loose->Update();
  EXPECT_FLOAT_EQ(loose->GetPosition().y, 6.0f);
}

}  // namespace
