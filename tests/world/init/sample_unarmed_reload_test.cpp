// Soldiers of the sample mission on the sample island through the sample move graph, as the
// program steps them: a squad leader and a rifleman whose rifles are taken from them walk on in
// the unarmed posture, the leader to the squad's waypoint and the rifleman after him; a rifleman
// whose magazine runs dry changes it through the reload move by himself and fires again once the
// new magazine is in.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/sound_system.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class SampleRifleUse : public SampleIslandFrames {
protected:
  static Soldier* SoldierOf(AIBrain* unit) { return unit ? dynamic_cast<Soldier*>(unit->GetPerson()) : nullptr; }
  static std::string MoveName(Man& man) { return man.GetManType()->GetMovesType()->GetMoveName(man.GetCurrentMove()); }
  static int UpDegree(Man& man) {
    const ActionMap* map = man.GetManType()->GetMovesType()->GetMoveActionMap(man.GetCurrentMove());
    return map ? map->upDegree : -1;
  }
  static float Flat(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
  void Step(float dt) {
    bool draw = false, uiDraw = false;  // a server's frame: nothing drawn
    world_->Simulate(dt, draw, uiDraw);
  }
};

// Without a rifle the AI's posture is the unarmed one; its moves carry the leader to the squad's
// first waypoint and the rifleman along behind him, as they carry a squad with its rifles.
TEST_F(SampleRifleUse, ALeaderAndARiflemanWhoseRiflesAreTakenWalkToTheWaypointUnarmed) {
  ASSERT_NO_FATAL_FAILURE(StartSampleOnIsland());
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_GE(squad->WaypointCount(), 2);
  // Held at its first waypoint: the squad stays there.
  squad->SetLocksWP(1);
  const Vector3 waypoint = squad->GetWaypoint(1).position;
  AIUnit* leaderUnit = squad->GetMainSubgroup()->GetLeader();
  AIUnit* riflemanUnit = nullptr;
  for (int i = 0; i < squad->UnitSlotCount() && !riflemanUnit; i++) {
    auto* u = dynamic_cast<AIUnit*>(squad->GetUnit(i));
    if (u && u != leaderUnit && SoldierOf(u) && SoldierOf(u)->GetManType()->GetName() == RStringCT("SampleSoldier")) {
      riflemanUnit = u;
    }
  }
  Soldier* leader = SoldierOf(leaderUnit);
  Soldier* rifleman = SoldierOf(riflemanUnit);
  ASSERT_NE(leader, nullptr);
  ASSERT_NE(rifleman, nullptr);
  ASSERT_FALSE(leaderUnit->IsPlayer());
  ASSERT_FALSE(riflemanUnit->IsPlayer());
  // The rifles go as a script takes a weapon away; the grenades and the built-in muzzles stay.
  for (Soldier* man : {leader, rifleman}) {
    man->GetWeapons().RemoveWeaponByName(man, "SampleRifle", true);
    ASSERT_LT(man->PrimaryWeaponSlot(), 0);
  }
  const float startGap = Flat(waypoint - leader->Position());
  const Vector3 riflemanStart = rifleman->Position();
  ASSERT_GT(startGap, 100.0f);

  bool leaderUnarmedWalk = false, riflemanUnarmedWalk = false;
  int frames = 0;
  for (; frames < 2000 && Flat(waypoint - leader->Position()) > 1.0f; frames++) {
    Step(0.1f);
    if (UpDegree(*leader) == ManPosNoWeapon && Flat(leader->Speed()) > 0.5f) leaderUnarmedWalk = true;
    if (UpDegree(*rifleman) == ManPosNoWeapon && Flat(rifleman->Speed()) > 0.5f) riflemanUnarmedWalk = true;
  }
  EXPECT_LT(frames, 2000) << "the leader stopped " << Flat(waypoint - leader->Position()) << " m short, in "
                          << MoveName(*leader);
  EXPECT_TRUE(leaderUnarmedWalk) << MoveName(*leader);
  EXPECT_TRUE(riflemanUnarmedWalk) << MoveName(*rifleman);
  // The rifleman came along with his squad.
  EXPECT_GT(Flat(rifleman->Position() - riflemanStart), 0.5f * startGap) << "in " << MoveName(*rifleman);
  EXPECT_LT(Flat(riflemanUnit->ComputeFormationPosition(0.0f, true) - rifleman->Position()), 15.0f);
}

