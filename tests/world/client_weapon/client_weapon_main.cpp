// The client in this test's process on the harbour mission with a wall 5 m ahead of the
// player, driven through the in-process harness the way a player drives it: the left mouse
// button and R go in as the window's events, the input layer reads them by the shipped key
// mapping, and the world's steps act on them. Each click of the left button fires one round of
// the rifle's single mode (holding the button fires no more), the rounds mark the wall; R
// plays the magazine's reload move (2 s), which carries the load: a click while it plays fires
// nothing, the full magazine goes in at its action point, and a click then fires from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "entity/damage/damage_record.hpp"
#include "render_base/engine.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/soldier/moves/moves_type_man.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/app/bank_fixture.hpp"
#include "tests/app/harbour_wall_fixture.hpp"
#include "tests/support/in_process_client.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

namespace {

namespace fs = std::filesystem;

// The R key's USB HID usage; the left mouse button.
constexpr uint32_t kKeyR = 0x15;
constexpr int kLeftButton = 0;
constexpr int kMostFrames = 1500;

struct Rifle {
  WeaponsState* weapons = nullptr;
  MagazineSlot* slot = nullptr;
  const Magazine* Loaded() const { return slot ? slot->magazine.GetRef() : nullptr; }
  int Rounds() const { return Loaded() ? Loaded()->GetAmmo() : -1; }
  const Shot* LastShot() const { return weapons ? dynamic_cast<const Shot*>(weapons->lastShot.GetLink()) : nullptr; }
};

Rifle SelectedWeapon(Man& man) {
  Rifle rifle;
  TurretContext context;
  if (!man.GetPrimaryGunnerTurret(context) || !context.weapons) return rifle;
  rifle.weapons = context.weapons;
  rifle.slot = context.weapons->Slot(context.weapons->currentWeapon);
  return rifle;
}

std::string MoveName(Man& man) {
  const ManType* type = man.GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  const char* name = moves ? moves->GetMoveName(man.GetCurrentMove()) : nullptr;
  return name ? name : "";
}

template <class Condition>
bool StepUntil(test_support::InProcessClient& client, Condition reached, int most = kMostFrames) {
  for (int i = 0; i < most; i++) {
    if (reached()) return true;
    client.Step(1);
  }
  return reached();
}

// The magazines of the rifle's kind he holds besides the loaded one, with rounds in them.
int MoreMagazines(const Rifle& rifle) {
  int more = 0;
  for (const Ref<Magazine>& m : rifle.weapons->magazines) {
    if (m && m.GetRef() != rifle.Loaded() && m->GetAmmo() > 0 && rifle.slot->muzzle &&
        rifle.slot->muzzle->CanUseMagazine(m->GetType()))
      more++;
  }
  return more;
}

// The mission's wall.
Object* FindWall() {
  Object* wall = nullptr;
  auto find = [&](Entity* e) {
    const EntityType* type = e ? e->GetEntityType() : nullptr;
    if (type && std::string(type->GetName().CStr()) == "SampleWall") wall = e;
  };
  TheWorld->GetVehicles().ForEach(find);
  TheWorld->GetFastVehicles().ForEach(find);
  TheWorld->GetSlowVehicles().ForEach(find);
  TheWorld->GetVerySlowVehicles().ForEach(find);
  TheWorld->GetAnimals().ForEach(find);
  return wall;
}

TEST(ClientWeapon, EachLeftClickFiresOneRoundAtTheWallAndRReloadsThroughTheReloadMove) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  std::ifstream in(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  std::stringstream text;
  text << in.rdbuf();
  const std::string mission = harbour_wall_fixture::MissionWithWall(text.str());
  ASSERT_FALSE(mission.empty());
  test_support::TempDir banks;
  const fs::path bank = banks.Path() / "harbour.SampleIsland.tbo";
  {
    std::ofstream out(bank, std::ios::binary);
    out << bank_fixture::Bank({{"mission.sqm", mission}});
  }
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;
  auto* man = dynamic_cast<Man*>(client.Player());
  ASSERT_NE(man, nullptr);
  Object* wall = FindWall();
  ASSERT_NE(wall, nullptr);
  Rifle rifle = SelectedWeapon(*man);
  ASSERT_NE(rifle.slot, nullptr);
  ASSERT_NE(rifle.slot->weapon, nullptr);
  EXPECT_STREQ(rifle.slot->weapon->GetName().CStr(), "SampleRifle");
  ASSERT_NE(rifle.slot->weaponMode, nullptr);
  EXPECT_STREQ(rifle.slot->weaponMode->GetName().CStr(), "Single");
  ASSERT_EQ(rifle.Rounds(), 30);
  const int more = MoreMagazines(rifle);
  EXPECT_GT(more, 0);
  // Until the rifle is ready and he stands in his first move.
  ASSERT_TRUE(StepUntil(client, [&] { return man->IsSlotReady(*rifle.weapons, rifle.weapons->currentWeapon); }));
  client.Step(10);
  const int hitMarks = wall->GetDamageRecord() ? wall->GetDamageRecord()->HitMarkCount() : 0;

  // Three clicks, each held well past the mode's reload time: one round each.
  for (int round = 1; round <= 3; round++) {
    SCOPED_TRACE(round);
    const Shot* before = rifle.LastShot();
    ASSERT_TRUE(client.PressMouseButton(kLeftButton));
    ASSERT_TRUE(StepUntil(client, [&] { return rifle.Rounds() == 30 - round; }, 200)) << rifle.Rounds();
    const Shot* shot = rifle.LastShot();
    ASSERT_NE(shot, nullptr);
    EXPECT_NE(shot, before);
    EXPECT_EQ(shot->GetParent(), man);
    EXPECT_NE(dynamic_cast<const ShotBullet*>(shot), nullptr);
    // Held: the single mode fires no more once its reload time (0.1 s) has passed.
    ASSERT_TRUE(StepUntil(client, [&] { return rifle.Loaded()->reload <= 0.0f; }, 200));
    client.Step(10);
    EXPECT_EQ(rifle.Rounds(), 30 - round);
    ASSERT_TRUE(client.ReleaseMouseButton(kLeftButton));
    client.Step(3);
    EXPECT_EQ(rifle.Rounds(), 30 - round);
  }
  EXPECT_EQ(MoreMagazines(rifle), more);
  // The rounds strike the wall ahead: it keeps a mark of each (three, within the engine's
  // limit per object).
  const int expectedMarks = std::min(hitMarks + 3, TheEngine->MaxHitMarksPerObject());
  ASSERT_GE(expectedMarks, 1);
  ASSERT_TRUE(StepUntil(client, [&] {
    const DamageRecord* record = wall->GetDamageRecord();
    return record && record->HitMarkCount() >= expectedMarks;
  })) << "the rounds did not mark the wall: "
      << (wall->GetDamageRecord() ? wall->GetDamageRecord()->HitMarkCount() : 0) << " marks";
  std::printf("%d hit marks on the wall after 3 rounds\n", wall->GetDamageRecord()->HitMarkCount());

  // R: the reload move, which carries the load; a click while it plays fires nothing; the
  // full magazine goes in at its action point, the slot's load progress having followed the
  // move's time; the partly used magazine stays with him.
  const Magazine* emptied = rifle.Loaded();
  std::string reloadMove;
  int movedAt = -1, loadedAt = -1;
  float progress = 0.0f;
  bool clicked = false, released = false;
  ASSERT_TRUE(client.TapKey(kKeyR));
  ASSERT_TRUE(StepUntil(client, [&] {
    const std::string move = MoveName(*man);
    if (move.find("Reload") != std::string::npos) {
      if (reloadMove.empty()) movedAt = GWorldTimes.gameTime;
      reloadMove = move;
      progress = std::max(progress, rifle.slot->reloadState);
      // Some way into the move, the left button pressed, and released a frame later.
      if (!clicked && GWorldTimes.gameTime - movedAt > 500) {
        clicked = client.PressMouseButton(kLeftButton);
      } else if (clicked && !released) {
        released = client.ReleaseMouseButton(kLeftButton);
      }
    }
    return rifle.Loaded() != emptied;
  })) << "no magazine went in; move " << MoveName(*man);
  loadedAt = GWorldTimes.gameTime;
  if (!released) client.ReleaseMouseButton(kLeftButton);
  EXPECT_FALSE(reloadMove.empty()) << "the magazine went in without the reload move";
  EXPECT_TRUE(clicked && released) << "no click during the reload move";
  EXPECT_EQ(emptied->GetAmmo(), 27) << "a round left during the reload";
  EXPECT_GT(progress, 0.3f);
  const Magazine* fresh = rifle.Loaded();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(rifle.Rounds(), 30);
  EXPECT_EQ(MoreMagazines(rifle), more);
  std::printf("reload move %s: the magazine went in %.3f s of game time after the move began (load progress up to %.2f)\n",
              reloadMove.c_str(), (loadedAt - movedAt) * 0.001, progress);
  // The move lasts 2 s; its load comes well into it.
  EXPECT_GE(loadedAt - movedAt, 1000);
  EXPECT_LE(loadedAt - movedAt, 2100);
  client.Step(2);
  EXPECT_EQ(rifle.Rounds(), 30);
  ASSERT_TRUE(StepUntil(client, [&] { return man->IsSlotReady(*rifle.weapons, rifle.weapons->currentWeapon); }));
  // Ready again: a click fires from the fresh magazine.
  ASSERT_TRUE(client.PressMouseButton(kLeftButton));
  EXPECT_TRUE(StepUntil(client, [&] { return rifle.Rounds() == 29; }, 200)) << rifle.Rounds();
  ASSERT_TRUE(client.ReleaseMouseButton(kLeftButton));
  client.Step(2);
}

}  // namespace
