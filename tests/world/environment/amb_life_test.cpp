/*
 * Builds ambient-life managers from small configuration texts and checks which creatures they put
 * into the world's animals list, where, and at what cost to the area's budget. A test builds the
 * manager, then calls Fill or Simulate directly or lets the world do so, and reads the creatures
 * back from the world. The outcome depends on global state: the vehicle-type bank has to hold the
 * species' types before the build, and the random generator is seeded right before a fill whose
 * draw matters. The fixture's tear-down clears the bank and resets the environment and
 * a-lot-of-life switches.
 */
#include "world/environment/amb_life.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/math/random_generator.hpp"
#include "environment_fixture.hpp"
#include "ui/framework/display.hpp"

namespace {

using environment_test::EnvironmentTest;

// An AI creature type whose model readiness the test decides.
class CreatureType : public EntityType {
public:
  explicit CreatureType(const char* name) : EntityType(name) { SetAIType(true); }
  bool IsShapeReadyAt(float distance) override {
    asked = distance;
    return ready;
  }
  bool ready = true;
  // Starts below any real distance, so a value of 0 or more proves that the manager asked about
  // the model.
  mutable float asked = -1.0f;
};

class AmbLifeTest : public EnvironmentTest {
protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    // The order matters: types_[0] is Bird, the type whose readiness a later test switches off.
    // The bank is filled before a manager is built because species are matched to types by name,
    // and a name without a type is reported.
    for (const char* name : {"Bird", "Bug", "Dog"}) {
      Ref<CreatureType> t(new CreatureType(name));
      VehicleTypes().Add(t.GetRef());
      types_.push_back(t);
    }
    listener_ = Make(1);
    listener_->SetPosition(Vector3(100, 0, 200));
  }

  // The manager built from "class Ambient { <areas> };".
  AmbLifeManager& Build(const std::string& areas) {
    Config("class Ambient {" + areas + "};");
    world_->InitAmbientLife(*Class("Ambient"));
    return *world_->GetAmbLife();
  }
  // Creatures that are not armed entities live in the world's animals list.
  std::vector<Entity*> Creatures() {
    std::vector<Entity*> out;
    world_->GetAnimals().ForEach([&](Entity* e) { out.push_back(e); });
    return out;
  }

  std::vector<Ref<CreatureType>> types_;
  Ref<world_test::TestEntity> listener_;
};

// A budget of 1 with a cost of 1 for each species lets one fill place exactly one creature, so its
// type shows the result of a single draw. The probabilities add up to 1.
constexpr const char* kThreeSpecies =
    "class Life { radius = 10; cost = \"1\";"
    "  class Species {"
    "    class Bird { probability = \"0.2\"; cost = 1; };"
    "    class Bug { probability = \"0.3\"; cost = 1; };"
    "    class Dog { probability = \"0.5\"; cost = 1; };"
    "  }; };";

TEST_F(AmbLifeTest, SpeciesAreChosenByTheirProbabilitiesWithTheSeededDraw) {
  for (uint32_t seed : {1u, 7u, 99u, 12345u, 424242u, 8u, 31337u, 2024u}) {
    // Creatures of the previous seed would otherwise still be listed and break the count of one.
    world_->GetAnimals().Clear();
    AmbLifeManager& m = Build(kThreeSpecies);
    RandomGenerator copy(seed);
    const float r = copy.RandomValue();
    // The draw is reduced by one probability after another until it is no longer positive. A draw
    // of 0.35 leaves 0.15 after Bird and -0.15 after Bug, so Bug is expected. Dog takes whatever
    // remains.
    const char* expected = r - 0.2f <= 0.0f ? "Bird" : (r - 0.2f - 0.3f <= 0.0f ? "Bug" : "Dog");
    // Seeded after the build, so that the species draw is the first value taken from the sequence,
    // like the one taken from the copy.
    GRandGen.SetSeed(seed);
    m.Fill(listener_.GetRef());
    const std::vector<Entity*> made = Creatures();
    ASSERT_EQ(made.size(), 1u) << seed;
    EXPECT_STREQ(made[0]->GetEntityType()->GetName().CStr(), expected) << "seed " << seed << " r " << r;
    EXPECT_EQ(made[0]->GetAmbientArea(), m.GetArea(0));
    EXPECT_FLOAT_EQ(m.GetArea(0)->GetUsed(), 1.0f);
    // Inside the disc, on the ground.
    const Vector3 p = made[0]->Position();
    EXPECT_LE(std::hypot(p.x - 100.0f, p.z - 200.0f), 10.0f + 1e-4f);
    EXPECT_EQ(p.y, 0.0f);
  }
}