// The rifle loads through the reload move: the round that empties the magazine starts the change
// without any further order, the move plays, the new magazine goes in as it ends (the emptied
// one is dropped) and the rifle fires again from it.
TEST_F(SampleRifleUse, ARiflemanWhoseMagazineRunsDryPlaysTheReloadMoveAndFiresAgainAfterIt) {
  ASSERT_NO_FATAL_FAILURE(StartSampleOnIsland());
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  AIUnit* unit = squad->GetMainSubgroup()->GetLeader();
  Soldier* man = SoldierOf(unit);
  ASSERT_NE(man, nullptr);
  ASSERT_FALSE(unit->IsPlayer());
  TurretContext context;
  ASSERT_TRUE(man->GetPrimaryGunnerTurret(context));
  WeaponsState& weapons = *context.weapons;
  const int rifle = SlotOf(weapons, "SampleRifleMag");
  ASSERT_GE(rifle, 0);
  const Ref<Magazine> first = weapons.Slot(rifle)->magazine;
  ASSERT_EQ(RoundsOf(weapons, "SampleRifleMag"), 4 * 30);
  first->SetAmmo(1);

  // A second into the mission, on his way to his place in the squad, he fires the last round.
  for (int i = 0; i < 20; i++) Step(0.05f);
  int frames = 0;
  for (; frames < 200 && !man->FireWeapon(context, rifle, nullptr); frames++) Step(0.05f);
  ASSERT_LT(frames, 200) << "no shot in " << MoveName(*man);
  EXPECT_EQ(first->GetAmmo(), 0);

  // Nobody tells him to reload.
  std::string reloadMove;
  Ref<Magazine> loaded;
  for (frames = 1; frames <= 400; frames++) {
    Step(0.05f);
    const std::string move = MoveName(*man);
    if (move.find("Reload") != std::string::npos && reloadMove.empty()) reloadMove = move;
    loaded = weapons.Slot(rifle) ? weapons.Slot(rifle)->magazine : Ref<Magazine>();
    if (loaded.GetRef() != first.GetRef()) break;
  }
  ASSERT_NE(loaded.GetRef(), first.GetRef()) << "the emptied magazine is still in, in " << MoveName(*man);
  EXPECT_TRUE(reloadMove == "SdrReload" || reloadMove == "SdrCombatReload" || reloadMove == "SdrCrouchReload" ||
              reloadMove == "SdrProneReload")
      << "the new magazine went in without the reload move (" << reloadMove << ")";
  // The change takes the muzzle's reload time: the reload move starts at once, with no idle
  // or still waited out in front of it.
  const float reloadTime = weapons.Slot(rifle)->muzzle->magazineReloadTime;
  EXPECT_NEAR(frames * 0.05f, reloadTime, 0.5f) << "the magazine went in " << frames * 0.05f << " s after the shot";
  ASSERT_NE(loaded.GetRef(), nullptr);
  EXPECT_EQ(loaded->GetAmmo(), 30);
  EXPECT_EQ(RoundsOf(weapons, "SampleRifleMag"), 3 * 30) << "the emptied magazine is dropped";

  // Once the new magazine is ready he fires from it.
  for (frames = 0; frames < 400 && !man->IsSlotReady(weapons, rifle); frames++) Step(0.05f);
  ASSERT_LT(frames, 400) << "the new magazine never got ready";
  bool fired = false;
  for (frames = 0; frames < 200 && !fired; frames++) {
    fired = man->FireWeapon(context, rifle, nullptr);
    if (!fired) Step(0.05f);
  }
  EXPECT_TRUE(fired) << "in " << MoveName(*man);
  EXPECT_EQ(loaded->GetAmmo(), 29);
}

}  // namespace
}  // namespace world_init_test
