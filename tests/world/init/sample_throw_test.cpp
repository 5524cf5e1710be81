// Soldiers of the sample mission on the sample island use their hand weapons through the sample
// move graph, as the program's fire step asks for them: a rifleman told to fire his grenade slot
// plays the throw, and the grenade leaves his hand as the throw ends; the east anti-tank soldier
// told to fire his launcher raises it onto his shoulder first, and the rocket leaves from there.

#include <gtest/gtest.h>

#include <string>

#include "audio/sound_system.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/effects/shots/missile.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class SampleHandWeapons : public SampleIslandFrames {
protected:
  // The first soldier of the side's first group of that class.
  Soldier* FindSoldier(int side, const char* type) {
    AIGroup* group = world_->GetCenter(side) ? world_->GetCenter(side)->GetGroup(0) : nullptr;
    for (int i = 0; group && i < group->UnitSlotCount(); i++) {
      auto* soldier = group->GetUnit(i) ? dynamic_cast<Soldier*>(group->GetUnit(i)->GetPerson()) : nullptr;
      if (soldier && soldier->GetManType() && soldier->GetManType()->GetName() == RStringCT(type)) return soldier;
    }
    return nullptr;
  }
  const char* MoveName(Man& man) const {
    return man.GetManType()->GetMovesType()->GetMoveName(man.GetCurrentMove());
  }
  void Step() {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.05f, draw, uiDraw);
  }
};

TEST_F(SampleHandWeapons, ARiflemanToldToFireHisGrenadeSlotThrowsAndTheGrenadeLeavesHisHandAsTheThrowEnds) {
  StartSampleOnIsland();
  Soldier* man = FindSoldier(World::kSideWest, "SampleSoldier");
  ASSERT_NE(man, nullptr);
  TurretContext context;
  ASSERT_TRUE(man->GetPrimaryGunnerTurret(context));
  WeaponsState& weapons = *context.weapons;
  const int grenade = SlotOf(weapons, "SampleHandGrenade");
  ASSERT_GE(grenade, 0);
  const int before = RoundsOf(weapons, "SampleHandGrenade");
  // A second into the mission, on his way to his place in the squad. The throw waits for the
  // standing move's cycle to end (up to 4 s), then plays for 1.2 s.
  for (int i = 0; i < 20; i++) Step();
  EXPECT_FALSE(man->FireWeapon(context, grenade, nullptr)) << "a throw is no shot yet";
  bool threw = false;
  int frames = 0;
  Shot* shot = nullptr;
  for (; frames < 200 && !shot; frames++) {
    Step();
    const std::string move = MoveName(*man);
    if (move.find("Throw") != std::string::npos) threw = true;
    shot = DynCast<Shot>(weapons.lastShot.GetLink());
  }
  ASSERT_NE(shot, nullptr) << "no grenade after " << frames << " frames in " << MoveName(*man);
  EXPECT_TRUE(threw) << "the throw played";
  ASSERT_NE(shot->GetAmmoType(), nullptr);
  EXPECT_EQ(shot->GetAmmoType()->GetName(), RStringCT("SampleHandGrenadeAmmo")) << shot->GetAmmoType()->GetName().CStr();
  EXPECT_EQ(RoundsOf(weapons, "SampleHandGrenade"), before - 1);
  // It leaves from about his height, at most an arm's reach from him, flying away from him.
  const Vector3 offset = shot->Position() - man->Position();
  EXPECT_LT(Vector3(offset.x, 0.0f, offset.z).Size(), 1.5f);
  EXPECT_GT(offset.y, 0.5f);
  EXPECT_LT(offset.y, 2.5f);
  EXPECT_GT(shot->Speed().Size(), 10.0f);
  // The throw played out, he is back in a standing move.
  for (int i = 0; i < 40; i++) Step();
  EXPECT_EQ(std::string(MoveName(*man)).find("Throw"), std::string::npos) << MoveName(*man);
}

