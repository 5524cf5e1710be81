// What a mission script tells the AI about its enemies: "reveal" makes an
// object known to a group's leader (the accuracy clamped to 0..4, only ever
// rising), "knowsAbout" reads a group's and a side's knowledge back, and the
// crewed sample tank's gunner, told of an enemy soldier in front of it, turns
// onto him and fires: the tank's "fired" handler counts the shot.

#include <gtest/gtest.h>

#include <string>

#include "app/diagnostics/app_state.hpp"
#include "core/math/random_generator.hpp"
#include "model/shape_bank.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/ballistics/recoil_bank.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

// The crewed tank at (500, 500) facing north; a crewed east truck 106 m ahead
// to the right and a second one far off; an east soldier 100 m ahead.
const char* const kTankAndTrucks = R"(version=11;
class Mission {
  addOns[]={};
  class Intel {};
  class Groups { items=3;
    class Item0 { side="WEST"; class Vehicles { items=1;
      class Item0 { position[]={500,0,500}; azimut=0; id=0; side="WEST"; vehicle="SampleTank"; leader=1;
        text="tank1"; }; }; };
    class Item1 { side="EAST"; class Vehicles { items=2;
      class Item0 { position[]={580,0,570}; azimut=90; id=1; side="EAST"; vehicle="SampleTruck"; leader=1;
        text="truck1"; };
      class Item1 { position[]={100,0,1500}; azimut=90; id=2; side="EAST"; vehicle="SampleTruck"; text="truck2"; };
    }; };
    class Item2 { side="EAST"; class Vehicles { items=1;
      class Item0 { position[]={560,0,580}; azimut=180; id=3; side="EAST"; vehicle="SampleSoldierEast"; leader=1;
        text="rifleman1"; }; }; };
  };
  class Vehicles { items=0; };
  class Markers { items=0; };
  class Sensors { items=0; };
};
)";

// Models an earlier test left in the bank's caches go, and so do those of the
// test; the recoil curve a shot reads holds the configuration, which the
// fixture clears.
struct RevealCachesForgotten {
  RevealCachesForgotten() { ShapeBank::Global().ReleaseAll(); }
  ~RevealCachesForgotten() {
    ClearRecoilFunctions();
    ShapeBank::Global().ReleaseAll();
  }
};

// The groups think as on the dedicated server, which steps them without a drawn
// frame.
class TankReveal : public SampleMission {
protected:
  void SetUp() override {
    SampleMission::SetUp();
    savedDedicated_ = IsDedicatedServer();
    SetDedicatedServer(true);
  }
  void TearDown() override {
    SetDedicatedServer(savedDedicated_);
    SampleMission::TearDown();
  }
  bool savedDedicated_ = false;
  GameValue Eval(const std::string& text) {
    GGameState().SetError(EvalOK);
    return GGameState().EvaluateMultiple(text.c_str(), EvalOptions(),
                                         world_->GetMissionNamespace());
  }
  float Scalar(const std::string& text) {
    const GameValue v = Eval(text);
    return v.GetType() == SCALAR ? v.GetScalar() : -1.0f;
  }
  int Error() const { return GGameState().GetErrorCode(); }
  EntityAI* Named(const char* name) {
    GameValue value;
    if (!world_->GetMissionNamespace()->VarGet(name, value)) return nullptr;
    return DynCast<EntityAI>(GetObjectFromValue(value));
  }
};

