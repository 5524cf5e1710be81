// "createMine" as a mission script meets it: a mine of the ammunition a vehicle class names,
// made by the shot factory and listed with the world's shots.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../config/config_test_support.hpp"
#include "../world_fixture.hpp"
#include "config/main/main_config.hpp"
#include "mission/arcade_template.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/destruction/placed_charges.hpp"
#include "sim/effects/shots/special_shells.hpp"
#include "terrain/landscape.hpp"

namespace {

class MineCommandsTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    MainConfig().Clear();
    VehicleTypes().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(),
                                     "class CfgVehicles { class All { scope = 0; model = \"\"; simulation = \"\"; };"
                                     " class MineItem_Test : All { scope = 1; ammo = \"Mine_Test\"; };"
                                     " class StrokeItem_Test : All { scope = 1; ammo = \"Stroke_Test\"; };"
                                     " class NoAmmo_Test : All { scope = 1; }; };"
                                     "class CfgAmmo { class Mine_Test { simulation = \"shotMine\"; hit = 400; };"
                                     " class Flare_Test { simulation = \"shotIlluminating\"; timeToLive = 25;"
                                     " lightColor[] = {1, 0.9, 0.6, 1}; brightness = 8; };"
                                     " class Stroke_Test { simulation = \"shotStroke\"; }; };"),
              0);
    ns_ = new GameDataNamespace(nullptr, "", false);
    hold_ = ns_;
    state_.BeginContext(&vars_);
  }
  void TearDown() override {
    state_.SetError(EvalOK);
    state_.EndContext();
    vars_.Clear();
    hold_.Free();
    // The world's shots hold their types, and the types their classes.
    WorldTest::TearDown();
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  Object* Run(const std::string& text) {
    state_.SetError(EvalOK);
    state_.EvaluateMultiple(("_mine = " + text).c_str(), EvalOptions(), ns_);
    GameValue v;
    vars_.VarGet("_mine", v);
    return GetObjectFromValue(v);
  }
  int FastShots() const { return world_->GetFastVehicles().Size(); }

  GameState& state_ = GGameState();
  GameVarSpace vars_;
  GameDataNamespace* ns_ = nullptr;
  Ref<GameDataNamespace> hold_;
};

// The mine stands at the script position on the ground, active, among the world's shots.
TEST_F(MineCommandsTest, CreateMinePlacesAMineOfTheClasssAmmunition) {
  const int before = FastShots();
  auto* mine = DynCast<Mine>(Run(R"(createMine ["MineItem_Test", [10, 20, 0], [], 0])"));
  ASSERT_EQ(state_.GetErrorCode(), EvalOK) << state_.GetLastErrorText().CStr();
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(mine->IsActive());
  EXPECT_TRUE(mine->IsLocal());
  EXPECT_STREQ(mine->GetAmmoType()->GetName().CStr(), "Mine_Test");
  EXPECT_NEAR(mine->Position().x, 10.0f, 1e-4f);
  EXPECT_NEAR(mine->Position().z, 20.0f, 1e-4f);
  EXPECT_NEAR(mine->Position().y, landscape_->SurfaceY(10.0f, 20.0f), 1e-3f);
  EXPECT_EQ(FastShots(), before + 1);

  // Within the placement radius.
  auto* spread = DynCast<Mine>(Run(R"(createMine ["MineItem_Test", [100, 100, 0], [], 5])"));
  ASSERT_NE(spread, nullptr);
  const float dx = spread->Position().x - 100.0f, dz = spread->Position().z - 100.0f;
  EXPECT_LE(dx * dx + dz * dz, 25.0f + 1e-3f);
}