// The default scene preload places creatures around the camera before it loads the scene.
TEST_F(AmbLifeTest, TheDefaultScenePreloadPlacesCreaturesAroundTheCameraFirst) {
  Build("class Life { radius = 10; cost = \"1\"; class Species { class Bird { probability = \"1\"; cost = 1; }; }; };");
  world_->SetCameraObject(nullptr);
  world_->PreloadSceneDefault();
  EXPECT_TRUE(Creatures().empty());  // nobody to place them around
  world_->SetCameraObject(listener_.GetRef());
  world_->PreloadSceneDefault();
  const std::vector<Entity*> made = Creatures();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_STREQ(made[0]->GetEntityType()->GetName().CStr(), "Bird");
  world_->SetCameraObject(nullptr);
}

TEST_F(AmbLifeTest, ProbabilitiesReadTheMeasuredPlace) {
  const char* areas =
      "class Life { radius = 10; cost = \"1\";"
      "  class Species { class Bird { probability = \"rain\"; cost = 1; };"
      "                  class Dog { probability = \"1 - rain\"; cost = 1; }; }; };";
  AmbLifeManager& m = Build(areas);
  // Both expressions use rain, yet the area measures it once.
  ASSERT_EQ(m.GetArea(0)->GetInputs().Size(), 1);
  EXPECT_EQ(m.GetArea(0)->GetInputs()[0], 0);  // Rain, listed once
  // With rain 1 the probabilities are 1 and 0, with rain 0 they are 0 and 1, so the weather alone
  // decides the species.
  land_->rain = 1.0f;
  GRandGen.SetSeed(5);
  m.Fill(listener_.GetRef());
  land_->rain = 0.0f;
  // The Bird has used up the first manager's budget of 1. Initialising again starts from an unused
  // budget, and the manager has to be fetched anew from the world.
  world_->InitAmbientLife(*Class("Ambient"));
  world_->GetAmbLife()->Fill(listener_.GetRef());
  const std::vector<Entity*> made = Creatures();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_STREQ(made[0]->GetEntityType()->GetName().CStr(), "Bird");
  EXPECT_STREQ(made[1]->GetEntityType()->GetName().CStr(), "Dog");
}

TEST_F(AmbLifeTest, ASpeciesThatDoesNotFitBlocksTheAreaUntilTheBudgetGrows) {
  AmbLifeManager& m = Build(
      "class Life { radius = 10; cost = \"2\"; class Species { class Dog { probability = \"1\"; cost = 5; }; }; };");
  AmbLifeArea* area = m.GetArea(0);
  m.Fill(listener_.GetRef());
  EXPECT_TRUE(Creatures().empty());
  // The value is the index of the species waiting to be placed, here the first one.
  EXPECT_EQ(area->GetChosen(), 0);  // the choice stays
  // The debug switch multiplies the budget by ten: 20 takes four creatures of cost 5.
  SetALotOfLife(true);
  EXPECT_FLOAT_EQ(area->CostLimit(listener_.GetRef()), 20.0f);
  m.Fill(listener_.GetRef());
  // Four creatures cost 4 * 5 = 20, exactly the budget, so reaching the limit is allowed; a fifth
  // would need 25.
  EXPECT_EQ(Creatures().size(), 4u);
  EXPECT_FLOAT_EQ(area->GetUsed(), 20.0f);
  // Removing a creature gives its cost back; a type that is no species counts 1.
  area->OnEntityRemoved(Creatures()[0]);
  EXPECT_FLOAT_EQ(area->GetUsed(), 15.0f);
  area->OnEntityRemoved(listener_.GetRef());
  EXPECT_FLOAT_EQ(area->GetUsed(), 14.0f);
}

TEST_F(AmbLifeTest, NoCreatureAppearsBeforeItsModelIsReadyOrWithTheEnvironmentOff) {
  AmbLifeManager& m = Build(
      "class Life { radius = 10; cost = \"1\"; class Species { class Bird { probability = \"1\"; cost = 1; }; }; };");
  types_[0]->ready = false;
  m.Fill(listener_.GetRef());
  EXPECT_TRUE(Creatures().empty());
  // The species was chosen before its model was found not ready, and the choice is kept for a
  // later fill.
  EXPECT_EQ(m.GetArea(0)->GetChosen(), 0);
  EXPECT_GE(types_[0]->asked, 0.0f);
  types_[0]->ready = true;
  SetEnvironmentEnabled(false);
  m.Fill(listener_.GetRef());
  EXPECT_TRUE(Creatures().empty());
  SetEnvironmentEnabled(true);
  m.Fill(listener_.GetRef());
  EXPECT_EQ(Creatures().size(), 1u);
}