// Every shipped soldier holds the throw and put muzzles once, after the weapons his class lists;
// a rifleman stripped of all his weapons and given a grenade gets the throw muzzle back with his
// built-in weapons, and the grenade is thrown from it.
TEST_F(SampleHandWeapons, TheBuiltInThrowAndPutComeAfterTheListedWeaponsAndAStrippedRiflemanThrowsAGrenadeAgain) {
  StartSampleOnIsland();
  const auto names = [](const WeaponsState& weapons) {
    std::string out;
    for (const auto& w : weapons.weapons) out += std::string(w ? w->GetName().CStr() : "?") + " ";
    return out;
  };
  Soldier* at = FindSoldier(World::kSideEast, "SampleSoldierEastAT");
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(names(at->GetWeapons()), "SampleRifle SampleRocketLauncher Throw Put ");
  Soldier* man = FindSoldier(World::kSideWest, "SampleSoldier");
  ASSERT_NE(man, nullptr);
  EXPECT_EQ(names(man->GetWeapons()), "SampleRifle Throw Put ");

  WeaponsState& weapons = man->GetWeapons();
  weapons.RemoveAllWeapons(man, true);
  weapons.RemoveAllMagazines();
  ASSERT_GE(weapons.AddMagazineByName(man, "SampleHandGrenade"), 0);
  EXPECT_LT(SlotOf(weapons, "SampleHandGrenade"), 0) << "nothing takes the grenade yet";
  man->AddBuiltInWeapons();
  EXPECT_EQ(names(weapons), "Throw Put ");
  const int grenade = SlotOf(weapons, "SampleHandGrenade");
  ASSERT_GE(grenade, 0) << "the throw muzzle loads the grenade";
  EXPECT_EQ(weapons.Slot(grenade)->weapon->GetName(), RStringCT("Throw"));

  TurretContext context;
  ASSERT_TRUE(man->GetPrimaryGunnerTurret(context));
  for (int i = 0; i < 20; i++) Step();
  EXPECT_FALSE(man->FireWeapon(context, grenade, nullptr));
  Shot* shot = nullptr;
  for (int frames = 0; frames < 200 && !shot; frames++) {
    Step();
    shot = DynCast<Shot>(weapons.lastShot.GetLink());
  }
  ASSERT_NE(shot, nullptr) << "no grenade thrown, in " << MoveName(*man);
  EXPECT_EQ(RoundsOf(weapons, "SampleHandGrenade"), 0);
}

// The AI's own wiring raises the launcher: in combat mode, with the launcher selected and an
// armoured fire target (the mission's tank, moved 60 m before him), his posture becomes the
// launcher's; told to fire in every frame, the rocket leaves from his shoulder once it is up.
TEST_F(SampleHandWeapons, TheAntiTankSoldierToldToFireAtTheTankRaisesHisLauncherAndTheRocketLeavesFromTheShoulder) {
  StartSampleOnIsland();
  Soldier* man = FindSoldier(World::kSideEast, "SampleSoldierEastAT");
  ASSERT_NE(man, nullptr);
  GameValue tankValue;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("armour", tankValue));
  auto* tank = DynCast<EntityAIFull>(GetObjectFromValue(tankValue));
  ASSERT_NE(tank, nullptr);
  // The tank's crew sees him as soon as he sees the tank, and whether its gunner or he fires
  // first depends on how far the groups' thinking got within its wall-clock slice of each frame:
  // on a loaded machine the tank's shell kills him before his launcher is up. Its guns are
  // emptied, so that only his side of the duel is watched.
  struct Unload : ITurretFunc {
    bool operator()(EntityAIFull&, TurretContext& context) override {
      if (context.weapons) context.weapons->RemoveAllMagazines();
      return false;
    }
  } unload;
  tank->ForEachTurret(unload);
  TurretContext context;
  ASSERT_TRUE(man->GetPrimaryGunnerTurret(context));
  WeaponsState& weapons = *context.weapons;
  const int launcher = SlotOf(weapons, "SampleRockets");
  ASSERT_GE(launcher, 0);
  for (int i = 0; i < 20; i++) Step();
  Vector3 at = man->Position() + man->Orientation().Direction() * 60.0f;
  at.y = GLandscapeSurface().SurfaceY(at.x, at.z, nullptr, nullptr);
  tank->SetPosition(at);
  ASSERT_NE(man->GetBrain(), nullptr);
  man->GetBrain()->SetCombatMode(AIBrain::kCombatCombat);
  weapons.SelectWeapon(man, launcher, false);
  man->SetFireTarget(tank, launcher);
  Missile* rocket = nullptr;
  bool raised = false;
  std::string firedIn;
  int frames = 0;
  for (; frames < 400 && !rocket; frames++) {
    Step();
    if (std::string(MoveName(*man)) == "SdrWeapon") raised = true;
    if (man->FireWeapon(context, launcher, tank)) firedIn = MoveName(*man);
    rocket = DynCast<Missile>(weapons.lastShot.GetLink());
  }
  ASSERT_NE(rocket, nullptr) << "no rocket after " << frames << " frames in " << MoveName(*man);
  EXPECT_TRUE(raised);
  EXPECT_EQ(firedIn, "SdrWeapon");
  EXPECT_EQ(rocket->GetAmmoType(), weapons.Slot(launcher)->magazine->GetType()->ammo.GetRef());
  const Vector3 offset = rocket->Position() - man->Position();
  EXPECT_LT(Vector3(offset.x, 0.0f, offset.z).Size(), 2.0f);
  EXPECT_GT(offset.y, 1.0f) << "from the shoulder";
}

}  // namespace
}  // namespace world_init_test
