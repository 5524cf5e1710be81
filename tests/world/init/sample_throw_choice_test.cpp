// The west squad of the sample mission on the sample island meets the east patrol's leader, moved
// 20 m before its leader and stripped of his weapons, and fights him by itself: nobody tells a
// soldier what to fire with. Riflemen whose rifles are out of rounds take their hand grenades and
// throw them with the throw move; riflemen with loaded rifles fire them, also when the move
// graph gives them no throw at all (a grenade they cannot throw never holds up their fire).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sound_system.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace throw_choice {
namespace {

namespace fs = std::filesystem;

// What one west soldier did in the fight: the grenades and rifle rounds he spent, and whether
// he was seen in a throwing move.
struct SquadRecord {
  Soldier* soldier = nullptr;
  int grenades = 0;
  int rounds = 0;
  bool threw = false;
};

class SampleThrowChoice : public SampleIslandFrames {
protected:
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The shipped configuration copied to `dir` with every posture's throw taken out of the move
  // graph's action maps; empty when the graph names none.
  static std::string ConfigWithoutThrows(const test_support::TempDir& dir) {
    const fs::path source = fs::path(SIM_CONTENT_SOURCE_DIR) / "dta" / "bin";
    std::string moves = ReadFile(source / "moves.hpp");
    int removed = 0;
    for (size_t at = moves.find("ThrowGrenade = \""); at != std::string::npos; at = moves.find("ThrowGrenade = \"", at)) {
      at += std::string("ThrowGrenade = \"").size();
      const size_t end = moves.find('"', at);
      if (end == std::string::npos) return std::string();
      if (end > at) removed++;
      moves.erase(at, end - at);
    }
    if (removed == 0) return std::string();
    for (const char* name : {"config.cpp", "weapons.hpp", "ui.hpp", "stringtable.csv"}) {
      std::ofstream(dir.Path() / name, std::ios::binary) << ReadFile(source / name);
    }
    std::ofstream(dir.Path() / "moves.hpp", std::ios::binary) << moves;
    return (dir.Path() / "config.cpp").string();
  }

  AIGroup* Group(int side) const { return world_->GetCenter(side) ? world_->GetCenter(side)->GetGroup(0) : nullptr; }
  std::vector<Soldier*> Soldiers(int side) const {
    std::vector<Soldier*> out;
    AIGroup* group = Group(side);
    for (int i = 0; group && i < group->UnitSlotCount(); i++) {
      if (auto* soldier = group->GetUnit(i) ? dynamic_cast<Soldier*>(group->GetUnit(i)->GetPerson()) : nullptr) {
        out.push_back(soldier);
      }
    }
    return out;
  }
  static void EmptyMagazines(WeaponsState& weapons, const char* magazine) {
    for (const auto& m : weapons.magazines) {
      if (m && m->GetType() && m->GetType()->GetName() == RStringCT(magazine)) m->SetAmmo(0);
    }
  }
  static std::string MoveName(Man& man) { return man.GetManType()->GetMovesType()->GetMoveName(man.GetCurrentMove()); }
  void Step() {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.05f, draw, uiDraw);
  }

  // A second into the mission: the east patrol's leader, without weapons and kept from harm
  // (the fight is watched, not ended), stands 20 m beside the west squad's leader, revealed to
  // the squad (as the mission's "reveal" does); the squad fights.
  void Meet() {
    for (int i = 0; i < 20; i++) Step();
    const std::vector<Soldier*> west = Soldiers(World::kSideWest);
    const std::vector<Soldier*> east = Soldiers(World::kSideEast);
    ASSERT_FALSE(west.empty());
    ASSERT_FALSE(east.empty());
    Soldier* lead = west.front();
    enemy_ = east.front();
    enemy_->GetWeapons().RemoveAllWeapons(enemy_, true);
    enemy_->GetWeapons().RemoveAllMagazines();
    enemy_->allowDamage = false;
    // Beside the squad's way (it walks on towards its waypoint), and known to it at once.
    Vector3 at = lead->Position() + lead->Orientation().Aside() * 20.0f;
    at.y = GLandscapeSurface().SurfaceY(at.x, at.z, nullptr, nullptr);
    enemy_->SetPosition(at);
    ASSERT_NE(lead->GetBrain(), nullptr);
    lead->GetBrain()->AddTarget(enemy_, 4.0f, 4.0f, 0.0f, at, 0.0f);
    for (Soldier* soldier : west) {
      SquadRecord record;
      record.soldier = soldier;
      record.grenades = RoundsOf(soldier->GetWeapons(), "SampleHandGrenade");
      record.rounds = RoundsOf(soldier->GetWeapons(), "SampleRifleMag");
      squad_.push_back(record);
    }
  }
  // Steps the fight until `done` holds of the squad's records or `frames` frames have passed;
  // false then.
  template <class Done>
  bool Fight(int frames, Done done) {
    for (int i = 0; i < frames; i++) {
      Step();
      for (SquadRecord& r : squad_) {
        if (MoveName(*r.soldier).find("Throw") != std::string::npos) r.threw = true;
      }
      if (done()) return true;
    }
    return false;
  }
  int GrenadesSpent(const SquadRecord& r) const { return r.grenades - RoundsOf(r.soldier->GetWeapons(), "SampleHandGrenade"); }
  int RoundsSpent(const SquadRecord& r) const { return r.rounds - RoundsOf(r.soldier->GetWeapons(), "SampleRifleMag"); }
  std::string Summary() const {
    std::string out;
    for (const SquadRecord& r : squad_) {
      const Vector3 offset = enemy_->Position() - r.soldier->Position();
      out += MoveName(*r.soldier) + " at " + std::to_string(static_cast<int>(offset.Size())) + " m: grenades " +
             std::to_string(GrenadesSpent(r)) + ", rounds " + std::to_string(RoundsSpent(r)) + ", fire slot " +
             std::to_string(r.soldier->GetFireWeapon()) + "; ";
    }
    return out;
  }

