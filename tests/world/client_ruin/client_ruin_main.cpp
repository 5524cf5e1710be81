// The client in this test's process on the sample mission, whose init script places the sample
// house and the sample tree ahead of the player and destroys both with "setDamage": the house's
// destruction effects flash and smoke, its ruin stands where it stood, both models' origins on one
// point, and the house sinks into the ground; the tree falls over its fixed time. The saved game keeps the ruin and the
// house's sinking.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "entity/entity_type.hpp"
#include "model/lod_shape.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/effects/destruction/destruction_effects.hpp"
#include "tests/app/bank_fixture.hpp"
#include "tests/support/in_process_client.hpp"
#include "world/world.hpp"

namespace {

namespace fs = std::filesystem;

// Ahead of the player at (1215, 870), who looks towards 200 degrees.
const char* const kRuinInit = R"(; A house and a tree ahead of the player, destroyed at once.
sampleHouse = "SampleHouse" createVehicle [1190, 820, 0]
sampleTree = "SampleTree" createVehicle [1225, 830, 0]
sampleHouse setDamage 1
sampleTree setDamage 1
)";

constexpr int kMostFrames = 3000;

GameValue MissionVariable(const char* name) {
  return GGameState().VarGet(name, TheWorld->GetMissionNamespace(), false);
}

// The point of the world where the object's model has its modelling origin.
Vector3 ModelOrigin(const Object& object) {
  const LODShape* shape = object.GetShape();
  return object.Transform() * (shape ? -shape->BoundingCenter() : Vector3());
}

TEST(ClientRuin, ADestroyedHouseSinksIntoItsRuinAndATreeFalls) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::TempDir banks;
  const fs::path bank = banks.Path() / "ruin.SampleIsland.tbo";
  {
    std::ifstream in(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
    std::stringstream mission;
    mission << in.rdbuf();
    ASSERT_FALSE(mission.str().empty());
    std::ofstream out(bank, std::ios::binary);
    out << bank_fixture::Bank({{"mission.sqm", mission.str()}, {"init.sqs", kRuinInit}});
  }
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;
  client.Step(2);
  Object* house = GetObjectFromValue(MissionVariable("samplehouse"));
  Object* tree = GetObjectFromValue(MissionVariable("sampletree"));
  ASSERT_NE(house, nullptr);
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(house->IsDead());
  ASSERT_TRUE(tree->IsDead());
  auto* effects = dynamic_cast<DestructionEffects*>(house->GetDestructionEffects());
  ASSERT_NE(effects, nullptr) << "the house's type names its destruction effects";
  ASSERT_EQ(effects->Ruins().Size(), 1);
  EXPECT_EQ(effects->Lights().Size(), 1);
  EXPECT_EQ(effects->ParticleSources().Size(), 1);
  EXPECT_EQ(effects->DestructPositions().Size(), 1);

  // The tree falls over 1.5 s; the ruin takes the house's place and the house sinks after its
  // delay.
  Entity* ruin = nullptr;
  bool placed = false;
  Vector3 houseOrigin;
  for (int i = 0; i < kMostFrames; i++) {
    ruin = effects->Ruins().Size() > 0 ? effects->Ruins()[0].ruin.GetLink() : nullptr;
    if (ruin && house->GetDestroyPhaseByte() == 255 && tree->GetDestroyPhaseByte() == 255) break;
    // The house sinks only once its ruin stands.
    if (ruin && !placed) {
      placed = true;
      houseOrigin = ModelOrigin(*house);
    }
    client.Step(1);
  }
  ASSERT_NE(ruin, nullptr) << "no ruin";
  EXPECT_EQ(house->GetDestroyPhaseByte(), 255);
  EXPECT_EQ(tree->GetDestroyPhaseByte(), 255);
  ASSERT_NE(ruin->GetEntityType(), nullptr);
  EXPECT_STREQ(ruin->GetEntityType()->GetName().CStr(), "Land_house_ruin");
  ASSERT_NE(ruin->GetShape(), nullptr);
  ASSERT_TRUE(placed);
  const Vector3 ruinOrigin = ModelOrigin(*ruin);
  EXPECT_NEAR(ruinOrigin.x, houseOrigin.x, 0.01f);
  EXPECT_NEAR(ruinOrigin.y, houseOrigin.y, 0.01f);
  EXPECT_NEAR(ruinOrigin.z, houseOrigin.z, 0.01f);
  // The house went down into the ground.
  EXPECT_LT(ModelOrigin(*house).y, houseOrigin.y - 1.0f);
  // The ruin itself is never destroyed into further effects.
  EXPECT_EQ(ruin->GetDestructionKind(), DestructNo);
  // The effects that made the ruin stay, holding it, with their own effects over.
  client.Step(2);
  EXPECT_FALSE(effects->IsDeleted());

  // The saved game keeps the ruin and the house's finished sinking.
  const fs::path save = banks.Path() / "ruin.fps";
  ASSERT_TRUE(TheWorld->Save(save.string().c_str()));
  std::ifstream saved(save);
  std::stringstream text;
  text << saved.rdbuf();
  const std::string s = text.str();
  EXPECT_NE(s.find("type=\"Land_house_ruin\""), std::string::npos) << s.substr(0, 2000);
  EXPECT_NE(s.find("class destructPos"), std::string::npos) << s.substr(0, 2000);
}

}  // namespace