TEST_F(AmbLifeTest, EdgeSpawningRunsEveryTenthOfASecondWithAtMostThreeCreatures) {
  AmbLifeManager& m = Build(
      "class Life { radius = 30; cost = \"10\"; class Species { class Bird { probability = \"1\"; cost = 1; }; }; };");
  // The first call stays below the tenth of a second; the second brings the sum to 0.11 s and
  // triggers the spawning.
  m.Simulate(listener_.GetRef(), 0.05f);
  EXPECT_TRUE(Creatures().empty());
  m.Simulate(listener_.GetRef(), 0.06f);
  const std::vector<Entity*> made = Creatures();
  ASSERT_EQ(made.size(), 3u);
  for (Entity* e : made) {
    const Vector3 p = e->Position();
    // Edge spawning puts creatures on the circle itself, unlike Fill, which uses the whole disc.
    EXPECT_NEAR(std::hypot(p.x - 100.0f, p.z - 200.0f), 30.0f, 1e-3f);
  }
  // Even if the 0.01 s left over were carried on, this reaches 0.06 s at most, so no further
  // creature is due.
  m.Simulate(listener_.GetRef(), 0.05f);
  EXPECT_EQ(Creatures().size(), 3u);
}

// A main display that lets the simulation run until it is stepped in the frame: the step's
// first gate is open (the frame has a simulated step), its simulation flag closed.
class ClosingDisplay : public Display {
public:
  bool SimulationEnabled() const override { return open; }
  // Changes the answer of SimulationEnabled in the middle of a step: what the step asks before
  // this call sees it open, what it asks afterwards sees it closed unless closes is false.
  void Simulate(Entity*) override { open = !closes; }
  bool open = true;
  bool closes = true;
};

// The world's step simulates ambient life only under the step's simulation flag, around the
// scene camera (which a camera effect may take far from the camera object).
TEST_F(AmbLifeTest, TheStepSpawnsAroundTheSceneCameraUnderTheSimulationFlag) {
  Build("class Life { radius = 30; cost = \"10\"; class Species { class Bird { probability = \"1\"; cost = 1; }; }; };");
  world_->SetCameraObject(listener_.GetRef());  // at (100, 0, 200)
  auto* display = new ClosingDisplay();
  world_->SetMainDisplay(display);
  const Vector3 sceneCamera(500.0f, 0.0f, 700.0f);
  auto step = [&] {
    // The previous step may have left the display closed, which would shut the first gate as well.
    display->open = true;
    TheScene->GetCamera()->SetPosition(sceneCamera);
    bool draw = false, ui = false;
    world_->Simulate(0.06f, draw, ui);
  };
  // Four steps make 0.24 s, more than enough for a spawn if the timer ran without the simulation
  // flag.
  for (int i = 0; i < 4; i++) step();
  EXPECT_TRUE(Creatures().empty());
  display->closes = false;
  step();
  step();  // the spawn timer passes a tenth of a second
  const std::vector<Entity*> made = Creatures();
  ASSERT_EQ(made.size(), 3u);
  for (Entity* e : made) {
    const Vector3 p = e->Position();
    EXPECT_NEAR(std::hypot(p.x - sceneCamera.x, p.z - sceneCamera.z), 30.0f, 1e-3f);
  }
  // Fill has no limit of three: it adds seven to the three already paid for, up to the budget of
  // 10. It uses the entity passed in, not the scene camera.
  world_->FillAmbientLife(listener_.GetRef());
  EXPECT_EQ(Creatures().size(), 10u);
  world_->SetCameraObject(nullptr);
}