  Soldier* enemy_ = nullptr;
  std::vector<SquadRecord> squad_;
};

// Out of rifle rounds (every rifle magazine emptied), the squad's riflemen throw their hand
// grenades at the enemy 20 m away: the throw move plays, the grenade flies towards him, upward, and
// bursts within its blast range of him.
TEST_F(SampleThrowChoice, RiflemenOutOfRoundsThrowTheirGrenadesAtAnEnemyTwentyMetresAwayByThemselves) {
  ASSERT_NO_FATAL_FAILURE(StartSampleOnIsland(ShippedConfig()));
  for (Soldier* soldier : Soldiers(World::kSideWest)) EmptyMagazines(soldier->GetWeapons(), "SampleRifleMag");
  ASSERT_NO_FATAL_FAILURE(Meet());
  Shot* grenade = nullptr;
  SquadRecord* thrower = nullptr;
  // A minute of play at most.
  const bool thrown = Fight(1200, [&] {
    for (SquadRecord& r : squad_) {
      auto* shot = DynCast<Shot>(r.soldier->GetWeapons().lastShot.GetLink());
      if (shot && shot->GetAmmoType() && shot->GetAmmoType()->GetName() == RStringCT("SampleHandGrenadeAmmo")) {
        grenade = shot;
        thrower = &r;
        return true;
      }
    }
    return false;
  });
  ASSERT_TRUE(thrown) << Summary();
  EXPECT_TRUE(thrower->threw) << "the grenade left with the throw move: " << Summary();
  EXPECT_EQ(GrenadesSpent(*thrower), 1) << Summary();
  // It leaves his hand, flying.
  const Vector3 offset = grenade->Position() - thrower->soldier->Position();
  EXPECT_LT(Vector3(offset.x, 0.0f, offset.z).Size(), 3.0f);
  EXPECT_GT(grenade->Speed().Size(), 10.0f);
  // Towards the enemy, and upward: the throw leaves above the gun line he lowered for it.
  const Vector3 flight = grenade->Speed() - thrower->soldier->Speed();
  const Vector3 toEnemy = enemy_->Position() - thrower->soldier->Position();
  const float heading = std::atan2(flight.x, flight.z) - std::atan2(toEnemy.x, toEnemy.z);
  EXPECT_LT(std::fabs(std::remainder(heading, 6.2831853f)), 0.35f) << "it flies 20 degrees or more off the enemy";
  EXPECT_GT(std::atan2(flight.y, std::sqrt(flight.x * flight.x + flight.z * flight.z)), 0.09f) << "it leaves rising";
  // It bursts near him, within its blast range: followed until it is gone (its fuse is 4 s).
  const float range = grenade->GetAmmoType()->indirectHitRange;
  const Vector3 from = thrower->soldier->Position();
  SoftLink<Object> flying(grenade);
  Vector3 burst = grenade->Position();
  for (int i = 0; i < 200 && flying.GetLink(); i++) {
    burst = flying.GetLink()->Position();
    Step();
  }
  ASSERT_EQ(flying.GetLink(), nullptr) << "the grenade is still there after 10 s";
  const Vector3 miss = burst - enemy_->Position();
  EXPECT_LT(Vector3(miss.x, 0.0f, miss.z).Size(), range)
      << "it bursts " << (burst - from).Size() << " m from the thrower, with the enemy "
      << (enemy_->Position() - from).Size() << " m from him";
}

// With loaded rifles the squad fires them at the enemy 20 m away: shots within 30 s, and no
// grenade. Over the shipped move graph, and over one without any throw (where a grenade could
// never leave his hand).
class SampleRifleChoice : public SampleThrowChoice {
protected:
  void FightWithRifles(const std::string& config) {
    ASSERT_NO_FATAL_FAILURE(StartSampleOnIsland(config));
    ASSERT_NO_FATAL_FAILURE(Meet());
    const bool fired = Fight(600, [&] {
      for (const SquadRecord& r : squad_) {
        if (RoundsSpent(r) > 0) return true;
      }
      return false;
    });
    EXPECT_TRUE(fired) << Summary();
    for (const SquadRecord& r : squad_) EXPECT_EQ(GrenadesSpent(r), 0) << Summary();
  }
};

TEST_F(SampleRifleChoice, RiflemenWithLoadedRiflesFireThemAtAnEnemyTwentyMetresAway) {
  FightWithRifles(ShippedConfig());
}

TEST_F(SampleRifleChoice, RiflemenWhoCannotThrowStillFireTheirRiflesAtAnEnemyTwentyMetresAway) {
  test_support::TempDir dir;
  const std::string throwless = ConfigWithoutThrows(dir);
  ASSERT_FALSE(throwless.empty());
  FightWithRifles(throwless);
}

}  // namespace
}  // namespace throw_choice
}  // namespace world_init_test
