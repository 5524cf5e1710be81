// The client in this test's process on the harbour mission with the sample death hook: the
// mission's description names "onPlayerKilled.sqs" as the script run when the player dies. The
// player, left with his rifle alone, is killed from the mission's namespace ("setDamage"): the
// hook runs with the victim and the killer, his body lies dead, and the nearest west soldier (a
// man of his group, his own gear gone) finds the rifle offered in the body's action list as the
// one thing to take.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/app/bank_fixture.hpp"
#include "tests/support/in_process_client.hpp"
#include "world/world.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kMostFrames = 600;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

GameValue MissionVariable(const char* name) {
  return GGameState().VarGet(name, TheWorld->GetMissionNamespace(), false);
}

void RunInMission(const char* text) {
  GGameState().EvaluateMultiple(text, EvalOptions(), TheWorld->GetMissionNamespace());
}

// The living west soldier nearest to the point, other than `other`.
Man* NearestWestSoldier(const Vector3& at, const Entity* other) {
  Man* best = nullptr;
  float best2 = 0.0f;
  TheWorld->GetVehicles().ForEach([&](Entity* e) {
    auto* man = dynamic_cast<Man*>(e);
    if (!man || man == other || man->IsDead() || !man->PersonBrain() || man->GetTrueSide() != TWest) return;
    const float d2 = (man->Position() - at).SquareSize();
    if (!best || d2 < best2) best = man, best2 = d2;
  });
  return best;
}

TEST(ClientDeath, ThePlayersDeathRunsTheMissionsHookAndHisBodyOffersHisRifleToTheNearestWestSoldier) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const fs::path source(SIM_SOURCE_DIR);
  const std::string mission = ReadText(source / "content/missions/harbour.SampleIsland/mission.sqm");
  const std::string description = ReadText(source / "content/mpmissions/sample.SampleIsland/description.ext");
  const std::string hook = ReadText(source / "content/mpmissions/sample.SampleIsland/onPlayerKilled.sqs");
  ASSERT_FALSE(mission.empty() || description.empty() || hook.empty());
  test_support::TempDir banks;
  const fs::path bank = banks.Path() / "death.SampleIsland.tbo";
  {
    std::ofstream out(bank, std::ios::binary);
    out << bank_fixture::Bank(
        {{"mission.sqm", mission}, {"description.ext", description}, {"onPlayerKilled.sqs", hook}});
  }
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;
  auto* player = dynamic_cast<Man*>(client.Player());
  ASSERT_NE(player, nullptr);
  client.Step(5);

  // He keeps his rifle alone; the nearest man of his side carries nothing, so the rifle is the
  // one thing he could take.
  Man* mate = NearestWestSoldier(player->Position(), player);
  ASSERT_NE(mate, nullptr);
  WeaponsState& gear = player->GetWeapons();
  for (const char* name : {"Throw", "Put"}) gear.RemoveWeaponByName(player, name, true);
  gear.magazines.clear();
  ASSERT_EQ(gear.weapons.size(), 1u);
  mate->GetWeapons().weapons.clear();
  mate->GetWeapons().magazines.clear();
  EXPECT_EQ(GetObjectFromValue(MissionVariable("playerKilled")), nullptr) << "no hook before the death";

  RunInMission("player1 setDamage 1");
  bool hookRan = false;
  for (int i = 0; i < kMostFrames && !hookRan; i++) {
    client.Step(1);
    hookRan = GetObjectFromValue(MissionVariable("playerKilled")) == player;
  }
  ASSERT_TRUE(hookRan) << "the hook did not name the victim";
  EXPECT_TRUE(player->IsDead());
  // The killer, its second argument: the damage was his own.
  EXPECT_EQ(GetObjectFromValue(MissionVariable("playerKilledBy")), player);

  // The body's actions for that soldier: his gear and the rifle to take.
  UIActions actions;
  player->GetActions(actions, mate->PersonBrain(), false);
  std::vector<std::string> offered;
  for (int i = 0; i < actions.Size(); i++) {
    std::string entry = UIActionTypeName(actions[i].action->GetType());
    if (const auto* a = dynamic_cast<const ActionWeapon*>(actions[i].action.GetRef())) entry += std::string(" ") + a->GetWeapon().CStr();
    offered.push_back(entry);
  }
  // (The sample soldier may hide bodies, too.)
  EXPECT_EQ(offered, (std::vector<std::string>{"Gear", "TakeWeapon SampleRifle", "HideBody"}));
}

}  // namespace