TEST_F(AmbLifeTest, RemovalWeightAndInsideTest) {
  AmbLifeManager& m = Build(kThreeSpecies);
  AmbLifeArea* area = m.GetArea(0);
  Ref<world_test::TestEntity> creature = Make(2);
  creature->SetPosition(Vector3(105, 7, 200));  // half the radius, horizontally
  // The arguments are the used cost and the excess over the budget; e is their ratio, 0.5 / 2.
  area->SetUsage(2.0f, 0.5f);                   // e = 0.25: power 2/e - 2 = 6
  // The creature is 5 m away with a radius of 10, so the weight is 0.5 to the power 6, or 1/64.
  // Its height of 7 does not count.
  EXPECT_FLOAT_EQ(area->RemovalWeight(creature.GetRef(), listener_.GetRef()), 0.015625f);
  creature->SetPosition(Vector3(100, 0, 250));  // beyond the radius: 1
  EXPECT_FLOAT_EQ(area->RemovalWeight(creature.GetRef(), listener_.GetRef()), 1.0f);
  area->SetUsage(2.0f, 0.0f);
  // Without an excess nothing needs to go, however far away the creature is.
  EXPECT_EQ(area->RemovalWeight(creature.GetRef(), listener_.GetRef()), 0.0f);
  area->SetUsage(2000.0f, 1.0f);  // e below 0.001
  EXPECT_EQ(area->RemovalWeight(creature.GetRef(), listener_.GetRef()), 0.0f);
  // A negative budget (excess above the use) or no use at all keep the weight within 0..1.
  creature->SetPosition(Vector3(100, 0, 200));
  area->SetUsage(1.0f, 3.0f);
  // Here e is 3 and the power 2/3 - 2 is negative; at distance 0 the plain formula would give
  // infinity.
  EXPECT_EQ(area->RemovalWeight(creature.GetRef(), listener_.GetRef()), 1.0f);
  area->SetUsage(0.0f, 3.0f);
  EXPECT_EQ(area->RemovalWeight(creature.GetRef(), listener_.GetRef()), 0.0f);

  creature->SetPosition(Vector3(110.9f, 50, 200));
  // The limit lies a little beyond the radius of 10, between 10.9 and 11.1, so a creature spawned
  // right on the edge still counts as inside. The height of 50 is ignored.
  EXPECT_TRUE(area->IsInside(creature.GetRef(), listener_.GetRef()));
  creature->SetPosition(Vector3(111.1f, 0, 200));
  EXPECT_FALSE(area->IsInside(creature.GetRef(), listener_.GetRef()));
  creature->SetPosition(Vector3(101, 0, 200));
  SetEnvironmentEnabled(false);
  // At 1 m the creature is well within reach; the switch alone makes it count as outside.
  EXPECT_FALSE(area->IsInside(creature.GetRef(), listener_.GetRef()));
}

TEST_F(AmbLifeTest, ConfigurationProblemsAreReportedAndLeaveAreasThatNeverSpawn) {
  AmbLifeManager& m = Build(
      "class Placed { position[] = {1, 2, 3}; radius = 5; cost = \"1\"; };"
      "class Life { radius = 10; cost = \"1 +\";"
      "  class Species { class Unicorn { probability = \"1\"; cost = 1; };"
      "                  class Bird { probability = \"nonsense(\"; cost = 1; }; }; };");
  ASSERT_EQ(m.AreaCount(), 1);  // the area with a position is not made
  AmbLifeArea* area = m.GetArea(0);
  EXPECT_STREQ(area->GetName().CStr(), "Life");
  // Names are found regardless of case, through the manager and through the world.
  EXPECT_EQ(m.Find("LIFE"), area);
  EXPECT_EQ(world_->FindAmbientArea("life"), area);
  EXPECT_EQ(m.Find("Placed"), nullptr);
  EXPECT_TRUE(log_.AnyContains("Cannot create ambient entity type Unicorn"));
  EXPECT_TRUE(log_.AnyContains("Bad expression in test.cpp/Ambient/Life.cost"));
  EXPECT_TRUE(log_.AnyContains("Bad expression in test.cpp/Ambient/Life/Species/Bird.probability"));
  ASSERT_EQ(area->SpeciesCount(), 2);
  // A species without a type keeps its place in the list, so code that walks the species has to
  // expect a null type.
  EXPECT_TRUE(area->GetSpecies(0).type.IsNull());
  // A budget that cannot be evaluated is 0: nothing spawns.
  m.Fill(listener_.GetRef());
  EXPECT_TRUE(Creatures().empty());
}

TEST_F(AmbLifeTest, ALotOfLifeToggleShowsItsState) {
  struct DiagTexts : test_support::RecordingFrameFunctions {
    void ShowDiagText(int milliseconds, const char* text) override {
      shown.push_back(std::to_string(milliseconds) + " " + text);
    }
    std::vector<std::string> shown;
  } diag;
  // Declaring the recorder above is enough to receive the texts. The switch starts off, so the
  // first toggle reports On.
  ToggleALotOfLife();
  EXPECT_TRUE(ALotOfLife());
  ToggleALotOfLife();
  EXPECT_FALSE(ALotOfLife());
  EXPECT_EQ(diag.shown, (std::vector<std::string>{"500 A lot of life On", "500 A lot of life Off"}));
}

}  // namespace
