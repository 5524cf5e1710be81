// The client in this test's process on the sample mission played alone, its squad's sergeant the
// player:
// the 0 key opens the radio menu, which lists the mission's ALPHA trigger by its text, and the
// 1 key calls ALPHA: the trigger fires, runs the statement the mission gives it and plays its
// sound.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ingame_ui/abstract_ui.hpp"
#include "script/evaluator/game_state.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "tests/app/bank_fixture.hpp"
#include "tests/support/in_process_client.hpp"
#include "world/world.hpp"

namespace {

namespace fs = std::filesystem;

// The USB HID usages of the number keys 1 and 0.
constexpr uint32_t kKey1 = 0x1E;
constexpr uint32_t kKey0 = 0x27;
constexpr int kAlpha = 7;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The mission's trigger called by ALPHA.
Detector* AlphaTrigger() {
  const AutoArray<SoftLink<Object>>& sensors = GAIModuleTables().sensorsMap;
  for (int i = 0; i < sensors.Size(); i++) {
    auto* trigger = dynamic_cast<Detector*>(sensors[i].GetLink());
    if (trigger && trigger->GetActivationBy() == kAlpha) return trigger;
  }
  return nullptr;
}

TEST(ClientRadio, ThePlayerCallsTheSampleMissionsAlphaTriggerFromTheRadioMenu) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const fs::path source = fs::path(SIM_SOURCE_DIR) / "content/mpmissions/sample.SampleIsland";
  std::string mission = ReadFile(source / "mission.sqm");
  // Played alone, the squad's sergeant (the first of its playable soldiers) is the player.
  const std::string playable = "player=\"PLAY CDG\";";
  const size_t at = mission.find(playable);
  ASSERT_NE(at, std::string::npos);
  mission.replace(at, playable.size(), "player=\"PLAYER COMMANDER\";");
  test_support::TempDir banks;
  const fs::path bank = banks.Path() / "sample.SampleIsland.tbo";
  {
    std::ofstream out(bank, std::ios::binary);
    out << bank_fixture::Bank({{"mission.sqm", mission},
                               {"description.ext", ReadFile(source / "description.ext")},
                               {"onPlayerKilled.sqs", ReadFile(source / "onPlayerKilled.sqs")}});
  }
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;
  client.Step(2);
  ASSERT_NE(client.Player(), nullptr);
  AbstractUI* ui = TheWorld->GetInGameUI();
  ASSERT_NE(ui, nullptr);
  Detector* alpha = AlphaTrigger();
  ASSERT_NE(alpha, nullptr);
  ASSERT_FALSE(alpha->IsActive());
  const RadioMenu& menu = ui->GetRadioMenu();
  EXPECT_FALSE(menu.IsOpen());

  // 0: the radio menu opens on the channel the player may call, with its trigger's text.
  ASSERT_TRUE(client.TapKey(kKey0));
  ASSERT_TRUE(menu.IsOpen());
  ASSERT_EQ(menu.Items().size(), 1u);
  EXPECT_EQ(menu.Items()[0].activation, kAlpha);
  EXPECT_EQ(menu.Items()[0].text, "Call the patrol");
  EXPECT_FALSE(alpha->IsActive()) << "opening the menu calls nothing";

  // 1: ALPHA is called, the trigger fires and the menu closes: the mission's statement has run
  // (the call noted, the meeting point's map label telling of it) and its sound plays.
  ASSERT_TRUE(client.TapKey(kKey1));
  EXPECT_TRUE(alpha->IsActive());
  EXPECT_FALSE(menu.IsOpen());
  const GameValue called = GGameState().VarGet("patrolCalled", TheWorld->GetMissionNamespace(), false);
  EXPECT_TRUE(!called.IsNil() && called.GetBool()) << "the trigger's statement did not run";
  EXPECT_NE(alpha->GetSoundObject(), nullptr) << "the trigger's sound does not play";
  const GameValue label = GGameState().Evaluate("markerText 'meeting'", EvalOptions(),
                                                 TheWorld->GetMissionNamespace());
  EXPECT_STREQ(label.GetString().CStr(), "Meeting point: patrol called");
}

}  // namespace
