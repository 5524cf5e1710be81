// How far the shipped hand grenade carries when a soldier of the sample mission throws it as his
// AI aims it: at targets standing farther and farther off on level ground, the grenade bursts
// within its blast range of the near ones and falls short of the far ones. The throw weapon's
// ranges, by which the AI chooses to throw, stay within that reach.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace grenade_reach {
namespace {

class SampleGrenadeReach : public DedicatedFramesWithMoves {
protected:
  Soldier* FirstSoldier(int side) const {
    AIGroup* group = world_->GetCenter(side) ? world_->GetCenter(side)->GetGroup(0) : nullptr;
    for (int i = 0; group && i < group->UnitSlotCount(); i++) {
      if (auto* soldier = group->GetUnit(i) ? dynamic_cast<Soldier*>(group->GetUnit(i)->GetPerson()) : nullptr) {
        return soldier;
      }
    }
    return nullptr;
  }
  static Vector3 OnGround(const Vector3& p) {
    return Vector3(p.x, GLandscapeSurface().SurfaceY(p.x, p.z, nullptr, nullptr), p.z);
  }
  void Step() {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.05f, draw, uiDraw);
  }
};

// One throw: the target's distance and place, and where the grenade burst.
struct Throw {
  float range = 0.0f;
  Vector3 target, burst;
  SoftLink<Object> grenade;
};

TEST_F(SampleGrenadeReach, TheThrowWeaponsRangesLieWithinWhereTheAimedGrenadeBurstsNearItsTarget) {
  ASSERT_FALSE(
      GFileBankList().OpenBankWithPrefix((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples").IsEmpty());
  ASSERT_NO_FATAL_FAILURE(ReadConfig());
  ASSERT_NO_FATAL_FAILURE(StartSampleMission(*world_));
  world_->CreateMainDisplay();
  Soldier* thrower = FirstSoldier(World::kSideWest);
  Soldier* target = FirstSoldier(World::kSideEast);
  ASSERT_NE(thrower, nullptr);
  ASSERT_NE(target, nullptr);
  thrower->allowDamage = false;
  target->allowDamage = false;
  target->GetWeapons().RemoveAllWeapons(target, true);
  target->GetWeapons().RemoveAllMagazines();
  TurretContext context;
  ASSERT_TRUE(thrower->GetPrimaryGunnerTurret(context));
  WeaponsState& weapons = *context.weapons;
  const int slot = SlotOf(weapons, "SampleHandGrenade");
  ASSERT_GE(slot, 0);
  const MagazineSlot& grenadeSlot = *weapons.Slot(slot);
  ASSERT_NE(grenadeSlot.weaponMode, nullptr);
  ASSERT_EQ(grenadeSlot.weapon->GetName(), RStringCT("Throw"));
  const AmmoType& ammo = *grenadeSlot.magazine->GetType()->ammo;
  const float blast = ammo.indirectHitRange;
  ASSERT_GT(blast, 0.0f);

  // Targets ahead of him, one metre farther each. All grenades leave in the same instant, before
  // he has moved, each as his AI would throw it at its own target: his aim's line to the point
  // raised by the grenade's drop, his gun laid along it without aiming error, and the grenade
  // launched the way his throw launches it from there.
  const Vector3 ahead = thrower->Orientation().Direction();
  const Vector3 heading = Vector3(ahead.x, 0.0f, ahead.z).Normalized();
  const Vector3 from = thrower->Position();
  std::vector<Throw> throws;
  for (float range = 10.0f; range <= 50.0f; range += 1.0f) {
    Throw t;
    t.range = range;
    t.target = OnGround(from + heading * range);
    target->SetPosition(t.target);
    target->RefreshAimPoints();
    EntityAIFull::AimSolution aim;
    ASSERT_TRUE(thrower->GetAimPoint(context, slot, *target, true, aim));
    const Vector3 line = (aim.point - thrower->GetWeaponWorldPoint(context, slot)).Normalized();
    thrower->aimErrorX = thrower->aimErrorY = 0.0f;
    // Time enough for the gun to turn all the way.
    thrower->AimWeaponAI(slot, line, 1000.0f);
    thrower->gunXRot = thrower->gunXRotWanted;
    thrower->gunYRot = thrower->gunYRotWanted;
    ASSERT_TRUE(thrower->FireShell(context, slot, thrower->GetWeaponPoint(context, slot),
                                   thrower->GetLaunchDirection(context, slot), nullptr, false, false));
    t.grenade = DynCast<Shot>(weapons.lastShot.GetLink());
    ASSERT_NE(t.grenade.GetLink(), nullptr);
    throws.push_back(t);
  }
  // Out of the way of the grenades, far to his side.
  target->SetPosition(OnGround(from + Vector3(heading.z, 0.0f, -heading.x) * 200.0f));

  // Followed until all are gone (the fuse is a few seconds).
  bool flying = true;
  for (int frame = 0; frame < 400 && flying; frame++) {
    Step();
    flying = false;
    for (Throw& t : throws) {
      const Object* g = t.grenade.GetLink();
      if (!g) continue;
      flying = true;
      t.burst = g->Position();
    }
  }
  ASSERT_FALSE(flying) << "grenades still flying after 20 s";

  // The reach: the farthest target it bursts within its blast range of. It carries about 30 m:
  // the farthest targets are missed by far.
  float reach = 0.0f;
  std::string table;
  for (const Throw& t : throws) {
    const float miss = Vector3(t.burst - t.target).SizeXZ();
    table += std::to_string(static_cast<int>(t.range)) + " m: bursts " + std::to_string(Vector3(t.burst - from).SizeXZ()) +
             " m from him, " + std::to_string(miss) + " m from the target\n";
    if (miss <= blast) reach = t.range;
  }
  EXPECT_GE(reach, 20.0f) << table;
  EXPECT_LT(reach, throws.back().range) << table;
  const WeaponModeType& mode = *grenadeSlot.weaponMode;
  EXPECT_LE(mode.maxRange, reach) << "the AI would throw at targets it cannot reach:\n" << table;
  EXPECT_LE(mode.midRange, mode.maxRange);
}

}  // namespace
}  // namespace grenade_reach
}  // namespace world_init_test