// With marker names, each name draws once among the names and the script position itself: a
// draw of a mission marker (named without regard to case) moves the mine there, a draw of the
// position or of a name no marker has leaves it.
TEST_F(MineCommandsTest, CreateMineLaysTheMineAtAMarkerDrawnAtRandom) {
  AutoArray<ArcadeMarkerInfo>& markers = GAIModuleTables().markers;
  const int markersBefore = markers.Size();
  ArcadeMarkerInfo spot;
  spot.name = "Spot_A";
  spot.position = Vector3(300.0f, landscape_->SurfaceY(300.0f, 400.0f), 400.0f);
  markers.Add(spot);
  int atMarker = 0, atPosition = 0, elsewhere = 0;
  for (int i = 0; i < 40; i++) {
    auto* mine = DynCast<Mine>(Run(R"(createMine ["MineItem_Test", [10, 20, 0], ["spot_a", "NoSuchMarker"], 0])"));
    ASSERT_NE(mine, nullptr) << state_.GetLastErrorText().CStr();
    const Vector3 p = mine->Position();
    if (std::fabs(p.x - 300.0f) < 1e-3f && std::fabs(p.z - 400.0f) < 1e-3f) {
      atMarker++;
      EXPECT_NEAR(p.y, spot.position.y, 1e-3f);
    } else if (std::fabs(p.x - 10.0f) < 1e-3f && std::fabs(p.z - 20.0f) < 1e-3f) {
      atPosition++;
    } else {
      elsewhere++;
    }
  }
  markers.Resize(markersBefore);
  // The marker is drawn with a chance of 1 - (2/3)^2 = 5/9 a call.
  EXPECT_GT(atMarker, 5);
  EXPECT_GT(atPosition, 5);
  EXPECT_EQ(elsewhere, 0);
}

// A wrong array is the evaluator's error; a class without ammunition, or of an ammunition the
// factory does not make, gives the null object and lists nothing.
TEST_F(MineCommandsTest, BadArgumentsOrClassesMakeNoMine) {
  const int before = FastShots();
  EXPECT_EQ(Run(R"(createMine ["MineItem_Test", [10, 20, 0], []])"), nullptr);
  EXPECT_EQ(state_.GetErrorCode(), EvalDim);
  for (const char* args : {R"([1, [10, 20, 0], [], 0])", R"(["MineItem_Test", [10, 20, 0], "quay", 0])",
                           R"(["MineItem_Test", [10, 20, 0], ["quay", 2], 0])",
                           R"(["MineItem_Test", [10, 20, 0], [], "5"])"}) {
    EXPECT_EQ(Run(std::string("createMine ") + args), nullptr) << args;
    EXPECT_NE(state_.GetErrorCode(), EvalOK) << args;
  }
  for (const char* cls : {"NoAmmo_Test", "StrokeItem_Test", "Missing_Test"}) {
    EXPECT_EQ(Run(std::string("createMine [\"") + cls + "\", [10, 20, 0], [], 0]"), nullptr) << cls;
    EXPECT_EQ(state_.GetErrorCode(), EvalOK) << cls;
  }
  EXPECT_EQ(FastShots(), before);
}

// A flare made by "createVehicle" from its ammunition class flies in the world's steps and
// lights two seconds later.
TEST_F(MineCommandsTest, AFlareMadeByNameLightsInTheWorldsSteps) {
  state_.SetError(EvalOK);
  state_.EvaluateMultiple(R"(_flare = "Flare_Test" createVehicle [10, 20, 300])", EvalOptions(), ns_);
  GameValue v;
  vars_.VarGet("_flare", v);
  Ref<Flare> flare(DynCast<Flare>(GetObjectFromValue(v)));
  ASSERT_NE(flare, nullptr) << state_.GetLastErrorText().CStr();
  for (int i = 0; i < 19; i++) world_->SimulateEntities(0.1f);
  EXPECT_FALSE(flare->IsLit());
  for (int i = 0; i < 3; i++) world_->SimulateEntities(0.1f);
  EXPECT_TRUE(flare->IsLit());
  EXPECT_FLOAT_EQ(flare->AirFriction(), Flare::kBurningFriction);
}

}  // namespace