TEST_F(TankReveal, RevealRaisesTheGroupsKnowledgeAndKnowsAboutReadsItBack) {
  RevealCachesForgotten caches;
  SampleModelsMounted models;
  ASSERT_TRUE(models.mounted);
  test_support::TempDir dir;
  ASSERT_TRUE(StartMission(dir, kTankAndTrucks));
  ASSERT_NE(Named("tank1"), nullptr);
  ASSERT_NE(Named("truck1"), nullptr);
  EXPECT_FLOAT_EQ(Scalar("tank1 knowsAbout truck1"), 0.0f) << "nobody has looked yet";
  TurretContext gun;
  ASSERT_TRUE(DynCast<Transport>(Named("tank1"))->GetPrimaryGunnerTurret(gun));
  ASSERT_TRUE(gun.gunner && gun.gunner->PersonBrain() && gun.gunner->PersonBrain()->GetGroup());
  GameDataNamespace* ns = world_->GetMissionNamespace();
  ns->VarSet("tankgunner", CreateGameObject(gun.gunner), false);
  ns->VarSet("tankgroup", CreateGameGroup(gun.gunner->PersonBrain()->GetGroup()), false);

  // In order, on one group: each line's knowledge after it (the tank's group; a
  // unit stands for his group, a group for itself).
  const struct {
    const char* script;
    int error;
    float truck1, truck2;
  } cases[] = {
      {"tank1 reveal [truck1, -1]", EvalOK, 0.0f, 0.0f},
      {"tank1 reveal truck1", EvalOK, 1.0f, 0.0f},
      {"tank1 reveal [truck1, 2.5]", EvalOK, 2.5f, 0.0f},
      {"tank1 reveal [truck1, 1]", EvalOK, 2.5f, 0.0f},  // never lower
      {"tankgunner reveal [truck1, 7]", EvalOK, 4.0f, 0.0f},
      {"tank1 reveal [truck2]", EvalDim, 4.0f, 0.0f},
      {"tank1 reveal [truck2, \"4\"]", EvalType, 4.0f, 0.0f},
      {"tank1 reveal [4, truck2]", EvalType, 4.0f, 0.0f},
      {"tank1 reveal objNull", EvalOK, 4.0f, 0.0f},
      {"tank1 reveal [objNull, 4]", EvalOK, 4.0f, 0.0f},
      {"tankgroup reveal truck2", EvalOK, 4.0f, 1.0f},
  };
  for (const auto& c : cases) {
    Eval(c.script);
    EXPECT_EQ(Error(), c.error) << c.script;
    EXPECT_FLOAT_EQ(Scalar("tank1 knowsAbout truck1"), c.truck1) << c.script;
    EXPECT_FLOAT_EQ(Scalar("tank1 knowsAbout truck2"), c.truck2) << c.script;
  }

  EXPECT_FLOAT_EQ(Scalar("tankgroup knowsAbout truck1"), 4.0f);
  ns->VarSet("tankgunner", GameValue(), false);
  ns->VarSet("tankgroup", GameValue(), false);
  // The trucks' group knows nothing of the tank; nor does anyone of objNull.
  EXPECT_FLOAT_EQ(Scalar("truck1 knowsAbout tank1"), 0.0f);
  EXPECT_FLOAT_EQ(Scalar("tank1 knowsAbout objNull"), 0.0f);

  // A side's knowledge decays with its age: full for 2 s, half after 3602 s,
  // none after 7202 s.
  AICenter* east = world_->GetCenter(World::kSideEast);
  ASSERT_NE(east, nullptr);
  east->AddKnownTarget(Named("tank1"), 3602.0f);
  EXPECT_NEAR(Scalar("east knowsAbout tank1"), 0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(Scalar("east knowsAbout truck2"), 0.0f) << "no record";
  EXPECT_FLOAT_EQ(Scalar("resistance knowsAbout tank1"), 0.0f) << "no centre";

  // The revealed side holds: the east truck's type is a west one, and the group's own sightings
  // of it, less sure of its side, leave the side the reveal gave.
  AIGroup* group = gun.gunner->PersonBrain()->GetGroup();
  TargetNormal* truckRecord = group->GetTargets().Find(Named("truck1"));
  ASSERT_NE(truckRecord, nullptr);
  EXPECT_EQ(truckRecord->side, TEast);
  EXPECT_TRUE(truckRecord->sideChecked);
  // The tank's gunner fires at the revealed enemy; a destroyed truck would rightly read as
  // civilian, so it is kept from harm while the group looks at it.
  Eval("truck1 allowDamage false");
  ASSERT_EQ(Error(), EvalOK);
  world_->CreateMainDisplay();
  for (int i = 0; i < 30; i++) {
    bool draw = true, ui = true;
    world_->Simulate(0.1f, draw, ui);
  }
  truckRecord = group->GetTargets().Find(Named("truck1"));
  ASSERT_NE(truckRecord, nullptr);
  EXPECT_EQ(truckRecord->side, TEast) << "after the group's sensing passes";
}

TEST_F(TankReveal, TheTanksGunnerToldOfAnEnemySoldierFiresAtHim) {
  RevealCachesForgotten caches;
  struct OwnWeaponsRandom {
    OwnWeaponsRandom() : previous(SetWeaponsRandom(&random)) {}
    ~OwnWeaponsRandom() { SetWeaponsRandom(previous); }
    RandomGenerator random{7};
    RandomGenerator* previous;
  } spread;
  SampleModelsMounted models;
  ASSERT_TRUE(models.mounted);
  test_support::TempDir dir;
  ASSERT_TRUE(StartMission(dir, kTankAndTrucks));
  world_->CreateMainDisplay();
  auto* tank = DynCast<TankOrCar>(Named("tank1"));
  ASSERT_NE(tank, nullptr);
  TurretContext gun;
  ASSERT_TRUE(tank->GetPrimaryGunnerTurret(gun));
  ASSERT_NE(gun.gunner, nullptr) << "the mission seats the crew";
  Eval("shots = 0; tank1 addEventHandler [\"fired\", {shots = shots + 1}]");
  ASSERT_EQ(Error(), EvalOK);

  // Told at the start, as a mission's init script tells it.
  EXPECT_FLOAT_EQ(Scalar("tank1 knowsAbout rifleman1"), 0.0f);
  EXPECT_EQ(gun.weapons->fireTarget.GetLink(), nullptr);
  Eval("tank1 reveal [rifleman1, 4]");
  ASSERT_EQ(Error(), EvalOK);
  EXPECT_FLOAT_EQ(Scalar("tank1 knowsAbout rifleman1"), 4.0f);
  // Within 4 s of game the gunner takes the soldier on and fires, and the
  // handler counts: sooner than the crew makes him out itself (5.5 s on this
  // ground).
  EntityAI* rifleman = Named("rifleman1");
  bool targeted = false;
  int frames = 0;
  for (; frames < 40 && Scalar("shots") < 1.0f; frames++) {
    bool draw = true, ui = true;
    world_->Simulate(0.1f, draw, ui);
    targeted = targeted || gun.weapons->fireTarget.GetLink() == rifleman;
  }
  EXPECT_TRUE(targeted);
  EXPECT_EQ(Scalar("shots"), 1.0f) << "after " << frames << " frames";
}

}  // namespace
}  // namespace world_init_test
